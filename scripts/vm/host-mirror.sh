#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt-get uses for Debian's own
# archive, as apt-get itself reads its sources (/etc/apt/sources.list, and
# the .list and deb822 .sources files of /etc/apt/sources.list.d): the first
# source whose Release file says it is Debian's archive (Origin and Label
# "Debian", so not the security archive or backports); where apt-get has not
# fetched the Release files yet, the first source of Debian's main component
# for a Debian release name (bookworm, stable, sid, ...). Only http, https
# and file sources count, as debootstrap takes no others.
# Arguments are handed to apt-get (-o Dir::Etc::sourcelist=... and the like,
# for the test). Exits 1, saying so, when no source qualifies.
set -euo pipefail

# Debian's release names and suites: a source for one of these is taken for
# Debian's archive when apt-get has no Release file to tell.
releases=' buster bullseye bookworm trixie forky duke sid oldoldstable oldstable stable testing unstable '

# The first of these addresses that debootstrap can take, without its last slash.
first_usable() {
  awk '!found && /^(https?:\/\/|file:\/)/ { sub(/\/$/, ""); print; found = 1 }'
}

# With the Release files apt-get has fetched: their Origin and Label.
targets=$(apt-get "$@" indextargets --format '$(REPO_URI)|$(ORIGIN)|$(LABEL)' 'Identifier: Packages')
mirror=$(awk -F'|' '$2 == "Debian" && $3 == "Debian" { print $1 }' <<<"$targets" | first_usable)
if [ -z "$mirror" ]; then
  # Without them: the name of the release and the component, as the sources
  # give them.
  targets=$(apt-get "$@" --no-release-info indextargets --format '$(REPO_URI)|$(RELEASE)|$(COMPONENT)' 'Identifier: Packages')
  mirror=$(awk -F'|' -v releases="$releases" 'index(releases, " " $2 " ") && $3 == "main" { print $1 }' <<<"$targets" |
    first_usable)
fi
if [ -n "$mirror" ]; then
  echo "$mirror"
  exit 0
fi
echo "host-mirror: apt-get's sources name no Debian archive (http, https or file);" \
  "set QUORVANE_VM_MIRROR to a Debian mirror's address" >&2
exit 1
