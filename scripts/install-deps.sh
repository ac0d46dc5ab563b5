#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

#   scripts/install-deps.sh        what the build and the tests need
#   scripts/install-deps.sh fuzz   also clang and its sanitizer runtimes
#   scripts/install-deps.sh demo   also the photograph the demo renders
#   scripts/install-deps.sh bigendian
#                                  also the s390x cross compiler and qemu-user, and
#                                  builds GoogleTest for s390x into $S390X_PREFIX
# liblcms2-dev: the benchmarks (built by default) time the colour conversion
# beside littleCMS 2 doing the same 17-node table lookup, as the reference
# its speed targets are stated against; the libraries do not use it.
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libcli11-dev libpng-dev libjpeg62-turbo-dev libtiff-dev
          libcups2-dev libnetpbm-dev zlib1g-dev liblcms2-dev)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi
if [ "${1:-}" = demo ]; then
  packages+=(python-matplotlib-data)
fi
if [ "${1:-}" = bigendian ]; then
  packages+=(g++-s390x-linux-gnu qemu-user googletest)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The cross build's own libraries: GoogleTest compiled from Debian's sources,
# and the host's header-only JSON and command-line libraries copied beside it
# so that the cross build never searches the host's /usr/include.
install_s390x_libraries() {
  local prefix=${S390X_PREFIX:-/usr/local/s390x-linux-gnu}
  if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] &&
     [ -d "$prefix/include/nlohmann" ] && [ -d "$prefix/include/CLI" ]; then
    return 0
  fi
  echo "Building GoogleTest for s390x into $prefix"
  local work
  work=$(mktemp -d)
  if ! { cmake -S /usr/src/googletest -B "$work" -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_C_COMPILER=s390x-linux-gnu-gcc -DCMAKE_CXX_COMPILER=s390x-linux-gnu-g++ \
           -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=s390x \
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib &&
         cmake --build "$work" -j "$(nproc)" &&
         $SUDO cmake --install "$work"; } > "$work.log" 2>&1; then
    cat "$work.log" >&2
    exit 1
  fi
  rm -rf "$work" "$work.log"
  $SUDO mkdir -p "$prefix/include" "$prefix/share/cmake"
  $SUDO cp -r /usr/include/nlohmann /usr/include/CLI "$prefix/include/"
  $SUDO cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/share/cmake/"
}
if [ "${1:-}" = bigendian ]; then
  install_s390x_libraries
fi
