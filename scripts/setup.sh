#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is missing.
# Usage: scripts/setup.sh [--package] [--tests] [--arm64] [--windows] [--stress]
#   --tests includes what --package needs; --arm64 adds Debian's arm64 architecture and what the
#   cross build for 64-bit ARM (scripts/build-arm64.sh) needs to build, package and run there;
#   --windows adds MinGW-w64, Wine and NSIS for the Windows build (scripts/build-windows.sh), then
#   builds the codecs for it from Debian's sources (scripts/build-windows-codecs.sh);
#   --stress adds what scripts/stress.sh needs besides the tests.
set -euo pipefail

packages=(
    g++ cmake make pkg-config ccache
    juce-modules-source            # the framework (7.0.5), with its build dependencies
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libfreetype-dev libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libjack-jackd2-dev             # JACK's headers for the Standalone app (the library loads at run time)
    fonts-dejavu-core fonts-urw-base35   # the artwork's and the plots' typefaces
    libgtest-dev                   # the unit tests: configured with every build, built by test.sh
    python3                        # the documentation's checks (tests/docs), configured with them
)

package_tools=(
    dpkg-dev file                  # the Debian package: dpkg-shlibdeps, and finding what to strip
)

# The cross compilers, qemu-user to run arm64 programs here, and the arm64 copies of the
# libraries the project links (installing one upgrades the amd64 copy to the same version).
arm64_packages=(
    crossbuild-essential-arm64 qemu-user
    libstdc++6:arm64
    libflac-dev:arm64 libvorbis-dev:arm64 libogg-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64
    libfreetype-dev:arm64 libasound2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libxrandr-dev:arm64
    libxinerama-dev:arm64 libxcursor-dev:arm64
    libgtest-dev:arm64
)

# The Windows build: MinGW-w64's compilers with POSIX threads (the framework needs std::thread),
# Wine to run what the build makes, NSIS for an installer, and for the codecs, which Debian's
# framework links from the system: MinGW's zlib, nasm for libjpeg-turbo's SIMD code, and Debian's
# keyring, with which dpkg-source checks the signature of each source package it unpacks.
windows_packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    wine wine64
    nsis
    libz-mingw-w64-dev nasm dpkg-dev debian-keyring
    googletest                     # GoogleTest's sources: the unit tests, built for Windows with the same toolchain
)

tests=false
arm64=false
windows=false
stress=false
for option in "$@"; do
    case "$option" in
        --package) packages+=("${package_tools[@]}") ;;
        --tests) tests=true ;;
        --arm64) arm64=true ;;
        --windows) windows=true ;;
        --stress) stress=true ;;
        *) echo "usage: scripts/setup.sh [--package] [--tests] [--arm64] [--windows] [--stress]" >&2; exit 2 ;;
    esac
done

if $tests; then
    packages+=(
        "${package_tools[@]}"
        lintian                    # the package's check
        clang libclang-rt-14-dev   # the state fuzzer (libFuzzer) and its sanitizers
        xvfb xauth x11-utils       # the Standalone smoke test on a virtual display
        jackd2 xdotool             # audio through the Standalone app: a JACK server, and a user at the window
        lilv-utils lv2-dev sordi   # LV2 hosts' view of the bundle, and its metadata's validation
        ladspa-sdk                 # pluginval hosts LADSPA plug-ins too (scripts/validate.sh)
        sox                        # tarnwell render - - between two sox processes (CliTests)
        jq                         # reading clap-info's report on the .clap
    )
fi

# The documentation's linter runs on Node.js with npm: Debian's, unless the machine has its own.
if $tests && ! command -v npm > /dev/null; then
    packages+=(nodejs npm)
fi

if $stress; then
    packages+=(stress-ng)          # keeps every core busy while the unit tests run
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

if $arm64; then
    packages+=("${arm64_packages[@]}")
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        echo "Adding Debian's arm64 architecture"
        "${sudo_cmd[@]}" dpkg --add-architecture arm64
    fi
fi

if $windows; then
    packages+=("${windows_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} > 0 )); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if $windows; then
    "$(dirname "$0")/build-windows-codecs.sh"
fi
