#!/usr/bin/env bash
# Builds and tests the project as a new machine would: makes a minimal Debian
# root of this machine's release with debootstrap, copies a clean clone of the
# current commit into it (no build/, no dist/, nothing uncommitted) and runs
# tools/install-deps.sh, ./build.sh and ./test.sh inside it through chroot.
# Prints how long each phase took. Run by hand, as root; slow (see
# docs/testing.md).
#
#   tools/fresh-machine.sh [--scratch] [--jobs N] [--mirror URL] [--keep] [DIR]
#
#   DIR          the working folder (default build/fresh-root): DIR/root is the
#                Debian root, DIR/cache keeps debootstrap's tarball and the
#                packages apt downloaded, so that a second run is quicker
#   --scratch    forget the cache: download everything again
#   --jobs N     run the build and the tests on N processors (default 8; the
#                scripts inside see N as nproc)
#   --mirror URL the Debian mirror (default: the one in this machine's
#                apt sources)
#   --keep       leave DIR/root in place after the run (it is removed at the
#                start of the next run in any case)
#
# Nothing outside DIR changes on this machine: the root gets its own /proc,
# /sys, /dev/pts and /dev/shm, /dev is bound in, all in a mount namespace of
# the run's own, and every mount is undone on exit, whatever the outcome;
# processes still running inside the root at the end are stopped.
set -uo pipefail

# The run's mounts live in a mount namespace of its own: this machine never
# sees them, and they go with the last process of the run even if the trap
# below never runs.
if [ -z "${FRESH_MACHINE_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private env FRESH_MACHINE_NAMESPACE=1 "$0" "$@"
fi

here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build/fresh-root"
scratch=0
keep=0
jobs=8
mirror=""
usage() { sed -n '9,21p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
    --scratch) scratch=1 ;;
    --keep) keep=1 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift ;;
    --mirror) [ $# -ge 2 ] || usage; mirror=$2; shift ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1"; usage ;;
    *) dir=$1 ;;
    esac
    shift
done
case $jobs in '' | *[!0-9]* | 0) echo "--jobs needs a whole number of processors, not '$jobs'"; exit 2 ;; esac

die() { echo "fresh-machine: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || die "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || die "debootstrap is missing: tools/install-deps.sh installs it"

. /etc/os-release
suite=${VERSION_CODENAME:-}
[ "${ID:-}" = debian ] && [ -n "$suite" ] || die "this machine is not Debian (/etc/os-release): no release to copy"
arch=$(dpkg --print-architecture)
if [ -z "$mirror" ]; then
    # The first URI of this machine's sources that serves the release itself.
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v suite="$suite" '
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite && uri != "") { print uri; exit } }
        /^$/ { uri = "" }')
    [ -n "$mirror" ] || mirror=$(awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
fi
security=${mirror%/debian}/debian-security
[ "$security" != "$mirror/debian-security" ] || security=http://deb.debian.org/debian-security

mkdir -p "$dir" || die "cannot make $dir"
dir=$(cd "$dir" && pwd)
root="$dir/root"
cache="$dir/cache"
tarball="$cache/debootstrap-$suite-$arch.tar"
debs="$cache/apt-archives"
commit=$(git -C "$here" rev-parse HEAD) || die "$here is not a git checkout"

# --- Timing -----------------------------------------------------------------
phases=()
phase_start=0
phase=""
start_phase() { phase=$1; phase_start=$(date +%s); echo; echo "=== $1"; }
end_phase() {
    local took=$(($(date +%s) - phase_start))
    phases+=("$(printf '%-34s %4dm%02ds%s' "$phase" $((took / 60)) $((took % 60)) "${1:-}")")
    echo "=== $phase: $((took / 60))m$((took % 60))s${1:-}"
    phase=""
}
report() {
    echo
    echo "Phases (root $root, commit ${commit:0:12}, $jobs processors):"
    printf '  %s\n' "${phases[@]}"
}

# --- Mounts and clean-up ----------------------------------------------------
# Everything mounted under the root, deepest first.
mounts_under_root() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r; }

