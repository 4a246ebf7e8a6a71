#!/usr/bin/env bash
# CI for the installed program, after the tests: install into a temporary
# prefix and run the sample there; build the Debian package, unpack it and run
# the sample with its binary; the daily output and listing must equal those of
# the build tree's binary byte for byte, and both binaries must leave the
# stored runs' expected bytes. The manual pages must render without
# a single warning, and the packaged plot tool must draw the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default

need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

# A fresh copy of a sample directory (inputs/, sample.prj) with an empty output/.
sample_copy() {
  local from=$1 to=$2
  mkdir -p "$to/output"
  cp -r "$from/inputs" "$from/sample.prj" "$to/"
}

# Runs the sample in both modes with one binary, in a copy of the given sample.
run_sample() {
  local binary=$1 from=$2 to=$3
  sample_copy "$from" "$to"
  (cd "$to" && "$binary" sample >/dev/null && "$binary" sample.prj >/dev/null) ||
    fail "$binary did not finish the sample in $to"
}

# The stored runs of the tests, with their expected bytes, against one binary.
same_as_stored_runs() {
  TOPMOIST_E2E_BINARY=$1 "$build/tests/e2e_tests" --gtest_filter='Cases/StoredRun.*' --gtest_brief=1 ||
    fail "$1 does not leave the stored runs' bytes"
}

same_outputs() {
  local expected=$1 actual=$2
  for file in sample.met sample.out sample_project.met sample_project.out; do
    cmp "$expected/output/$file" "$actual/output/$file" ||
      fail "$actual/output/$file differs from the build tree's"
  done
}

