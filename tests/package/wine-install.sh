#!/usr/bin/env bash
# The MSI under Wine (64-bit), silently: install, the next version over it,
# uninstall. Checks the files where the MSI's tables put them, the Start-menu
# shortcut, the Add/Remove Programs entry (one, also after the upgrade), the
# PATH option, the RESTORE_TASK option (the scheduled task registered through
# schtasks only when asked, removed by the uninstall), the installed 64-bit
# quorvane-cli listing Wine's adapter, and that an adapter's
# DALNonStandardModesBCD values seeded before the install are byte for byte
# the same after the uninstall.
#
# The package is the released one: a 32-bit (x86) package whose 64-bit tool
# runs here; Wine's 64-bit msiexec installs it without running 32-bit code.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
eval "$(/usr/bin/python3 "$here/support.py")"
cd "$SOURCE"
source scripts/wine-env.sh

upgrade_msi=$DIST_UPGRADE/Quorvane-$UPGRADE_VERSION.msi
logs=$WORK/wine-install
rm -rf "$logs" && mkdir -p "$logs"
failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports the outcome
  local what=$1; shift
  if "$@"; then echo "ok - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

prefix=$WORK/wineprefix
rm -rf "$prefix"
trap wine_stop EXIT
wine_start "$prefix" || exit 1

