# Cross build for s390x, a big-endian host: Debian's cross compiler, the
# binaries run under qemu-user (ctest, test discovery and the build steps
# that run the tools). GoogleTest and copies of the header-only libraries
# live in INK_S390X_PREFIX, put there by scripts/install-deps.sh bigendian.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(INK_S390X_SYSROOT /usr/s390x-linux-gnu)
if(NOT DEFINED INK_S390X_PREFIX)
  set(INK_S390X_PREFIX /usr/local/s390x-linux-gnu)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${INK_S390X_SYSROOT})

set(CMAKE_FIND_ROOT_PATH ${INK_S390X_SYSROOT} ${INK_S390X_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