stop_root_processes() {
    local pid link round
    for round in TERM TERM KILL; do
        local found=()
        for link in /proc/[0-9]*/root; do
            pid=${link#/proc/}
            pid=${pid%/root}
            [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && found+=("$pid")
        done
        [ ${#found[@]} -eq 0 ] && return 0
        echo "stopping ${#found[@]} process(es) left inside the root: ${found[*]}"
        kill -"$round" "${found[@]}" 2>/dev/null
        sleep 2
    done
}

unmount_all() {
    local m
    for m in $(mounts_under_root); do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || echo "could not unmount $m" >&2
    done
}

remove_root() {
    [ -e "$root" ] || return 0
    if [ -n "$(mounts_under_root)" ]; then
        die "something is still mounted under $root (findmnt -R $root): not removing it"
    fi
    rm -rf --one-file-system "$root"
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [ -n "$phase" ] && end_phase " (not finished)"
    stop_root_processes
    unmount_all
    if [ -n "$(mounts_under_root)" ]; then
        echo "fresh-machine: mounts left under $root:" >&2
        mounts_under_root >&2
        status=1
    elif [ "$keep" -eq 0 ] && [ -e "$root" ]; then
        rm -rf --one-file-system "$root"
    fi
    [ ${#phases[@]} -gt 0 ] && report
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_root() {
    mkdir -p "$root/proc" "$root/sys" "$root/dev" "$debs" "$root/var/cache/apt/archives"
    mount -t proc proc "$root/proc" || die "cannot mount /proc in the root"
    mount -t sysfs -o ro sysfs "$root/sys" || die "cannot mount /sys in the root"
    mount --bind /dev "$root/dev" || die "cannot bind /dev into the root"
    # The root's own pseudo-terminals and shared memory (Wine needs /dev/shm),
    # so that nothing it does lands in this machine's.
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts" || die "cannot mount /dev/pts in the root"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" || die "cannot mount /dev/shm in the root"
    # The packages apt downloads are kept between runs.
    mount --bind "$debs" "$root/var/cache/apt/archives" || die "cannot bind the package cache into the root"
}

in_root() {
    # A login's environment, as on a new machine: nothing of this shell's.
    # Run in the background and waited for, so that a signal to this script
    # reaches the trap at once.
    taskset -c "$cpus" chroot "$root" /usr/bin/env -i \
        HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${FUZZ_SECONDS:+FUZZ_SECONDS=$FUZZ_SECONDS} \
        /bin/bash -c "$1" </dev/null &
    wait $!
}

# The first N processors this process may use, for taskset.
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | awk -v n="$jobs" '
    { split($0, r, "-"); lo = r[1]; hi = (2 in r) ? r[2] : r[1]
      for (c = lo; c <= hi && count < n; c++) { list = list (count ? "," : "") c; count++ } }
    END { print list }')

# --- The root ---------------------------------------------------------------
echo "Debian $suite ($arch) from $mirror; commit $commit"
[ -z "$(git -C "$here" status --porcelain --untracked-files=no)" ] ||
    echo "note: uncommitted changes in $here are not part of the run"

# A root left by a run that was stopped: unmount what it left, then remove it.
if [ -e "$root" ]; then
    start_phase "remove the last run's root"
    stop_root_processes
    unmount_all
    remove_root
    end_phase
fi

if [ "$scratch" -eq 1 ]; then
    rm -rf "$cache"
fi
mkdir -p "$cache" "$debs"

if [ ! -s "$tarball" ]; then
    start_phase "download the base system"
    rm -f "$tarball.part"
    debootstrap --arch="$arch" --variant=minbase --make-tarball="$tarball.part" "$suite" "$dir/tarball-work" "$mirror" ||
        die "debootstrap could not download $suite from $mirror"
    mv "$tarball.part" "$tarball"
    rm -rf "$dir/tarball-work"
    end_phase
fi

start_phase "install the base system"
debootstrap --arch="$arch" --variant=minbase --unpack-tarball="$tarball" "$suite" "$root" "$mirror" ||
    die "debootstrap could not install the base system (see $root/debootstrap/debootstrap.log)"
# What a Debian installation has beyond debootstrap: the release's updates and
# security sources and a hosts file. From this machine, as a new one on the
# same network would have them: its name server, so that apt reaches the
# mirror, and the certificate authorities it trusts beyond Debian's own
# (/usr/local/share/ca-certificates; ca-certificates adds them when the
# dependencies bring it in), for where the network inspects TLS, as npm's
# registry may be reached here.
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
if [ -d /usr/local/share/ca-certificates ]; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -rL /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
# Services never start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The root is thrown away after the run: dpkg need not wait for the disk
# after every file it unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
end_phase

# --- The project ------------------------------------------------------------
start_phase "clone the project"
project=/root/project
git clone --quiet --no-local --no-checkout "$here" "$root$project" || die "git clone of $here failed"
git -C "$root$project" checkout --quiet --detach "$commit" || die "checking out $commit failed"
rm -rf "$root$project/.git"/hooks
end_phase

mount_root

start_phase "tools/install-deps.sh"
in_root "cd $project && tools/install-deps.sh"
status=$?
end_phase
[ "$status" -eq 0 ] || die "tools/install-deps.sh failed inside the root (status $status)"

start_phase "./build.sh"
in_root "cd $project && ./build.sh"
status=$?
end_phase
[ "$status" -eq 0 ] || die "./build.sh failed inside the root (status $status)"

start_phase "./test.sh"
in_root "cd $project && ./test.sh"
status=$?
end_phase
[ "$status" -eq 0 ] || die "./test.sh failed inside the root (status $status); --keep leaves the root for a look"

echo
echo "fresh-machine: commit ${commit:0:12} builds and passes every test on a new $suite root"
