#!/usr/bin/env bash
# scripts/soak.sh [JOBS [PARALLEL [FIRST]]]: the soak on demand. Draws JOBS
# random jobs (default 10000) from consecutive seeds starting at FIRST
# (default 1) over every registered scheme, PARALLEL at a time (default:
# every core), and checks each against the invariants. Prints every job
# that broke one as a command line of the job runner that reproduces it;
# exits 1 when any did, or when a chunk of jobs ended abnormally (nandsoak
# itself died or ran fewer jobs than asked). SOAK_CONFIG=asan (or ppc)
# soaks another build.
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
# Each chunk leaves its log and its exit status; nandsoak closes a chunk
# that ran to its end with "nandsoak: N jobs from seed S, B broke an
# invariant".
for ((s = first; s <= last; s += chunk)); do
  n=$((last - s + 1)); [ "$n" -gt "$chunk" ] && n=$chunk
  echo "$s $n"
done | xargs -P "$parallel" -L 1 sh -c \
  "${runner[*]} $soak --first \"\$0\" --jobs \"\$1\" --dir $logs/work-\$0 > $logs/\$0.log 2>&1; echo \$? \$1 > $logs/\$0.rc" || true
secs=$(( $(date +%s) - start ))
ran=0
abnormal=()
for ((s = first; s <= last; s += chunk)); do
  read -r rc asked < "$logs/$s.rc" 2>/dev/null || { rc=none; asked=0; }
  done_=$(sed -n 's/^nandsoak: \([0-9]*\) jobs from seed .*/\1/p' "$logs/$s.log" 2>/dev/null | tail -1)
  ran=$((ran + ${done_:-0}))
  if [ "$rc" != 0 ] && [ "$rc" != 1 ] || [ "${done_:-0}" != "$asked" ]; then
    abnormal+=("seed $s: exit $rc, ${done_:-0} of $asked jobs ran")
  fi
done
broken=$(cat "$logs"/*.log | grep -c '^seed ' || true)
cat "$logs"/*.log | grep -v '^nandsoak: ' || true
for a in "${abnormal[@]}"; do echo "soak: the chunk from $a" >&2; done
echo "soak: $ran of $jobs jobs from seed $first ran in ${secs} s on $parallel at a time ($cfg): $broken broke an invariant"
[ "$broken" -eq 0 ] && [ ${#abnormal[@]} -eq 0 ] && [ "$ran" -eq "$jobs" ]
