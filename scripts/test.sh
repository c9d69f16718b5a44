#!/usr/bin/env bash
# Runs every test in the three configurations: native, native with address
# and undefined-behaviour sanitizers, and 32-bit big-endian PowerPC under
# qemu-ppc. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(native asan ppc)
for cfg in "${configs[@]}"; do
  echo "=== $cfg"
  scripts/build.sh "$cfg"
  ctest --test-dir "build/$cfg" -j "$(nproc)" --output-on-failure --timeout 600
done
# The same jobs must leave the same results and flash on both byte orders:
# the soak's digests of a share of jobs, natively and on PowerPC.
if [[ " ${configs[*]} " == *" native "* && " ${configs[*]} " == *" ppc "* ]]; then
  echo "=== native and ppc agree"
  scripts/soak-digests.sh
fi
