#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (the list below);
# what is already there stays as it is. Run as root (or with sudo available).
set -euo pipefail

# The one list of the Debian packages the build and the tests use, also read
# by tools/check-deps.sh (through --list). A name may give the architecture
# (wine32:i386); one ending in ? is installed only where its command is
# missing (npm comes with some builds of Node.js, and Debian's would clash).
listed=(
    cmake
    ninja-build
    g++
    libc6-dev
    pkg-config
    libcairo2-dev
    libpixman-1-dev
    libpng-dev
    libimagequant-dev
    fonts-dejavu-core
    fonts-dejavu-extra
    fontconfig
    nlohmann-json3-dev
    libstb-dev
    libcpp-httplib-dev
    libcli11-dev
    libcsv-dev
    libtomlplusplus-dev
    libgtest-dev
    googletest
    libbenchmark-dev
    g++-mingw-w64-i686
    binutils-mingw-w64-i686
    wine
    wine32:i386
    clang
    llvm-14
    libclang-rt-14-dev
    chromium
    nodejs
    npm?
    ffmpeg
    debootstrap
)
if [ "${1:-}" = "--list" ]; then
    printf '%s\n' "${listed[@]}"
    exit 0
fi
packages=()
for package in "${listed[@]}"; do
    case $package in
    *\?) command -v "${package%\?}" >/dev/null || packages+=("${package%\?}") ;;
    *) packages+=("$package") ;;
    esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    need_update=1
fi

# apt-get is given the whole list every time (it passes over what is
# installed already); the package lists are brought up to date first only
# when something is missing.
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -gt 0 ] || [ "${need_update:-0}" -eq 1 ]; then
    [ "${#missing[@]}" -gt 0 ] && echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-upgrade "${packages[@]}" >/dev/null
