#!/usr/bin/env bash
# scripts/build.sh CONFIG: configures and builds one configuration into
# build/CONFIG, warnings as errors:
#   native       x86-64, RelWithDebInfo
#   asan         x86-64, -O1 -g with AddressSanitizer and UndefinedBehaviorSanitizer
#                (optimised as the sanitizers' makers advise: every check stays,
#                and the tests run four times as fast as unoptimised)
#   ppc          32-bit big-endian PowerPC, RelWithDebInfo (tests run under qemu-ppc)
#   release      x86-64, Release
#   ppc-release  32-bit big-endian PowerPC, Release
set -euo pipefail
cd "$(dirname "$0")/.."
cfg=${1:-native}
ppc=-DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
args=(-G Ninja -S . -B "build/$cfg" -DNANDGANG_WERROR=ON)
case "$cfg" in
  native)      args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)        args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
                      -DNANDGANG_SANITIZE=ON -DNANDGANG_BENCH=OFF) ;;
  ppc)         args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$ppc") ;;
  release)     args+=(-DCMAKE_BUILD_TYPE=Release) ;;
  ppc-release) args+=(-DCMAKE_BUILD_TYPE=Release "$ppc") ;;
  *) echo "unknown configuration: $cfg (native, asan, ppc, release, ppc-release)" >&2; exit 2 ;;
esac
# Configured every time, so that a build directory made before an option
# changed gets it too.
cmake "${args[@]}" >/dev/null
cmake --build "build/$cfg" -j "$(nproc)"
