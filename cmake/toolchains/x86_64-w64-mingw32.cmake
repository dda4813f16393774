# Cross build for 64-bit Windows on a Debian x86-64 machine with MinGW-w64 (scripts/build-windows.sh
# sets it up): Debian's MinGW compilers with POSIX threads, against Debian's JUCE 7.0.5 (JUCE 8
# dropped MinGW), the codecs that framework links built for Windows by
# scripts/build-windows-codecs.sh, and Wine to run what the build and the tests execute.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The codecs' prefix: build-windows/codecs/prefix in this source tree, or the folder that
# TARNWELL_WINDOWS_CODECS names. Read here rather than from the build folder, so that CMake's
# own test projects see the same folder.
if(DEFINED ENV{TARNWELL_WINDOWS_CODECS})
    set(TARNWELL_WINDOWS_CODECS "$ENV{TARNWELL_WINDOWS_CODECS}")
else()
    get_filename_component(TARNWELL_WINDOWS_CODECS "${CMAKE_CURRENT_LIST_DIR}/../../build-windows/codecs/prefix" ABSOLUTE)
endif()

# Programs come from the build machine; libraries and headers from MinGW's folder and the
# codecs' prefix. Debian's framework package is found by JUCE_DIR in the build machine's folders
# and is architecture-independent besides its helper (juceaide), which runs on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TARNWELL_WINDOWS_CODECS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(ENV{PKG_CONFIG_LIBDIR} "${TARNWELL_WINDOWS_CODECS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Windows guarantees 16-byte stack alignment, and GCC cannot realign the stack to 32 bytes there
# for the AVX2 passes' 256-bit values. Debian's MinGW compiler already writes unaligned moves for
# them; the assembler turns any aligned vector move left (another compiler's, or the codecs') into
# its unaligned form, which is as fast on aligned data and cannot fault. No value changes.
# scripts/check-windows-stack-alignment.sh checks the binaries.
foreach(language C CXX)
    set(CMAKE_${language}_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
endforeach()

# Everything linked statically, the compiler's run-time libraries and winpthread included, so that
# the programs and plug-ins need only the DLLs that come with Windows.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# Wine runs what the build and the tests execute, through wine-run.sh beside this file.
find_program(TARNWELL_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
