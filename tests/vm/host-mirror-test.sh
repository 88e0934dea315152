#!/usr/bin/env bash
# scripts/vm/host-mirror.sh against apt-get's own reading of made-up source
# files: one-line sources.list, .list and deb822 .sources files in the parts
# folder, with and without the Release files apt-get fetches.
set -uo pipefail
cd "$(dirname "$0")/../.."
script=$PWD/scripts/vm/host-mirror.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECTED: runs the script on $work/case (sources.list,
# parts/, lists/); EXPECTED is the mirror, or "fails" for exit 1 with a
# message naming QUORVANE_VM_MIRROR.
run_case() {
  local name=$1 expected=$2 out err status
  out=$(bash "$script" -o Dir::Etc::sourcelist="$work/case/sources.list" -o Dir::Etc::sourceparts="$work/case/parts" \
    -o Dir::State::lists="$work/case/lists" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  if [ "$expected" = fails ]; then
    if ((status != 1)) || [ -n "$out" ] || [[ $err != *QUORVANE_VM_MIRROR* ]]; then
      echo "FAIL $name: expected exit 1 and a message naming QUORVANE_VM_MIRROR, got $status, '$out', '$err'"
      failures=$((failures + 1))
      return
    fi
  elif ((status != 0)) || [ "$out" != "$expected" ]; then
    echo "FAIL $name: expected '$expected', got status $status, '$out' ($err)"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

new_case() {
  rm -rf "$work/case"
  mkdir -p "$work/case/parts" "$work/case/lists/partial"
  : >"$work/case/sources.list"
}

# A fetched Release file and an empty Packages index, as apt-get update
# leaves them: fetched URI SUITE ORIGIN LABEL.
fetched() {
  local file
  file=$(sed -e 's|^[a-z]*://||' -e 's|/$||' -e 's|/|_|g' <<<"$1")_dists_$2
  printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\nArchitectures: amd64\nComponents: main\n' \
    "$3" "$4" "$2" "$2" >"$work/case/lists/${file}_Release"
  : >"$work/case/lists/${file}_main_binary-amd64_Packages"
}

new_case
printf '%s\n' '# a comment' 'deb-src http://sources.test/debian bookworm main' \
  'deb [arch=amd64] http://mirror.test/debian/ bookworm main contrib' >"$work/case/sources.list"
run_case "one-line sources.list, deb-src ignored, last slash dropped" http://mirror.test/debian

new_case
cat >"$work/case/parts/other.sources" <<'EOF'
Types: deb
URIs: https://vendor.test/repo
Suites: nodistro
Components: main

Types: deb
URIs: https://mirror.test/debian http://second.test/debian
Suites: bookworm-security bookworm
Components: main
EOF
run_case "deb822 .sources: a vendor's repository and the security suite passed over" https://mirror.test/debian

new_case
echo 'deb http://security.test/debian-security bookworm-security main' >"$work/case/sources.list"
echo 'deb mirror+file:/etc/apt/mirrors.txt bookworm main' >"$work/case/parts/a.list"
echo 'deb http://mirror.test/debian stable main' >"$work/case/parts/b.list"
run_case ".list parts: an address debootstrap cannot take passed over" http://mirror.test/debian

new_case
echo 'deb file:/srv/debian sid main' >"$work/case/sources.list"
run_case "a local archive" file:/srv/debian

new_case
printf '%s\n' 'deb http://vendor.test/repo stable main' 'deb http://mirror.test/debian bookworm main' >"$work/case/sources.list"
fetched http://vendor.test/repo stable Vendor Vendor
fetched http://mirror.test/debian bookworm Debian Debian
run_case "fetched Release files: Debian's origin, not the suite's name" http://mirror.test/debian

new_case
printf '%s\n' 'deb http://security.test/debian-security bookworm-security main' 'deb http://mirror.test/debian mainline main' >"$work/case/sources.list"
fetched http://security.test/debian-security bookworm-security Debian Debian-Security
fetched http://mirror.test/debian mainline Debian Debian
run_case "fetched Release files: the security archive passed over" http://mirror.test/debian

new_case
echo 'deb http://vendor.test/repo nodistro main' >"$work/case/sources.list"
echo 'deb http://mirror.test/debian bookworm contrib' >"$work/case/parts/a.list"
run_case "no Debian archive among the sources" fails

new_case
run_case "no sources at all" fails

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "all passed"
