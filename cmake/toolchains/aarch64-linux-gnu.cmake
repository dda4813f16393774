# Cross build for 64-bit ARM Linux (Raspberry Pi 4 and 5, Asahi Linux, LV2 boards) on a Debian
# x86-64 machine with the arm64 architecture added (scripts/build-arm64.sh sets that up):
# Debian's cross compilers, the :arm64 development libraries in their multiarch folders, and
# qemu-user to run what the build and the tests execute.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross toolchain's own files, then the system's root, where the multiarch libraries live
# below /usr/lib/aarch64-linux-gnu. Programs come from the build machine; libraries, headers and
# CMake packages from the target's folders. Debian's framework package installs its CMake files
# in the build machine's multiarch folder and is architecture-independent besides its helper
# programs, which run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# `-L /` pairs the multiarch C library with its own loader; the cross package's copy of the
# loader with the multiarch library makes threaded programs spin forever.
find_program(TARNWELL_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNWELL_QEMU_AARCH64};-L;/")
