#!/usr/bin/env bash
# Checks the Windows ZIP as a user receives it: every program and library in it (.exe, .scr,
# .dll) imports only DLLs that every Windows 10 and 11 has. Wine brings DLLs of its own
# (zlib1.dll among them), so a run under Wine would not notice one missing on Windows.
#   windows_zip_test.sh ZIP
set -euo pipefail

zip=$1
objdump=x86_64-w64-mingw32-objdump

# The system's own DLLs, and the API sets that stand for parts of them.
system_dlls=(advapi32 bcrypt comctl32 comdlg32 dwmapi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 setupapi
  shell32 shlwapi user32 uxtheme version winmm)

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"

failures=0
programs=0
while IFS= read -r -d '' program; do
  programs=$((programs + 1))
  imports=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
  if [ -z "$imports" ]; then
    echo "windows zip test: no import table read from ${program#"$unpacked"/}" >&2
    failures=$((failures + 1))
  fi
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    name=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
    if [[ "$name" == api-ms-win-* ]] || [[ " ${system_dlls[*]} " == *" $name "* ]]; then continue; fi
    echo "windows zip test: ${program#"$unpacked"/} needs $dll, which Windows does not have" >&2
    failures=$((failures + 1))
  done <<<"$imports"
done < <(find "$unpacked" -type f \( -iname '*.exe' -o -iname '*.scr' -o -iname '*.dll' \) -print0)

if [ "$programs" -eq 0 ]; then
  echo "windows zip test: no program in $zip" >&2
  exit 1
fi
[ "$failures" -eq 0 ] || exit 1
echo "windows zip test: the $programs programs in $(basename "$zip") need only Windows' own DLLs" >&2
