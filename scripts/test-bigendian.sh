#!/usr/bin/env bash
# Cross-builds the libraries, tools and tests for s390x (big-endian), runs
# the suite under qemu-user, and compares the default database the s390x
# tool builds with the host build's, byte for byte. The default database
# test pins the hashes of the database and of every print mode's and
# preset's output, so the s390x run checks those against the host's too.
#   scripts/test-bigendian.sh [host build dir] [cross build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
host_build=${1:-build}
cross_build=${2:-build-s390x}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$cross_build" -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=Release -DINK_BENCH=OFF -DINK_RENDER=OFF
cmake --build "$cross_build" -j "$jobs"
ctest --test-dir "$cross_build" --output-on-failure -j "$jobs"

if [ -f "$host_build/data/default.db" ]; then
  cmp "$host_build/data/default.db" "$cross_build/data/default.db"
  echo "The default database is the same on s390x as on this host."
else
  echo "No host build in $host_build: the databases were not compared." >&2
  exit 1
fi
