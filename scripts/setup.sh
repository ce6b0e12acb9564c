#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test TolvaWriter.
# Idempotent: a second run finds everything in place and only checks it.
set -eu

# clang, lld and llvm: the Visual Studio format import library (llvm-dlltool) and the
# host that links against it the way Visual Studio's toolchain does (clang, lld-link).
# g++ and libgtest-dev: the portable core and its unit tests, built natively; pkg-config:
# the Linux library's host built in its tests as a host developer builds it.
PACKAGES="wine wine32:i386 g++-mingw-w64-i686-posix mingw-w64-i686-dev \
binutils-mingw-w64-i686 xvfb xauth x11-apps cmake make googletest g++ libgtest-dev \
dosfstools fdisk file imagemagick clang lld llvm nlohmann-json3-dev pkg-config \
qemu-system-x86 busybox-static kmod cpio sg3-utils xz-utils zstd"

missing() {
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}

if [ -z "$(missing)" ]; then
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2046
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $(missing) >/dev/null
