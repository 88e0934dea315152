#!/usr/bin/env bash
# Builds everything and says what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
for preset in native win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done
echo "Built:"
find build/native build/win64 build/win32 -maxdepth 3 -type f \( -name '*.exe' -o -perm -u+x \) \
  ! -path '*/CMakeFiles/*' ! -name '*.so*' | sort
