#!/usr/bin/env bash
# Builds the SDK the Windows program is cross-compiled against: Qt (Core, Gui, Widgets, Network
# with Schannel), libsodium and Brotli, each from Debian's own source, with mingw-w64's
# posix-thread compilers. The result goes into a folder named after what shapes it (source
# versions, compiler, Qt's configure options, the patch, the toolchain file), outside the
# checkout, and is reused while that folder exists.
#
#   scripts/windows-sdk.sh          builds what is missing, then prints the SDK's folder
#   scripts/windows-sdk.sh --path   prints the folder without building (exit 1 if not built)
#
# MONDRIVAK_WINDOWS_SDK_ROOT chooses where SDKs are kept (default: the user's cache folder),
# MONDRIVAK_SDK_JOBS how many compilers run at once (default: one per processor). A cold build
# costs about 70 processor-minutes; scripts/install-deps.sh installs what it needs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
root=${MONDRIVAK_WINDOWS_SDK_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/mondrivak-companion/windows-sdk}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
patch_file=$here/windows-sdk/qtbase-no-wintab.patch

# The newest source that the deb-src entries offer.
source_version() {
    apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' |
        sort -V | tail -n 1
}
qt_version=$(source_version qt6-base)
sodium_version=$(source_version libsodium)
brotli_version=$(source_version brotli)
if [ -z "$qt_version" ] || [ -z "$sodium_version" ] || [ -z "$brotli_version" ]; then
    echo "No Debian source of qt6-base, libsodium or brotli: run scripts/install-deps.sh" >&2
    exit 1
fi
# Qt's cross build runs the build machine's own Qt tools, which must be of the same release.
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
if [ "${host_qt%%+*}" != "${qt_version%%+*}" ]; then
    echo "Qt's source is ${qt_version%%+*}, its tools here ${host_qt%%+*}: they must match" >&2
    exit 1
fi
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)

qt_options=(
    -release -shared -nomake tests -nomake examples
    -no-dbus -no-icu -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -qt-libjpeg
    -no-opengl -schannel -no-openssl -no-zstd
    -no-feature-sql -no-feature-printsupport -no-feature-testlib
    -no-feature-concurrent -no-feature-xml -no-feature-vulkan -no-feature-androiddeployqt
)

key=$( {
    echo "$qt_version $sodium_version $brotli_version $compiler_version ${qt_options[*]}"
    cat "$patch_file" "$toolchain"
} | sha256sum | cut -c1-12)
sdk=$root/qt-${qt_version%%+*}-$key

if [ "${1:-}" = --path ]; then
    [ -f "$sdk/.complete" ] || exit 1
    echo "$sdk"
    exit 0
fi

mkdir -p "$root"
exec 9>"$root/.lock"
flock 9 # two builds at once would share one work folder
if [ -f "$sdk/.complete" ]; then
    echo "$sdk"
    exit 0
fi

work=$root/.work-$key
rm -rf "$work" "$sdk"
mkdir -p "$work" "$sdk/lib/cmake"
# Qt's generated toolchain file loads this one by its path: the SDK keeps its own copy, so that
# it outlives the checkout it was built from.
cp "$toolchain" "$sdk/lib/cmake/mingw-w64-x86_64.cmake"
toolchain=$sdk/lib/cmake/mingw-w64-x86_64.cmake
jobs=${MONDRIVAK_SDK_JOBS:-$(nproc)}
echo "Building the Windows SDK into $sdk (log: $work.log)" >&2
build() {
    cd "$work"
    apt-get source --download-only --only-source "qt6-base=$qt_version" \
        "libsodium=$sodium_version" "brotli=$brotli_version"
    dpkg-source -x qt6-base_*.dsc qt
    dpkg-source -x libsodium_*.dsc sodium
    dpkg-source -x brotli_*.dsc brotli
    patch -d qt -p1 <"$patch_file"

    mkdir qt-build
    cd qt-build
    ../qt/configure -prefix "$sdk" \
        -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -qt-host-path /usr "${qt_options[@]}" \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    cmake --build . --parallel "$jobs"
    cmake --install .

    # Debian's source of libsodium has no generated configure script.
    cd "$work/sodium"
    ./autogen.sh -s
    ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --prefix="$sdk" --disable-dependency-tracking
    make -j "$jobs"
    make install

    cd "$work"

    cmake -S brotli -B brotli-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$sdk" -DBROTLI_DISABLE_TESTS=ON
    cmake --build brotli-build --parallel "$jobs"
    cmake --install brotli-build
}
# Run apart, so that its first failure ends it.
set +e
(set -e; build) >"$work.log" 2>&1
status=$?
set -e
if [ $status -ne 0 ]; then
    echo "The Windows SDK build failed; its log: $work.log" >&2
    exit 1
fi
rm -rf "$work" "$work.log"
touch "$sdk/.complete"
echo "$sdk"
