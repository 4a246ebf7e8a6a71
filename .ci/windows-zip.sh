#!/usr/bin/env bash
# The Windows archive: packed by CPack from build/windows, it must hold
# exactly the files users are told it holds, and the topmoist.exe inside it,
# run under Wine in the unpacked sample folder, must write the host build's
# files byte for byte. Called by .ci/windows.sh, inside its Wine prefix.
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

expected=(README-Windows.txt README.md LICENSE topmoist.exe sample/ sample/sample.prj
  sample/inputs/ sample/inputs/sample.in sample/inputs/sample.met sample/output/)
# The checker goes in where this build has one.
if find "$build" -name topmoist-check.exe -not -path '*/_CPack_Packages/*' | grep -q .; then
  expected+=(topmoist-check.exe)
fi
want=$(printf "$top/%s\n" "${expected[@]}" | sort)
have=$(unzip -Z1 "$archive" | sort)
[ "$want" = "$have" ] || fail "the archive's contents differ from the expected list:
$(diff <(echo "$want") <(echo "$have") || true)"

unzip -q "$archive" -d "$scratch/unpacked"
sample=$scratch/unpacked/$top/sample
[ -d "$sample/output" ] || fail "the sample's output folder is not unpacked"
cp -r "$sample" "$scratch/host"
(cd "$scratch/host" && "$host_program" sample >/dev/null && "$host_program" sample.prj >/dev/null)
# As the Windows readme says: from the sample folder, ..\topmoist.exe sample.
(cd "$sample" && wine ../topmoist.exe sample </dev/null >/dev/null &&
  wine ../topmoist.exe sample.prj </dev/null >/dev/null) || fail "the archive's topmoist.exe did not finish the sample"
for file in sample.met sample.out sample_project.met sample_project.out; do
  cmp "$scratch/host/output/$file" "$sample/output/$file" || fail "$file differs from the host build's"
done
echo "windows-zip: $top.zip holds the expected ${#expected[@]} entries; its program runs the sample as the host build does"
