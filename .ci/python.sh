#!/usr/bin/env bash
# CI for the Python module as users get it, after the tests (which ran the
# module from the build tree): installed under a /usr prefix with DESTDIR and
# from the unpacked .deb, it lies in lib/python3/dist-packages, is stripped in
# the package, carries no run path, imports with Debian's python3, and runs the
# sample to the program's own daily output, byte for byte. Then `pip install .`
# of a clean copy of the sources, offline, in a venv of Debian's python3 that
# sees the system's packages, gives a module that does the same.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
python=/usr/bin/python3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "python: $*" >&2
  exit 1
}

[ -n "$(find "$build/python/topmoist" -name '_core*.so' 2>/dev/null)" ] ||
  fail "the module was not built (is pybind11-dev installed?)"

# The sample's daily output from the module: labels and echoed columns from
# the weather file, theta and ETa (the module gives mm, the file cm) from the
# balance, in the program's layout.
sample_daily_output() {
  local packages=$1 out=$2 interpreter=${3:-$python} where=${4:-dist-packages}
  PYTHONPATH="$packages" PYTHONNOUSERSITE=1 "$interpreter" - "$out" "$where" <<'PYTHON'
import sys
import topmoist
from topmoist import _core

assert sys.argv[2] in topmoist.__file__, topmoist.__file__
field = topmoist.read_parameters("examples/inputs/sample.in")
weather = topmoist.read_weather("examples/inputs/sample.met", field.option)
result = topmoist.run(field, **weather.series())
widths = [("P", 2), ("ET0", 2), ("third", 1), ("wind", 0), ("fifth", 1), ("RHmin", 2)]
with open(sys.argv[1], "wb") as out:
    for i, label in enumerate(weather.labels):
        text = label + "".join(_core.format_fixed_field(getattr(weather, name)[i], 10, d)
                               for name, d in widths)
        text += _core.format_fixed_field(result.theta[i], 10, 3)
        text += _core.format_fixed_field(result.ETa[i] / 10.0, 10, 3)  # mm, the file shows cm
        out.write(text.encode("latin-1") + b"\r\n")
PYTHON
}

check_module_file() {
  local so=$1 stripped=$2
  [ -f "$so" ] || fail "no module at $so"
  if readelf -d "$so" | grep -q -E 'RPATH|RUNPATH'; then fail "$so carries a run path"; fi
  if [ "$stripped" = yes ] && readelf -S "$so" | grep -q -E '\.debug_|\.symtab'; then
    fail "$so is not stripped"
  fi
}

echo "== reference: the program's daily output of the sample"
mkdir -p "$scratch/run/output"
cp -r examples/inputs "$scratch/run/"
(cd "$scratch/run" && "$OLDPWD/$build/app/topmoist" sample >/dev/null)

echo "== cmake --install with DESTDIR under /usr"
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >/dev/null
packages="$scratch/destdir/usr/lib/python3/dist-packages"
check_module_file "$(ls "$packages"/topmoist/_core*.so)" no
for file in __init__.py _core.pyi py.typed; do
  [ -f "$packages/topmoist/$file" ] || fail "cmake --install left out topmoist/$file"
done
sample_daily_output "$packages" "$scratch/installed.met"
cmp "$scratch/run/output/sample.met" "$scratch/installed.met" ||
  fail "the installed module's sample differs from the program's daily output"

"$python" -c 'import sys; sys.exit("/usr/lib/python3/dist-packages" not in sys.path)' ||
  fail "$python does not look in /usr/lib/python3/dist-packages"

echo "== the .deb"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
dpkg-deb -x "$scratch"/deb/topmoist_*.deb "$scratch/root"
packages="$scratch/root/usr/lib/python3/dist-packages"
check_module_file "$(ls "$packages"/topmoist/_core*.so)" yes
dpkg-deb --field "$scratch"/deb/topmoist_*.deb Recommends | grep -q python3-numpy ||
  fail "the package does not recommend python3-numpy"
sample_daily_output "$packages" "$scratch/packaged.met"
cmp "$scratch/run/output/sample.met" "$scratch/packaged.met" ||
  fail "the packaged module's sample differs from the program's daily output"

echo "== pip install . in a venv, offline"
mkdir "$scratch/source"
git ls-files -z | xargs -0 cp --parents -t "$scratch/source"
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --no-build-isolation --no-index --quiet "$scratch/source" ||
  fail "pip install . failed"
sample_daily_output "" "$scratch/pip.met" "$scratch/venv/bin/python" "$scratch/venv/lib/python"
cmp "$scratch/run/output/sample.met" "$scratch/pip.met" ||
  fail "the module pip installed gives another sample than the program's daily output"
installed=$("$scratch/venv/bin/pip" show --files topmoist)
for file in _core.pyi py.typed _runs.py; do
  grep -q "topmoist/$file" <<<"$installed" || fail "pip install . left out topmoist/$file"
done

echo "python: installed, packaged and pip-installed module found by python3," \
  "stripped, no run path, sample equal"
