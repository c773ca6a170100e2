#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need: the one
# `apt-get install` at the bottom names every one of them. Run as root (or
# with sudo available); what is already there stays as it is.
#
#   tools/install-deps.sh          installs them
#   tools/install-deps.sh --list   prints the list, a package a line (read by
#                                  tools/check-deps.sh)
#
# A name may give the architecture (wine32:i386); one ending in ? is
# installed only where its command is missing (npm comes with some builds of
# Node.js, and Debian's would clash).
set -euo pipefail

mode=${1:-install}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# The system's apt-get, as root.
system_apt_get() {
    if [ ${#sudo_cmd[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "$@"
    else
        DEBIAN_FRONTEND=noninteractive command apt-get "$@"
    fi
}

# `apt-get install [OPTIONS] PACKAGE...` as this script says it below: with
# --list it prints the packages; else it brings the package lists up to date
# when one is missing (adding i386 for wine32 first), and hands apt-get the
# whole list (it passes over what is installed). Where apt-get refuses the
# whole list (a package this release does not have), each package is asked
# for on its own, and the ones that could not be installed are named.
apt-get() {
    local listed=() options=() word
    for word in "${@:2}"; do
        case $word in
        -*) options+=("$word") ;;
        *) listed+=("$word") ;;
        esac
    done
    if [ "$mode" = --list ]; then
        printf '%s\n' "${listed[@]}"
        return
    fi
    local packages=() missing=() package
    for package in "${listed[@]}"; do
        case $package in
        *\?) command -v "${package%\?}" >/dev/null || packages+=("${package%\?}") ;;
        *) packages+=("$package") ;;
        esac
    done
    local need_update=0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
        need_update=1
    fi
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
        [ ${#missing[@]} -gt 0 ] && echo "Installing: ${missing[*]}"
        system_apt_get update -qq
    fi
    if system_apt_get install -qq "${options[@]}" "${packages[@]}" >/dev/null; then
        return
    fi
    local failed=()
    for package in "${packages[@]}"; do
        system_apt_get install -qq "${options[@]}" "$package" >/dev/null || failed+=("$package")
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "install-deps: apt-get could not install: ${failed[*]}" >&2
        return 1
    fi
}

apt-get install -y --no-upgrade \
    cmake \
    ninja-build \
    g++ \
    libc6-dev \
    pkg-config \
    libcairo2-dev \
    libpixman-1-dev \
    libpng-dev \
    libimagequant-dev \
    fonts-dejavu-core \
    fonts-dejavu-extra \
    fontconfig \
    nlohmann-json3-dev \
    libstb-dev \
    libcpp-httplib-dev \
    libcli11-dev \
    libcsv-dev \
    libtomlplusplus-dev \
    libgtest-dev \
    googletest \
    libbenchmark-dev \
    g++-mingw-w64-i686 \
    binutils-mingw-w64-i686 \
    wine \
    wine32:i386 \
    clang \
    llvm-14 \
    libclang-rt-14-dev \
    chromium \
    nodejs \
    'npm?' \
    ffmpeg \
    curl \
    debootstrap