# Manual pages: groff's own warnings, and man's, fail the step.
check_man_page() {
  local page=$1 warnings
  warnings=$(zcat -f "$page" | groff -man -ww -z 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed on $page"
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
}

# topmoist(1)'s EXAMPLES, run as the page writes them, in a home of their own:
# the first block of commands, with the package's documentation directory
# replaced by the one the sample was installed in, as the page says to do.
run_man_page_examples() {
  local page=$1 docdir=$2 bindir=$3 home=$4 commands
  commands=$(zcat "$page" | sed -n '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/p' |
    awk '/^\.EX/ { inside = 1; next } /^\.EE/ { if (inside) exit } inside' | sed 's/\\-/-/g')
  # The command copies from the directory the text before it names.
  zcat "$page" | sed -n '/^\.SH EXAMPLES/,/^\.EX/p' | grep -q '^\.IR* /usr/share/doc/topmoist/examples' ||
    fail "topmoist(1)'s EXAMPLES do not name /usr/share/doc/topmoist/examples before the commands"
  grep -q '^cp -r /usr/share/doc/topmoist/examples ' <<<"$commands" ||
    fail "topmoist(1)'s EXAMPLES do not copy the sample from /usr/share/doc/topmoist/examples"
  commands=$(sed "s|/usr/share/doc/topmoist|$docdir|g" <<<"$commands")
  mkdir -p "$home"
  (cd "$home" && HOME=$home PATH=$bindir:$PATH bash -euo pipefail -c "$commands" >/dev/null) ||
    fail "topmoist(1)'s EXAMPLES do not run with the sample in $docdir"
  [ -s "$home/topmoist-sample/output/sample_project.met" ] && [ -s "$home/topmoist-sample/output/sample.png" ] ||
    fail "topmoist(1)'s EXAMPLES left no daily output or picture in $home/topmoist-sample"
}

echo "== reference run with the build tree's binary"
run_sample "$PWD/$build/app/topmoist" examples "$scratch/reference"

echo "== cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$scratch/prefix"
for file in bin/topmoist bin/topmoist-check bin/topmoist-plot bin/topmoist-weather \
  share/man/man1/topmoist.1.gz share/man/man1/topmoist-check.1.gz \
  share/man/man1/topmoist-plot.1.gz share/man/man1/topmoist-weather.1.gz share/doc/topmoist/README.md \
  bin/topmoist-fields share/man/man1/topmoist-fields.1.gz share/topmoist/topmoist-fields.sbatch \
  bin/topmoist-batch share/man/man1/topmoist-batch.1.gz \
  share/doc/topmoist/examples/sample.prj share/doc/topmoist/examples/inputs/sample.in \
  share/doc/topmoist/examples/inputs/sample.met; do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install left out $file"
done
[ -d "$scratch/prefix/share/doc/topmoist/examples/output" ] || fail "the sample's output directory is not installed"
# Lintian's overrides are the Debian package's: a prefix of a user's own gets none.
[ ! -e "$scratch/prefix/share/lintian" ] || fail "cmake --install laid down share/lintian in a user's prefix"
run_sample "$scratch/prefix/bin/topmoist" "$scratch/prefix/share/doc/topmoist/examples" "$scratch/installed"
same_outputs "$scratch/reference" "$scratch/installed"
run_man_page_examples "$scratch/prefix/share/man/man1/topmoist.1.gz" "$scratch/prefix/share/doc/topmoist" \
  "$scratch/prefix/bin" "$scratch/home-installed"
same_as_stored_runs "$scratch/prefix/bin/topmoist"
# The installed runner finds the program and the study engine installed
# beside it, and runs the sample with either engine.
for engine in threads processes; do
  sample_copy "$scratch/prefix/share/doc/topmoist/examples" "$scratch/runner-$engine"
  (cd "$scratch/runner-$engine" && PATH=/usr/bin:/bin "$scratch/prefix/bin/topmoist-fields" --engine "$engine" \
    -f <(printf 'sample\nsample.prj\n')) || fail "the installed topmoist-fields did not run the sample with $engine"
  same_outputs "$scratch/reference" "$scratch/runner-$engine"
done

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$scratch/deb")
debs=("$scratch"/deb/topmoist_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one topmoist .deb, found: ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"
[ "$(dpkg-deb --field "$deb" Section)" = science ] || fail "the package's section is not science"
[ "$(dpkg-deb --field "$deb" Maintainer)" = "topmoist developers <topmoist@example.org>" ] ||
  fail "the package's maintainer is wrong"
dpkg-deb --field "$deb" Depends | grep -q 'libc6 (>= ' || fail "the package's dependencies were not computed"
dpkg-deb --field "$deb" Recommends | grep -q 'python3-matplotlib' || fail "the package does not recommend python3-matplotlib"

echo "== the unpacked package runs the sample it ships"
dpkg-deb -x "$deb" "$scratch/root"
# The packaged checker finds the shipped sample clean before the run.
(cd "$scratch/root/usr/share/doc/topmoist/examples" &&
  [ "$("$scratch/root/usr/bin/topmoist-check" sample)" = "the run will finish: 366 daily records" ]) ||
  fail "the packaged topmoist-check does not find the sample clean"
run_sample "$scratch/root/usr/bin/topmoist" "$scratch/root/usr/share/doc/topmoist/examples" "$scratch/packaged"
same_outputs "$scratch/reference" "$scratch/packaged"
run_man_page_examples "$scratch/root/usr/share/man/man1/topmoist.1.gz" "$scratch/root/usr/share/doc/topmoist" \
  "$scratch/root/usr/bin" "$scratch/home-packaged"
same_as_stored_runs "$scratch/root/usr/bin/topmoist"
"$scratch/root/usr/bin/topmoist-plot" "$scratch/packaged/output/sample.met"
[ -s "$scratch/packaged/output/sample.png" ] || fail "the packaged topmoist-plot wrote no picture"

echo "== the packaged weather builder writes a weather file that the packaged program runs"
weather_field=$scratch/weather-field
mkdir -p "$weather_field/inputs" "$weather_field/output"
cp "$scratch/packaged/inputs/sample.in" "$weather_field/inputs/station.in"
printf 'date,p,et0,rhmin,wind\n2024-05-01,12.3,3.1,45,2.1\n2024-05-02,0,4.45,38.5,3.75\n' >"$weather_field/station.csv"
(cd "$weather_field" && "$scratch/root/usr/bin/topmoist-weather" station.csv -o inputs/station.met &&
  "$scratch/root/usr/bin/topmoist" station >/dev/null) || fail "the packaged topmoist-weather did not make a runnable field"
[ "$(cut -c1-27 "$weather_field/output/station.met")" = "$(printf '2024122      1.23      0.31\n2024123      0.00      0.45')" ] ||
  fail "the weather builder's rain and ET0 did not come back from the run"

echo "== lintian"
# Errors and warnings fail the step: the package must be one that Debian's
# tools accept as it is. Tags that cannot apply to a package built outside
# Debian's archive are overridden in the package itself, each with its reason;
# the list below is every override that may exist, so that none is added
# without being seen here.
allowed_overrides="topmoist: initial-upload-closes-no-bugs"
[ -f "$scratch/root/usr/share/lintian/overrides/topmoist" ] || fail "the package has no lintian overrides"
overrides=$(grep -v '^#' "$scratch/root/usr/share/lintian/overrides/topmoist" | sed '/^$/d')
[ "$overrides" = "$allowed_overrides" ] ||
  fail "the package's lintian overrides are not the reviewed ones: $overrides"
for file in copyright changelog.Debian.gz; do
  [ -f "$scratch/root/usr/share/doc/topmoist/$file" ] || fail "the package has no $file"
done
lintian --fail-on error,warning --display-level '>=warning' "$deb" || fail "lintian finds errors or warnings in $deb"

echo "== manual pages"
for page in "$scratch"/root/usr/share/man/man1/*.1.gz; do
  check_man_page "$page"
done

echo "package: installed, packaged and unpacked runs equal the build tree's and the stored runs, byte for byte"
