#!/usr/bin/env bash
# scripts/soak.sh [JOBS [PARALLEL [FIRST]]]: the soak on demand. Draws JOBS
# random jobs (default 10000) from consecutive seeds starting at FIRST
# (default 1) over every registered scheme, PARALLEL at a time (default:
# every core), and checks each against the invariants. Prints every job
# that broke one as a command line of the job runner that reproduces it;
# exits 1 when any did. SOAK_CONFIG=asan (or ppc) soaks another build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-10000}
parallel=${2:-$(nproc)}
first=${3:-1}
cfg=${SOAK_CONFIG:-native}
chunk=25
scripts/deps.sh
scripts/build.sh "$cfg" >/dev/null
soak=build/$cfg/tools/nandsoak
runner=()
[ "$cfg" = ppc ] && runner=(qemu-ppc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$(date +%s)
last=$((first + jobs - 1))
for ((s = first; s <= last; s += chunk)); do
  n=$((last - s + 1)); [ "$n" -gt "$chunk" ] && n=$chunk
  echo "$s $n"
done | xargs -P "$parallel" -L 1 sh -c \
  "${runner[*]} $soak --first \"\$0\" --jobs \"\$1\" --dir $logs/work-\$0 > $logs/\$0.log 2>&1 || true"
secs=$(( $(date +%s) - start ))
broken=$(cat "$logs"/*.log | grep -c '^seed ' || true)
cat "$logs"/*.log | grep -v '^nandsoak: ' || true
echo "soak: $jobs jobs from seed $first in ${secs} s on $parallel at a time ($cfg): $broken broke an invariant"
[ "$broken" -eq 0 ]
