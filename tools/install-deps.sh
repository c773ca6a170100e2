#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, the ones listed
# in tools/packages.txt, with one `apt-get install`. Run as root (or with sudo
# available). What is already installed stays as it is; when nothing is
# missing, apt-get is not run at all, so a build that needs nothing does not
# wait for (or fail on) another package manager.
#
#   tools/install-deps.sh [--packages FILE]   (default: tools/packages.txt)
set -euo pipefail

list=""
if [ "${1:-}" = "--packages" ] && [ $# -eq 2 ]; then
    list=$(realpath -m "$2") # named from where the script was called
elif [ $# -gt 0 ]; then
    echo "usage: tools/install-deps.sh [--packages FILE]" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
list=${list:-tools/packages.txt}

packages=()
while read -r line; do
    line=${line%%#*}
    line=${line//[[:space:]]/}
    if [ -n "$line" ]; then
        packages+=("$line")
    fi
done <"$list"

# npm is installed only where no npm command exists: some builds of Node.js
# bring their own npm, and Debian's package would clash with it.
if command -v npm >/dev/null; then
    listed=("${packages[@]}")
    packages=()
    for package in "${listed[@]}"; do
        [ "$package" = npm ] || packages+=("$package")
    done
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: every package of $list is installed (${#packages[@]})"
    exit 0
fi
echo "install-deps: installing ${missing[*]}"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# A package of another architecture (wine32:i386) needs that architecture
# known to dpkg before the package lists are brought up to date.
for package in "${packages[@]}"; do
    case $package in
    *:i386)
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            "${as_root[@]}" dpkg --add-architecture i386
        fi
        break
        ;;
    esac
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>>"$log"; }
if apt_get update -qq && apt_get install -y -qq --no-upgrade "${missing[@]}"; then
    cat "$log" >&2
    exit 0
fi
cat "$log" >&2
if grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' -e 'Unable to lock' "$log"; then
    echo "install-deps: the dpkg lock is held: another package manager (apt, dpkg, unattended upgrades) is running; run again when it has finished" >&2
    exit 1
fi
unknown=()
for package in "${missing[@]}"; do
    apt-cache show "$package" >/dev/null 2>&1 || unknown+=("$package")
done
if [ ${#unknown[@]} -gt 0 ]; then
    echo "install-deps: this release's package lists do not have: ${unknown[*]}" >&2
fi
echo "install-deps: apt-get could not install: ${missing[*]}" >&2
exit 1
