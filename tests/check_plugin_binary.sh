#!/usr/bin/env bash
# The plugin must export nothing and import only Windows system DLLs: the game
# folder holds nothing else that it could load. Not Direct3D 11 or DXGI either:
# an import would load them into every game, even one that presents through GL,
# and the report's DXGI module line would no longer tell whether another layer did.
set -euo pipefail
plugin=$1
dump=$(x86_64-w64-mingw32-objdump -p "$plugin")
allowed='^(kernel32|user32|advapi32|ntdll|msvcrt|ucrtbase|gdi32|shell32|ole32|psapi|dbghelp|version|opengl32|winmm|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
while read -r name; do
  if ! grep -qiE "$allowed" <<<"$name"; then
    echo "non-system import: $name"
    status=1
  fi
done < <(awk '/DLL Name:/ {print $3}' <<<"$dump")
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {n++} on && /^$/ && n>=0 {exit} END {print n+0}' <<<"$dump")
if [ "$exports" != 0 ]; then
  echo "the plugin exports $exports names"
  status=1
fi
[ $status = 0 ] && echo "no exports; imports: $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$dump")"
exit $status
