#!/usr/bin/env bash
# Builds the Windows release and writes it to dist/:
#   Quorvane-VERSION-windows.zip   the program, the command-line tool (x86\ and
#                                  x64\), README.txt and LICENSE.txt
#   Quorvane-VERSION.msi           the Windows Installer package
#   SHA256SUMS                     checksums of the zip and the MSI
#   winget/                        the winget manifests of the MSI
# VERSION is the CMake project version. With a certificate the programs and
# the MSI are signed (Authenticode, osslsigncode); without one they are not.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  cat <<'EOF'
usage: bash scripts/package.sh [options]
  --dist DIR             where to write the packages (default: dist)
  --cert FILE --key FILE sign with this certificate (PEM or DER) and its key
  --pkcs12 FILE          sign with this PKCS#12 file (certificate and key)
  --pass-file FILE       the password of the key or PKCS#12 file, read from FILE
  --timestamp-url URL    the RFC 3161 timestamp server for the signatures
  --download-url URL     the folder the MSI is downloaded from, for winget
                         (default: https://quorvane.example/download/VERSION,
                         a placeholder)
  --version V            label the packages V instead of the CMake project
                         version (to try an upgrade; the programs keep theirs)
Each option can also come from the environment: QUORVANE_DIST,
QUORVANE_SIGN_CERT, QUORVANE_SIGN_KEY, QUORVANE_SIGN_PKCS12,
QUORVANE_SIGN_PASS_FILE, QUORVANE_TIMESTAMP_URL, QUORVANE_DOWNLOAD_URL.
EOF
}

dist=${QUORVANE_DIST:-dist}
sign_cert=${QUORVANE_SIGN_CERT:-}
sign_key=${QUORVANE_SIGN_KEY:-}
sign_pkcs12=${QUORVANE_SIGN_PKCS12:-}
pass_file=${QUORVANE_SIGN_PASS_FILE:-}
timestamp_url=${QUORVANE_TIMESTAMP_URL:-}
download_url=${QUORVANE_DOWNLOAD_URL:-}
version=

while (($#)); do
  case $1 in
    --dist) dist=$2; shift 2 ;;
    --cert) sign_cert=$2; shift 2 ;;
    --key) sign_key=$2; shift 2 ;;
    --pkcs12) sign_pkcs12=$2; shift 2 ;;
    --pass-file) pass_file=$2; shift 2 ;;
    --timestamp-url) timestamp_url=$2; shift 2 ;;
    --download-url) download_url=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

fail() { echo "package: $*" >&2; exit 1; }
say() { printf '==== %s\n' "$*"; }

# Signing needs a certificate and its key together, or a PKCS#12 file.
signing=no
if [ -n "$sign_pkcs12" ]; then
  [ -z "$sign_cert$sign_key" ] || fail "give --pkcs12 or --cert with --key, not both"
  [ -r "$sign_pkcs12" ] || fail "cannot read the PKCS#12 file '$sign_pkcs12'"
  signing=yes
elif [ -n "$sign_cert$sign_key" ]; then
  [ -n "$sign_cert" ] && [ -n "$sign_key" ] || fail "--cert and --key go together"
  [ -r "$sign_cert" ] || fail "cannot read the certificate '$sign_cert'"
  [ -r "$sign_key" ] || fail "cannot read the key '$sign_key'"
  signing=yes