# wine_out FILE ARGS...: runs a Windows program, its output in FILE (never a pipe).
wine_out() { local out=$1; shift; "$WINE64" "$@" >"$out" 2>&1 </dev/null; }
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
unix_path() { local p=${1#[Cc]:\\}; p=${p%\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
# The value of a property as the installer resolved it, from its verbose log.
logged_property() { grep -a "Property(S): $2 = " "$1" | tail -1 | sed 's/^.* = //' | tr -d '\r'; }

adapter='HKLM\System\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}\0000'
uninstall_keys=('HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
                'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall')
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

adapter_values() {  # the adapter's DALNonStandardModesBCD values, as reg prints them
  wine_out "$logs/adapter.txt" reg query "$adapter"
  grep -a 'DALNonStandardModesBCD' "$logs/adapter.txt" | tr -d '\r' >"$1"
}
arp_entries() {  # the Add/Remove Programs entries named Quorvane, one key per line
  : >"$logs/arp.txt"
  local root
  for root in "${uninstall_keys[@]}"; do
    wine_out "$logs/arp-root.txt" reg query "$root" /s
    tr -d '\r' <"$logs/arp-root.txt" | awk '/^HKEY_/ {key=$0} /^ +DisplayName +REG_SZ +Quorvane$/ {print key}' >>"$logs/arp.txt"
  done
  cat "$logs/arp.txt"
}
arp_value() {  # arp_value PRODUCT_CODE NAME
  wine_out "$logs/arp-value.txt" reg query "${uninstall_keys[1]}\\$1" /v "$2"
  tr -d '\r' <"$logs/arp-value.txt" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
system_path() {  # the system PATH's entries, one a line (empty entries left out)
  wine_out "$logs/path.txt" reg query "$environment" /v PATH
  tr -d '\r' <"$logs/path.txt" | sed -n 's/^ *PATH *REG_[A-Z_]* *//p' | tr ';' '\n' | sed '/^$/d'
}
installed_files() {  # the MSI's files as Windows paths, from its tables and the install log
  local msi=$1 log=$2 line root
  /usr/bin/python3 "$here/msitables.py" files "$msi" | while read -r line; do
    root=$(logged_property "$log" "${line%%\\*}")
    [ -n "$root" ] || { echo "  ${line%%\\*} is not in $log" >&2; return 1; }
    echo "${root%\\}\\${line#*\\}"
  done
}
# Both fail on an empty list: a list that could not be made checks nothing.
all_exist() {
  (($#)) || { echo "  no files to check"; return 1; }
  local f; for f in "$@"; do [ -f "$(unix_path "$f")" ] || { echo "  missing: $f"; return 1; }; done
}
none_exist() {
  (($#)) || { echo "  no files to check"; return 1; }
  local f; for f in "$@"; do [ ! -e "$(unix_path "$f")" ] || { echo "  still there: $f"; return 1; }; done
}
contains() { grep -qF -- "$2" <<<"$1"; }
# The file in which Wine's Task Scheduler keeps the restore task (its
# definition in UTF-8, without the triggers and the action: Wine keeps none).
task_file=$WINEPREFIX/drive_c/windows/system32/tasks/Quorvane/'Restore kept resolutions'
task_registered() { [ -f "$task_file" ] && contains "$(cat "$task_file")" '<URI>\Quorvane\Restore kept resolutions</URI>'; }

# ---- seed an adapter's values -------------------------------------------------
# Two values as a save writes them: 1920x1080 60Hz and 1280x1024 75Hz; 2560x1080 60Hz.
wine_out "$logs/seed.txt" reg add "$adapter" /v DALNonStandardModesBCD1 /t REG_BINARY /f \
  /d 19201080000000601280102400000075000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000
wine_out "$logs/seed.txt" reg add "$adapter" /v DALNonStandardModesBCD2 /t REG_BINARY /f \
  /d 25601080000000600000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000
adapter_values "$logs/values-before.txt"
check "two adapter values seeded" test "$(wc -l <"$logs/values-before.txt")" = 2
path_before=$(system_path)

# ---- install ----------------------------------------------------------------
product_code=$(/usr/bin/python3 "$here/msitables.py" property "$MSI" ProductCode)
upgrade_product_code=$(/usr/bin/python3 "$here/msitables.py" property "$upgrade_msi" ProductCode)
check "msiexec /i Quorvane-$VERSION.msi /qn succeeds" \
  wine_out "$logs/msiexec-install.txt" msiexec /i "$(windows_path "$MSI")" /qn /l*v "$(windows_path "$logs/install.log")"
mapfile -t files < <(installed_files "$MSI" "$logs/install.log")
printf '  installed: %s\n' "${files[@]}"
check "five files where the tables put them" test "${#files[@]}" = 5
check "every file is in place" all_exist "${files[@]}"
install_dir=$(logged_property "$logs/install.log" INSTALLDIR)
check "installed under Program Files (x86) (a 32-bit package)" contains "$install_dir" 'Program Files (x86)\Quorvane'
shortcut="$(logged_property "$logs/install.log" ProgramMenuFolder)Quorvane.lnk"
check "Start-menu shortcut" all_exist "$shortcut"
check "one Add/Remove Programs entry, the product's" test "$(arp_entries)" = "HKEY_LOCAL_MACHINE\\${uninstall_keys[1]#HKLM\\}\\$product_code"
check "entry shows the version" test "$(arp_value "$product_code" DisplayVersion)" = "$VERSION"
check "entry shows the publisher" test "$(arp_value "$product_code" Publisher)" = "Quorvane Project"
check "entry has the help link" test "$(arp_value "$product_code" HelpLink)" = "https://quorvane.example/support"
check "the tool is not on PATH by default" test "$(system_path)" = "$path_before"
check "no scheduled task by default" test ! -e "$task_file"

wine_out "$logs/adapters.txt" "${install_dir}x64\\quorvane-cli.exe" adapters
check "installed 64-bit quorvane-cli lists Wine's adapter" grep -q '^0000  Wine Adapter' "$logs/adapters.txt"

# ---- upgrade ----------------------------------------------------------------
check "msiexec /i Quorvane-$UPGRADE_VERSION.msi /qn ADD_CLI_TO_PATH=1 RESTORE_TASK=1 over it succeeds" \
  wine_out "$logs/msiexec-upgrade.txt" msiexec /i "$(windows_path "$upgrade_msi")" /qn ADD_CLI_TO_PATH=1 \
    RESTORE_TASK=1 /l*v "$(windows_path "$logs/upgrade.log")"
check "one Add/Remove Programs entry, the new version's" test "$(arp_entries)" = "HKEY_LOCAL_MACHINE\\${uninstall_keys[1]#HKLM\\}\\$upgrade_product_code"
check "entry shows the new version" test "$(arp_value "$upgrade_product_code" DisplayVersion)" = "$UPGRADE_VERSION"
mapfile -t upgraded < <(installed_files "$upgrade_msi" "$logs/upgrade.log")
printf '  upgraded: %s\n' "${upgraded[@]}"
check "five files where the upgrade's tables put them" test "${#upgraded[@]}" = 5
check "every file is in place after the upgrade" all_exist "${upgraded[@]}"
check "ADD_CLI_TO_PATH=1 puts the 64-bit tool on PATH" test "$(system_path)" = "$(printf '%s\n%s' "$path_before" "${install_dir}x64\\")"
check "RESTORE_TASK=1 registers the scheduled task" task_registered

# ---- uninstall --------------------------------------------------------------
check "msiexec /x /qn succeeds" \
  wine_out "$logs/msiexec-uninstall.txt" msiexec /x "$(windows_path "$upgrade_msi")" /qn /l*v "$(windows_path "$logs/uninstall.log")"
check "every file is gone" none_exist "${upgraded[@]}" "$shortcut"
check "no Add/Remove Programs entry" test -z "$(arp_entries)"
check "PATH entry removed, the rest of PATH as it was" test "$(system_path)" = "$path_before"
check "the scheduled task is removed" test ! -e "$task_file"
adapter_values "$logs/values-after.txt"
check "the adapter's values are unchanged" cmp "$logs/values-before.txt" "$logs/values-after.txt"

echo "$failures failed (logs: $logs)"
[ "$failures" = 0 ]
