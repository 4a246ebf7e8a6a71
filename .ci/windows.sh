#!/usr/bin/env bash
# The Windows program: cross-built with MinGW-w64, its end-to-end tests run
# under Wine by the host's test binary (build/default must be built first),
# with the stored runs' expected bytes among them, and its sample-run files
# compared byte for byte with the host build's.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
command -v unzip >/dev/null || need+=(unzip)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# With warnings as errors, as the host's build in CI: the Windows port is compiled only here.
cmake --preset windows -DTOPMOIST_WERROR=ON && cmake --build --preset windows -j"$(nproc)"

build=$PWD/build/windows
host_program=$PWD/build/default/app/topmoist
program=$build/app/topmoist.exe
probe=$build/tests/unit_probe.exe

# A private Wine prefix. Its temporary directory is one of the build's own, so
# that the tests know where the program's default scratch files go.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEARCH=win64
windows_temp=$build/wine-temp
mkdir -p "$windows_temp"
windows_form() { printf 'Z:%s' "${1//\//\\}"; }

# One server for the whole run, and Wine's own services started now, away from
# the tests' pipes: a service started by a test's program would hold that
# test's output pipes open for as long as the server lives.
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >/dev/null 2>&1
for variable in TMP TEMP; do
  wine reg add 'HKCU\Environment' /v "$variable" /t REG_SZ /d "$(windows_form "$windows_temp")" /f \
    </dev/null >/dev/null 2>&1
done
echo "windows: wine prefix ready after $((SECONDS - started)) s"

# The same end-to-end cases as for the host program, against the Windows one;
# among them the stored runs, whose expected bytes the Windows program must leave.
TOPMOIST_E2E_RUNNER=wine TOPMOIST_E2E_BINARY=$program TOPMOIST_E2E_UNIT_PROBE=$probe \
  TOPMOIST_E2E_WINDOWS_TEMP=$windows_temp build/default/tests/e2e_tests --gtest_brief=1
# topmoist-check of the Windows build predicts the Windows program on the shared cases.
TOPMOIST_E2E_RUNNER=wine TOPMOIST_E2E_BINARY=$program TOPMOIST_E2E_CHECKER=$build/tools/check/topmoist-check.exe \
  TOPMOIST_E2E_WINDOWS_TEMP=$windows_temp build/default/tests/check_tests --gtest_filter='CheckerAndRun.AgreeOnTheSharedCases' --gtest_brief=1
stored=$(build/default/tests/e2e_tests --gtest_list_tests --gtest_filter='Cases/StoredRun.*' | grep -c '^  ')
[ "$stored" -ge 10 ] || { echo "windows: only $stored stored runs were compared" >&2; exit 1; }

# The sample field, in both naming modes: the Windows files must be the host's, byte for byte.
compare=$build/sample-compare
rm -rf "$compare"
for build_name in host windows; do
  mkdir -p "$compare/$build_name"
  cp -r examples/inputs examples/sample.prj "$compare/$build_name/"
  mkdir "$compare/$build_name/output"
done
(cd "$compare/host" && "$host_program" sample >/dev/null && "$host_program" sample.prj >/dev/null)
(cd "$compare/windows" && wine "$program" sample </dev/null >/dev/null &&
  wine "$program" sample.prj </dev/null >/dev/null)
for file in sample.met sample.out sample_project.met sample_project.out; do
  cmp "$compare/host/output/$file" "$compare/windows/output/$file"
done
echo "windows: sample outputs identical; $((SECONDS - started)) s in all"

# The ZIP for Windows users: its contents and its program, under the same prefix.
.ci/windows-zip.sh
