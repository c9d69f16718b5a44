#!/usr/bin/env bash
# Runs every test in the three configurations: native, native with address
# and undefined-behaviour sanitizers, and 32-bit big-endian PowerPC under
# qemu-ppc. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(native asan ppc)
# ctest runs a test per core, but no more at once than the memory free now
# holds at 1 GiB a slot: a test's job takes at most that under the
# sanitizers, and the few that hold a whole device take two slots
# (nandgang_heavy in tests/CMakeLists.txt).
parallel() {
  local cores mem
  cores=$(nproc)
  mem=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
  [ "${mem:-0}" -lt "$cores" ] && cores=${mem:-1}
  [ "$cores" -lt 1 ] && cores=1
  echo "$cores"
}
for cfg in "${configs[@]}"; do
  echo "=== $cfg"
  scripts/build.sh "$cfg"
  j=$(parallel)
  echo "ctest: $j at a time"
  ctest --test-dir "build/$cfg" -j "$j" --output-on-failure --timeout 600
done
# The same jobs must leave the same results and flash on both byte orders:
# the soak's digests of a share of jobs, natively and on PowerPC.
if [[ " ${configs[*]} " == *" native "* && " ${configs[*]} " == *" ppc "* ]]; then
  echo "=== native and ppc agree"
  scripts/soak-digests.sh
fi
