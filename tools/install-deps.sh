#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (tools/packages.txt),
# skipping what is already there. Run as root (or with sudo available).
set -euo pipefail

# The one list of packages, shared with tools/check-deps.sh.
mapfile -t listed < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$(dirname "$0")/packages.txt")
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
