#!/usr/bin/env bash
# scripts/soak-digests.sh [JOBS [FIRST]]: runs the same soak jobs on the
# native and the PowerPC build (both built already) and compares a digest
# of each job's report and flash; exits 1 on the first difference.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-24}
first=${2:-1000}
parallel=$(nproc)
digests() {  # digests CONFIG: one line per job, "seed digest", in seed order
  local runner=()
  [ "$1" = ppc ] && runner=(qemu-ppc)
  seq "$first" $((first + jobs - 1)) | xargs -P "$parallel" -I{} \
    "${runner[@]}" "build/$1/tools/nandsoak" --digest --first {} --jobs 1 | sort -n
}
a=$(digests native)
b=$(digests ppc)
if [ "$a" != "$b" ]; then
  echo "native and PowerPC builds differ:" >&2
  diff <(echo "$a") <(echo "$b") >&2 || true
  exit 1
fi
echo "native and PowerPC agree on $jobs jobs from seed $first"