fi
[ -z "$pass_file" ] || [ -r "$pass_file" ] || fail "cannot read the password file '$pass_file'"
[ -z "$version" ] || [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version takes MAJOR.MINOR.PATCH, not '$version'"

bash scripts/setup.sh

# One run at a time per checkout: the runs share the build folders and
# build/package (scripts/test.sh's package tests and its virtual machine step
# may package at the same time); a second run waits for the first.
mkdir -p build
exec {lock_fd}>build/package.lock
flock "$lock_fd"

# ---- build -----------------------------------------------------------------
# The 32-bit program and tool (the shipped program), and the 64-bit tool.
jobs=$(nproc)
say "build: win32 (Quorvane.exe, x86 quorvane-cli.exe)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" --target Quorvane quorvane-cli
say "build: win64-release (x64 quorvane-cli.exe)"
cmake --preset win64-release >/dev/null
cmake --build --preset win64-release -j "$jobs" --target quorvane-cli

# The version: the CMake project version, as the build wrote it down.
project_version=$(sed -n 's/^#define QUORVANE_VERSION_TEXT "\(.*\)"$/\1/p' build/win32/generated/QuorvaneVersion.h)
[ -n "$project_version" ] || fail "no version in build/win32/generated/QuorvaneVersion.h"
version=${version:-$project_version}
download_url=${download_url:-https://quorvane.example/download/$version}

# Every file of the zip carries the time of the commit it is built from.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || fail "not a git checkout: set SOURCE_DATE_EPOCH"
fi

work=build/package
stage=$work/stage
rm -rf "$work"
mkdir -p "$stage/x86" "$stage/x64" "$dist"
dist=$(cd "$dist" && pwd)

# ---- stage -----------------------------------------------------------------
say "stage: $stage"
cp build/win32/ui/Quorvane.exe "$stage/Quorvane.exe"
cp build/win32/cli/quorvane-cli.exe "$stage/x86/quorvane-cli.exe"
cp build/win64-release/cli/quorvane-cli.exe "$stage/x64/quorvane-cli.exe"
# The texts with Windows line ends, for Notepad.
sed "s/@VERSION@/$version/; s/\$/\r/" packaging/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

# ---- signing ---------------------------------------------------------------
# sign FILE: an Authenticode signature (SHA-256) in place, timestamped when a
# timestamp server is set.
sign() {
  local args=(sign -h sha256 -n Quorvane -i https://quorvane.example/)
  if [ -n "$sign_pkcs12" ]; then args+=(-pkcs12 "$sign_pkcs12"); else args+=(-certs "$sign_cert" -key "$sign_key"); fi
  [ -z "$pass_file" ] || args+=(-readpass "$pass_file")
  [ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
  osslsigncode "${args[@]}" -in "$1" -out "$1.signed" >"$work/sign.log" 2>&1 \
    || { cat "$work/sign.log" >&2; fail "signing $1 failed"; }
  mv "$1.signed" "$1"
  echo "signed: $1"
}

if [ $signing = yes ]; then
  say "sign the programs"
  [ -n "$timestamp_url" ] || echo "package: no timestamp server set (--timestamp-url): the signatures stop validating when the certificate expires"
  for exe in Quorvane.exe x86/quorvane-cli.exe x64/quorvane-cli.exe; do sign "$stage/$exe"; done
else
  echo "package: no certificate given (--cert/--key or --pkcs12): the programs and the MSI are NOT signed"
fi

# ---- zip -------------------------------------------------------------------
zip_name=Quorvane-$version-windows.zip
say "zip: $dist/$zip_name"
python3 packaging/make-zip.py "$stage" "$dist/$zip_name" "$SOURCE_DATE_EPOCH"

# ---- MSI -------------------------------------------------------------------
msi_name=Quorvane-$version.msi
say "msi: $dist/$msi_name"
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' packaging/Quorvane.wxs)
[ -n "$upgrade_code" ] || fail "no UpgradeCode in packaging/Quorvane.wxs"
# One ProductCode per version, the same whenever that version is built: a
# major upgrade needs a new one for each version, and winget names it.
product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), "Quorvane " + sys.argv[2])).upper())' \
  "$upgrade_code" "$version")
msi_stage=$work/msi
cp -r "$stage" "$msi_stage"
cp ui/res/Quorvane.ico "$msi_stage/Quorvane.ico"
msi=$root/$work/$msi_name
(cd "$msi_stage" && wixl -a x86 -D Version="$version" -D ProductCode="$product_code" \
  -o "$msi" "$root/packaging/Quorvane.wxs") >"$work/wixl.log" 2>&1 \
  || { cat "$work/wixl.log" >&2; fail "wixl failed"; }
