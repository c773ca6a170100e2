#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping what is
# already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libcairo2-dev libpixman-1-dev libpng-dev libimagequant-dev fonts-dejavu-core
    libgtest-dev googletest libbenchmark-dev
    nlohmann-json3-dev libstb-dev libcpp-httplib-dev libcli11-dev
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    wine wine32:i386
    clang libclang-rt-14-dev
    chromium
)
# The live preview's browser tests (tests/browser/run.sh) need npm; the
# machine's own Node.js may bring it, else Debian's.
if ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    need_update=1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
elif [ "${need_update:-0}" -eq 1 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
fi
