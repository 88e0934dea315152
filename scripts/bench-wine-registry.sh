#!/usr/bin/env bash
# Times the store's operations against Wine's registry: the adapter list over
# 100 and 1000 adapter keys, a load of 8 and 64 values of 512 bytes, a save
# of 64 and 512 entries. Prints the time per adapter, value and entry at both
# sizes and their ratio (1.0 = linear growth). Uses its own build directory
# and a throwaway Wine prefix.
#   bash scripts/bench-wine-registry.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/bench-wine-registry}
cmake --preset win64 -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target store_registry_timing >/dev/null
source scripts/wine-env.sh
prefix="$root/$build/wineprefix"
wine_start_fresh "$prefix"
scripts/wine-run "$build/tests/store/store_registry_timing.exe"
