#!/usr/bin/env bash
# Builds the codecs that Debian's framework links from the system (FLAC, Ogg, Vorbis, PNG and JPEG)
# as static libraries for 64-bit Windows, from Debian's own source packages, with the toolchain
# that builds the project (cmake/toolchains/x86_64-w64-mingw32.cmake). They are installed with
# their pkg-config files into build-windows/codecs/prefix, where that toolchain looks; zlib is
# Debian's MinGW build (libz-mingw-w64-dev). apt-get source fetches each source package and checks
# it against the signed Sources index, and dpkg-source checks its signature with Debian's keyring
# as it unpacks it. The versions are the ones apt offers; when they and this script are what the
# prefix was built from, nothing is rebuilt.
# scripts/setup.sh --windows installs what this needs and runs it.
# Usage: scripts/build-windows-codecs.sh
# Environment: TARNWELL_JOBS (default: the number of cores) compiles that many files at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

codecs="$root/build-windows/codecs"
sources="$codecs/src"
work="$codecs/build"
prefix="$codecs/prefix"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
# Ogg first: Vorbis and FLAC find it in the prefix.
source_packages=(libogg libvorbis flac libpng1.6 libjpeg-turbo)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# Debian's source index beside its binary one: a deb-src entry for each bookworm entry that
# apt reads, on the same mirror and with the same key.
source_index_configured() {
    # shellcheck disable=SC2016  # apt's own field syntax, not the shell's
    [[ -n "$(apt-get indextargets --format '$(IDENTIFIER)' 'Identifier: Sources')" ]]
}

add_source_entries() {
    local list=/etc/apt/sources.list.d/tarnwell-deb-src
    local deb822 one_line
    deb822="$(awk 'BEGIN { RS = "" }
        {
            binary = 0; bookworm = 0; disabled = 0
            n = split($0, lines, "\n")
            for (i = 1; i <= n; i++) {
                if (lines[i] ~ /^Types:/ && lines[i] ~ /[[:space:]]deb([[:space:]]|$)/) binary = 1
                if (lines[i] ~ /^Suites:/ && lines[i] ~ /[[:space:]]bookworm(-updates|-security)?([[:space:]]|$)/) bookworm = 1
                if (lines[i] ~ /^Enabled:[[:space:]]*no/) disabled = 1
            }
            if (!binary || !bookworm || disabled) next
            for (i = 1; i <= n; i++)
                if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
            for (i = 1; i <= n; i++) printf "%s\n", lines[i]
            printf "\n"
        }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
    one_line="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
        | grep -E '^deb[[:space:]].*[[:space:]]bookworm(-updates|-security)?[[:space:]]' \
        | sed 's/^deb/deb-src/' || true)"
    if [[ -z "$deb822" && -z "$one_line" ]]; then
        echo "No bookworm entry in apt's sources to add a deb-src entry beside" >&2
        exit 1
    fi
    echo "Adding Debian's source packages to apt's sources"
    if [[ -n "$deb822" ]]; then
        printf '%s\n' "$deb822" | "${sudo_cmd[@]}" tee "$list.sources" > /dev/null
    fi
    if [[ -n "$one_line" ]]; then
        printf '%s\n' "$one_line" | "${sudo_cmd[@]}" tee "$list.list" > /dev/null
    fi
}

