#!/usr/bin/env bash
# Refuses any DLL import outside Windows' known system DLLs. Windows looks for
# a DLL that is not a known DLL in the program's own folder first; a program
# that runs with administrator rights from a download folder must therefore
# import nothing else (the window program loads the common controls itself,
# once it has narrowed the search).
#
# Usage: check-imports.sh PROGRAM.exe...   (objdump from binutils-mingw-w64)
set -euo pipefail
(($# > 0)) || { echo "usage: check-imports.sh PROGRAM.exe..." >&2; exit 2; }

# The values of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# on current Windows (Windows 11 23H2 and Windows 10 22H2, x64), lower case;
# ntdll.dll is loaded into every process before any of them.
known=(
  _wow64cpu.dll _wowarmhw.dll _xtajit.dll advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll
  difxapi.dll gdi32.dll gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll
  nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll
  shlwapi.dll user32.dll wldap32.dll wow64.dll wow64base.dll wow64con.dll wow64cpu.dll wow64win.dll
  wowarmhw.dll ws2_32.dll xtajit.dll xtajit64.dll ntdll.dll
)
objdump=$(command -v x86_64-w64-mingw32-objdump) || { echo "x86_64-w64-mingw32-objdump is missing" >&2; exit 2; }

failed=0
for program in "$@"; do
  [ -f "$program" ] || { echo "$program: no such file"; failed=1; continue; }
  imports=$("$objdump" -p "$program" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  [ -n "$imports" ] || { echo "$program: no import table found"; failed=1; continue; }
  for dll in $imports; do
    if printf '%s\n' "${known[@]}" | grep -qxF "$dll"; then continue; fi
    echo "$program: imports $dll, which is no known system DLL"
    failed=1
  done
done
((failed == 0)) && echo "every import is a known system DLL: $*"
exit "$failed"
