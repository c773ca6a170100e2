#!/usr/bin/env bash
# Checks that the build and the tests use nothing a fresh machine would lack:
# every system header the compilers read (their own dependency records, from
# ninja), every shared library the built programs load, every font the art
# generator letters the dials with, and every program the build ran or the
# scripts run must belong to a Debian package listed in tools/packages.txt or
# tools/packages-tests.txt (what tools/install-deps.sh installs for the
# build and for the tests), or to one of the packages those
# depend on, or to the essential packages every Debian system has. A machine
# that happens to have a package installed by hand cannot hide it: the owner
# of each file is asked of dpkg, not whether the file is there.
#
#   tools/check-deps.sh [--packages FILE] [BUILD_DIR...]
#
# Default lists: tools/packages.txt and tools/packages-tests.txt together;
# --packages names the one list to use instead. Default folders: build/native and
# build/windows (both required), and build/asan and build/fuzz when they
# exist. On a miss it names the package and one file of it, and exits 1.
set -uo pipefail

package_lists=(tools/packages.txt tools/packages-tests.txt)
if [ "${1:-}" = "--packages" ]; then
    package_lists=("$(realpath -m "$2")") # named from where the script was called
    shift 2
fi
package_list=${package_lists[*]}
build_dirs=("$@") # named from the project's root
cd "$(dirname "$0")/.."
root=$(pwd)
if [ ${#build_dirs[@]} -eq 0 ]; then
    build_dirs=(build/native build/windows)
    for optional in build/asan build/fuzz; do
        [ -f "$optional/build.ninja" ] && build_dirs+=("$optional")
    done
fi

# Programs the build and test scripts call by name (build.sh, test.sh,
# tests/*.sh, tools/*.sh); what the build itself ran comes from ninja.
script_programs=(bash cmake ctest ninja dpkg dpkg-query apt-get apt-cache wine wineserver chromium node npm
    clang-14 clang++-14 ffmpeg sed awk grep diff realpath mktemp fc-match Xvfb dbus-run-session /usr/games/fgfs
    curl setsid taskset)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. The packages allowed: those listed, what they depend on (Depends and
#    Pre-Depends, every installed alternative, virtual packages through their
#    providers), and the essential and required packages of every system.
sed -e 's/#.*//' -e 's/[[:space:]]//g' -e 's/:.*//' -e '/^$/d' "${package_lists[@]}" >"$work/listed"
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Essential}\t${Priority}\t${Provides}\t${Depends}, ${Pre-Depends}\n' >"$work/installed"
awk -F'\t' '
    # Package names of a dependency field: versions, architectures and
    # alternatives taken apart.
    function names(field, out,    parts, n, i, name) {
        gsub(/\([^)]*\)/, "", field)
        gsub(/\|/, ",", field)
        n = split(field, parts, ",")
        for (i = 1; i <= n; i++) {
            name = parts[i]
            gsub(/[[:space:]]|:any|:native|:i386|:amd64/, "", name)
            if (name != "") out[name] = 1
        }
    }
    FILENAME == ARGV[1] { wanted[$1] = 1; next }
    $1 !~ /^ii/ { next }
    {
        installed[$2] = 1
        if ($3 == "yes" || $4 == "required") wanted[$2] = 1
        delete provided
        names($5, provided)
        for (p in provided) providers[p] = providers[p] " " $2
        depends[$2] = $6
    }
    END {
        # Walk the dependency graph from the wanted packages.
        for (p in wanted) queue[++tail] = p
        for (head = 1; head <= tail; head++) {
            p = queue[head]
            if (p in seen) continue
            seen[p] = 1
            delete deps
            names(depends[p], deps)
            for (d in deps) {
                if (d in installed) queue[++tail] = d
                if (d in providers) {
                    n = split(providers[d], via, " ")
                    for (i = 1; i <= n; i++) queue[++tail] = via[i]
                }
            }
        }
        for (p in seen) print p
    }' "$work/listed" "$work/installed" | sort -u >"$work/allowed"

# 2. The files used.
: >"$work/files"
for dir in "${build_dirs[@]}"; do
    if [ ! -f "$dir/build.ninja" ]; then
        echo "check-deps: no build in $dir (build first)"
        exit 1
    fi
    # Headers the compilers read, outside the project's own trees.
    ninja -C "$dir" -t deps | awk '/^    \// { print $1 }' >>"$work/files"
    # Programs the build ran: the first word of every command.
    ninja -C "$dir" -t commands | sed -e 's/&&/\n/g' | awk '{ print $1 }' |
        grep -v -e '^:$' -e '^cd$' -e '^$' | sort -u >"$work/commands"
    while read -r program; do
        command -v "$program" >>"$work/files" || echo "$program" >>"$work/not-found"
    done <"$work/commands"
    # Shared libraries the built programs and modules load.
    for binary in "$dir"/bin/* "$dir"/tests/*; do
        [ -f "$binary" ] && [ -x "$binary" ] || continue
        [ "$(head -c 4 "$binary" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        ldd "$binary" 2>/dev/null | awk '/=> \// { print $3 } /^\t\// { print $1 }' >>"$work/files"
    done
done
for program in "${script_programs[@]}"; do
    command -v "$program" >>"$work/files" || echo "$program" >>"$work/not-found"
done
# The fonts the art generator letters the dials with (art/canvas.cpp): the
# files it opens by path, and the faces it asks for by name as fontconfig
# finds them.
font_dir=$(sed -n 's/^constexpr const char\* FONT_DIR = "\(.*\)";/\1/p' art/canvas.cpp)
grep -o '^ *{"[^"]*\.ttf"' art/canvas.cpp | sed -e 's/^ *{"//' -e 's/"$//' -e "s|^|$font_dir|" >>"$work/files"
if command -v fc-match >/dev/null; then
    grep -o '{nullptr, "[^"]*", CAIRO_FONT_WEIGHT_[A-Z]*}' art/canvas.cpp |
        sed 's/{nullptr, "\([^"]*\)", CAIRO_FONT_WEIGHT_\([A-Z]*\)}/\1:\2/' | tr 'A-Z' 'a-z' |
        sed 's/:normal$/:regular/' | while read -r face; do fc-match -f '%{file}\n' "$face"; done >>"$work/files"
fi
if [ -s "$work/not-found" ]; then
    echo "check-deps: programs the build or the tests run are not installed: $(sort -u "$work/not-found" | tr '\n' ' ')"
    exit 1
fi
# The project's own files (its sources, wherever the build was configured
# from, and the build folders) are not the system's business.
own=(-e "^$root/" -e '^$')
for dir in "${build_dirs[@]}"; do
    own+=(-e "^$(realpath "$dir")/")
    source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    [ -n "$source_dir" ] && own+=(-e "^$source_dir/")
done
grep -v "${own[@]}" "$work/files" | sort -u >"$work/system-files"

# 3. Their owners. dpkg knows a file by the path its package installed it
#    at; on a merged /usr system /lib/x/y is /usr/lib/x/y, and a program on
#    PATH may be a link into a package's own folder.
: >"$work/owners"
cp "$work/system-files" "$work/unknown"
for pass in plain resolved unmerged; do
    [ -s "$work/unknown" ] || break
    : >"$work/asked"
    while read -r file; do
        case $pass in
        plain) asked=$file ;;
        resolved) asked=$(realpath -m "$file") ;;
        unmerged) asked=$(realpath -m "$file" | sed 's|^/usr||') ;;
        esac
        printf '%s\t%s\n' "$asked" "$file" >>"$work/asked"
    done <"$work/unknown"
    # "pkg1, pkg2: /path" for every path dpkg knows.
    cut -f1 "$work/asked" | xargs -d '\n' dpkg -S 2>/dev/null | grep -v '^diversion ' |
        sed 's/: \//\t\//' >"$work/answers" || true
    : >"$work/still-unknown"
    while IFS=$'\t' read -r asked file; do
        owner=$(awk -F'\t' -v path="$asked" '$2 == path { print $1; exit }' "$work/answers")
        if [ -n "$owner" ]; then
            printf '%s\t%s\n' "$owner" "$file" >>"$work/owners"
        else
            echo "$file" >>"$work/still-unknown"
        fi
    done <"$work/asked"
    mv "$work/still-unknown" "$work/unknown"
done
while read -r file; do
    printf '%s\t%s\n' "-" "$file" >>"$work/owners"
done <"$work/unknown"

# 4. Every owner allowed.
status=0
while IFS=$'\t' read -r owner file; do
    if [ "$owner" = "-" ]; then
        echo "check-deps: $file belongs to no Debian package (installed by hand?)"
        status=1
        continue
    fi
    for package in ${owner//,/ }; do
        package=${package%%:*}
        if ! grep -qx "$package" "$work/allowed"; then
            echo "check-deps: package $package (e.g. $file) is used but $package_list does not list it"
            status=1
        fi
    done
done < <(sort -t$'\t' -k1,1 -u "$work/owners")
if [ $status -eq 0 ]; then
    echo "check-deps: $(wc -l <"$work/system-files") system files of $(cut -f1 "$work/owners" | sort -u | wc -l) packages, all of $package_list (${build_dirs[*]})"
fi
exit $status