# The versions of a source package that apt offers, newest first.
source_versions() {
    local versions=() version i
    mapfile -t versions < <(apt-cache madison "$1" | awk -F' [|] ' '$3 ~ / Sources$/ { print $2 }')
    for ((i = 1; i < ${#versions[@]}; i++)); do
        version="${versions[i]}"
        while ((i > 0)) && dpkg --compare-versions "${versions[i - 1]}" lt "$version"; do
            versions[i]="${versions[i - 1]}"
            ((i--))
        done
        versions[i]="$version"
    done
    printf '%s\n' "${versions[@]}"
}

if ! source_index_configured; then
    add_source_entries
    "${sudo_cmd[@]}" apt-get update -qq
fi
if [[ -z "$(source_versions flac)" ]]; then
    "${sudo_cmd[@]}" apt-get update -qq
fi

# What the prefix is built from: the versions apt offers, this script and the toolchain.
wanted="$(for package in "${source_packages[@]}"; do echo "$package $(source_versions "$package" | xargs)"; done
          cd "$root" && sha256sum scripts/build-windows-codecs.sh cmake/toolchains/x86_64-w64-mingw32.cmake)"
if [[ -f "$prefix/built-from" && "$(cat "$prefix/built-from")" == "$wanted" ]]; then
    echo "The Windows codecs in $prefix are up to date"
    exit 0
fi

started=$SECONDS
rm -rf "$work" "$prefix"
mkdir -p "$sources" "$work" "$prefix"

# Fetches and unpacks a source package afresh, the newest version that the mirror serves (a
# security update can reach the index before the mirror has its files); prints the folder it
# unpacked into. apt passes --no-check to dpkg-source unless told otherwise: here dpkg-source must
# find a good signature too.
fetch() {
    local package="$1" version upstream newest=""
    while read -r version; do
        [[ -n "$newest" ]] || newest="$version"
        upstream="${version#*:}"
        upstream="${upstream%-*}"
        rm -rf "${sources:?}/$package-$upstream"
        if (cd "$sources" && apt-get source -qq -o DPkg::Source-Options="--require-valid-signature -x" \
                "$package=$version" > /dev/null); then
            if [[ "$version" != "$newest" ]]; then
                echo "warning: the mirror does not serve $package $newest; building $version" >&2
            fi
            echo "$package $version" >> "$prefix/versions"
            echo "$sources/$package-$upstream"
            return
        fi
    done < <(source_versions "$package")
    echo "apt-get source $package failed for every version apt offers" >&2
    exit 1
}

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Runs a command with its output in a log, shown only when the command fails.
logged() {
    local log="$1"
    shift
    "$@" > "$log" 2>&1 || { tail -n 30 "$log" >&2; echo "failed: $* (log: $log)" >&2; exit 1; }
}

# Fetches, builds and installs one source package; leaves its folder in $folder.
build() {
    local package="$1"
    shift
    echo "Building $package for Windows"
    folder="$(fetch "$package")"
    logged "$work/$package.configure.log" cmake -S "$folder" -B "$work/$package" -Wno-dev --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF \
        "${launcher[@]}" "$@"
    logged "$work/$package.build.log" cmake --build "$work/$package" --parallel "${TARNWELL_JOBS:-$(nproc)}"
    logged "$work/$package.install.log" cmake --install "$work/$package"
}

# Replaces the one line that matches in a file of the prefix, failing when it is not there.
replace_line() {
    local file="$1" pattern="$2" replacement="$3"
    grep -q "$pattern" "$file" || { echo "$file no longer has a line matching $pattern" >&2; exit 1; }
    sed -i "s|$pattern|$replacement|" "$file"
}

build libogg -DINSTALL_DOCS=OFF
build libvorbis
# FLAC's build turns the stack protector on for MinGW, which then needs libssp at every link.
build flac -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF
# FLAC's headers import its functions from a DLL unless told that the library is static.
replace_line "$prefix/lib/pkgconfig/flac.pc" '^Cflags: \(.*\)$' 'Cflags: \1 -DFLAC__NO_DLL'
build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
# nasm stamps each object with the time unless asked not to.
build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DCMAKE_ASM_NASM_FLAGS=--reproducible
# The framework defines JPEG_INTERNALS, for which jpeglib.h includes jpegint.h: Debian installs
# it, libjpeg-turbo's own install does not.
cp "$folder/jpegint.h" "$prefix/include/"
# The framework includes jpeglib.h inside a namespace of its own, after windows.h. The Windows
# jconfig.h then leaves out its `boolean`, as rpcndr.h already declared one, but only in the
# global namespace, where the framework does not look for it. In C++ declaring the same typedef
# again is allowed, so there it is always declared.
replace_line "$prefix/include/jconfig.h" '^#ifndef __RPCNDR_H__ .*$' \
    '#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus) /* C++ may repeat a typedef */'

echo "$wanted" > "$prefix/built-from"
echo "Built the Windows codecs into $prefix in $((SECONDS - started)) s"
