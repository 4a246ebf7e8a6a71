#!/usr/bin/env bash
# The Windows archive: packed by CPack from build/windows, it must hold
# exactly the files users are told it holds; the topmoist-check.exe inside it
# must find the unpacked sample clean, and the topmoist.exe, run under Wine in
# the sample folder, must write the host build's files byte for byte. Called by .ci/windows.sh, inside its Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build/windows
host_program=$PWD/build/default/app/topmoist

fail() {
  echo "windows-zip: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G ZIP -B "$scratch/zip" >/dev/null)
archives=("$scratch"/zip/topmoist-*-windows-x86_64.zip)
[ ${#archives[@]} -eq 1 ] && [ -f "${archives[0]}" ] || fail "expected one archive, found: ${archives[*]}"
archive=${archives[0]}
top=$(basename "$archive" .zip)

expected=(README-Windows.txt README.md LICENSE topmoist.exe topmoist-check.exe topmoist-batch.exe sample/
  sample/sample.prj sample/inputs/ sample/inputs/sample.in sample/inputs/sample.met sample/output/)
want=$(printf "$top/%s\n" "${expected[@]}" | sort)
have=$(unzip -Z1 "$archive" | sort)
[ "$want" = "$have" ] || fail "the archive's contents differ from the expected list:
$(diff <(echo "$want") <(echo "$have") || true)"

unzip -q "$archive" -d "$scratch/unpacked"
sample=$scratch/unpacked/$top/sample
[ -d "$sample/output" ] || fail "the sample's output folder is not unpacked"
cp -r "$sample" "$scratch/host"
# The checker first, as a user would run it: the sample is clean, and it
# leaves the folder as it found it.
(cd "$sample" && [ "$(wine ../topmoist-check.exe sample </dev/null | tr -d '\r')" = "the run will finish: 366 daily records" ] &&
  [ -z "$(ls output)" ]) || fail "the archive's topmoist-check.exe does not find the sample clean"
(cd "$scratch/host" && "$host_program" sample >/dev/null && "$host_program" sample.prj >/dev/null)
# As the Windows readme says: from the sample folder, ..\topmoist.exe sample.
(cd "$sample" && wine ../topmoist.exe sample </dev/null >/dev/null &&
  wine ../topmoist.exe sample.prj </dev/null >/dev/null) || fail "the archive's topmoist.exe did not finish the sample"
for file in sample.met sample.out sample_project.met sample_project.out; do
  cmp "$scratch/host/output/$file" "$sample/output/$file" || fail "$file differs from the host build's"
done
# The study engine runs both namings of the sample at once, to the same bytes.
rm -rf "$sample/output" && mkdir "$sample/output"
(cd "$sample" && wine ../topmoist-batch.exe -j 2 sample sample.prj </dev/null >/dev/null) ||
  fail "the archive's topmoist-batch.exe did not finish the sample"
for file in sample.met sample.out sample_project.met sample_project.out; do
  cmp "$scratch/host/output/$file" "$sample/output/$file" || fail "$file of topmoist-batch.exe differs from the host build's"
done
echo "windows-zip: $top.zip holds the expected ${#expected[@]} entries; its checker finds the sample clean and its program and study engine run it as the host build does"
