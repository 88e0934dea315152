#!/usr/bin/env bash
# The release package tests (scripts/test.sh runs them): builds the packages
# with scripts/package.sh and checks them; CTest's log goes to
# build/ctest-package.log.
set -uo pipefail
cd "$(dirname "$0")/../.."
cmake -S tests/package -B build/package-tests -G Ninja >/dev/null || exit 1
ctest --test-dir build/package-tests --output-on-failure "$@" 2>&1 | tee build/ctest-package.log
exit "${PIPESTATUS[0]}"
