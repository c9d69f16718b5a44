#!/usr/bin/env bash
# scripts/build.sh CONFIG: configures and builds one configuration into
# build/CONFIG (native, asan or ppc).
set -euo pipefail
cd "$(dirname "$0")/.."
cfg=${1:-native}
args=(-G Ninja -S . -B "build/$cfg")
case "$cfg" in
  native) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)   args+=(-DCMAKE_BUILD_TYPE=Debug -DNANDGANG_SANITIZE=ON -DNANDGANG_BENCH=OFF) ;;
  ppc)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake) ;;
  *) echo "unknown configuration: $cfg (native, asan, ppc)" >&2; exit 2 ;;
esac
[ -f "build/$cfg/build.ninja" ] || cmake "${args[@]}" >/dev/null
cmake --build "build/$cfg" -j "$(nproc)"