# What wixl cannot write, added to its tables:
# - the Start-menu shortcut points at the installed Quorvane.exe itself (an
#   advertised shortcut would start the installer's repair checks);
# - the PATH entry for the command-line tool, in components that install only
#   when ADD_CLI_TO_PATH=1: x64\ on 64-bit Windows, x86\ on 32-bit Windows;
#   "=-*PATH" with "[~];DIR" appends DIR to the system PATH on install and
#   takes it out again on uninstall. The condition also holds while the
#   product is removed (REMOVE="ALL"): an installer that evaluates it then
#   would otherwise take the component as disabled and leave DIR on PATH.
msibuild "$msi" \
  -q "UPDATE \`Shortcut\` SET \`Target\` = '[#QuorvaneExe]' WHERE \`Shortcut\` = 'StartMenuShortcut'" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathAddX86', '=-*PATH', '[~];[CliX86Dir]', 'PathX86')" \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathAddX64', '=-*PATH', '[~];[CliX64Dir]', 'PathX64')" \
  -q "UPDATE \`Component\` SET \`Condition\` = 'NOT VersionNT64 AND (ADD_CLI_TO_PATH = \"1\" OR REMOVE = \"ALL\")' WHERE \`Component\` = 'PathX86'" \
  -q "UPDATE \`Component\` SET \`Condition\` = 'VersionNT64 AND (ADD_CLI_TO_PATH = \"1\" OR REMOVE = \"ALL\")' WHERE \`Component\` = 'PathX64'" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)" \
  || fail "msibuild could not complete the MSI's tables"
# RESTORE_TASK=1 registers the scheduled task that restores the kept
# resolutions after a driver update (quorvane-cli restore-kept
# --install-task, run by the installed tool of the machine's own width);
# uninstalling removes it. Deferred custom actions without impersonation
# (type 34 + 1024 + 2048 = 3106) run as SYSTEM; the removal also ignores the
# tool's exit code (+ 64), as there is no task when the property was not given.
task_rows=()
restore_task() {  # restore_task ACTION TYPE DIRECTORY ARGUMENT CONDITION SEQUENCE: adds the action's rows
  task_rows+=(-q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('$1', $2, '$3', '\"[$3]quorvane-cli.exe\" restore-kept $4')")
  task_rows+=(-q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('$1', '$5', $6)")
}
restore_task InstallRestoreTaskX64 3106 CliX64Dir --install-task 'RESTORE_TASK = "1" AND VersionNT64 AND NOT REMOVE' 6590
restore_task InstallRestoreTaskX86 3106 CliX86Dir --install-task 'RESTORE_TASK = "1" AND NOT VersionNT64 AND NOT REMOVE' 6591
restore_task RemoveRestoreTaskX64 3170 CliX64Dir --remove-task 'REMOVE = "ALL" AND VersionNT64' 3450
restore_task RemoveRestoreTaskX86 3170 CliX86Dir --remove-task 'REMOVE = "ALL" AND NOT VersionNT64' 3451
# (wixl makes the CustomAction table, empty.)
msibuild "$msi" "${task_rows[@]}" \
  || fail "msibuild could not add the scheduled task's actions"
# The programs' file versions (those of their version records), so that
# Windows Installer compares versions rather than dates when a file is there.
for file_id in QuorvaneExe CliX86Exe CliX64Exe; do
  msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '$project_version.0', \`Language\` = '1033' WHERE \`File\` = '$file_id'" \
    || fail "msibuild could not set the version of $file_id"
done
[ $signing = no ] || sign "$msi"
mv "$msi" "$dist/$msi_name"

# ---- checksums -------------------------------------------------------------
say "checksums: $dist/SHA256SUMS"
(cd "$dist" && sha256sum "$zip_name" "$msi_name" >SHA256SUMS)

# ---- winget ----------------------------------------------------------------
say "winget manifests: $dist/winget"
msi_sha256=$(sha256sum "$dist/$msi_name" | cut -d' ' -f1 | tr a-f A-F)
package_id=QuorvaneProject.Quorvane
manifests=$dist/winget/manifests/q/QuorvaneProject/Quorvane/$version
rm -rf "$dist/winget"
mkdir -p "$manifests"
schema=https://aka.ms/winget-manifest
manifest_version=1.6.0
cat >"$manifests/$package_id.yaml" <<EOF
# yaml-language-server: \$schema=$schema.version.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: $manifest_version
EOF
cat >"$manifests/$package_id.installer.yaml" <<EOF
# yaml-language-server: \$schema=$schema.installer.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
MinimumOSVersion: 10.0.0.0
InstallerType: msi
Scope: machine
InstallModes:
  - interactive
  - silent
  - silentWithProgress
UpgradeBehavior: install
ProductCode: '{$product_code}'
AppsAndFeaturesEntries:
  - DisplayName: Quorvane
    Publisher: Quorvane Project
    DisplayVersion: $version
    ProductCode: '{$product_code}'
    UpgradeCode: '{$upgrade_code}'
Installers:
  - Architecture: x86
    InstallerUrl: $download_url/$msi_name
    InstallerSha256: $msi_sha256
    ProductCode: '{$product_code}'
ManifestType: installer
ManifestVersion: $manifest_version
EOF
cat >"$manifests/$package_id.locale.en-US.yaml" <<EOF
# yaml-language-server: \$schema=$schema.defaultLocale.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
PackageLocale: en-US
Publisher: Quorvane Project
PublisherUrl: https://quorvane.example/
PublisherSupportUrl: https://quorvane.example/support
PackageName: Quorvane
PackageUrl: https://quorvane.example/
License: MIT
ShortDescription: Edits the custom display resolutions a display driver reads from the registry.
Description: |-
  Pick a display adapter, see its stored custom resolutions sorted into five
  aspect-ratio lists, add and remove entries, and save. Comes with
  quorvane-cli, the same operations from the command line.
Moniker: quorvane
Tags:
  - display
  - resolution
  - registry
ManifestType: defaultLocale
ManifestVersion: $manifest_version
EOF

say "done"
(cd "$dist" && ls -l "$zip_name" "$msi_name" SHA256SUMS && find winget -type f | sort)
