#!/usr/bin/env bash
# Cross-builds the libraries, tools and tests for s390x (big-endian) and runs
# the suite under qemu-user. The default database is built with the host
# build's inkdb (its table searches would take many minutes emulated); the
# s390x inkdb builds the generator sampler, a small description that runs
# every halftone generator, to the host's pinned bytes instead. The default
# database test pins the hashes of what every print mode and preset prints,
# so the s390x run checks the libraries' output against the host's.
#   scripts/test-bigendian.sh [host build dir] [cross build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
host_build=${1:-build}
cross_build=${2:-build-s390x}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ ! -x "$host_build/bin/inkdb" ]; then
  echo "No host build in $host_build: build it first (make build)." >&2
  exit 1
fi
cmake -S . -B "$cross_build" -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=Release -DINK_BENCH=OFF -DINK_RENDER=OFF \
  -DINK_HOST_INKDB="$(cd "$host_build" && pwd)/bin/inkdb"
cmake --build "$cross_build" -j "$jobs"
ctest --test-dir "$cross_build" --output-on-failure -j "$jobs"

echo "The suite, the generator sampler and the pinned outputs agree on s390x."
