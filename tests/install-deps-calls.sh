#!/usr/bin/env bash
# tools/install-deps.sh runs apt-get only for what is missing: on a machine
# that has every listed package it calls neither apt-get nor dpkg's
# architecture setting (a held dpkg lock cannot fail such a build); what it
# asks for is only what is missing, npm left out where an npm command exists,
# i386 added only for a listed :i386 package; a held lock is named as the
# cause of a failure. apt-get, dpkg and sudo are stand-ins here that record
# their calls; dpkg-query is the system's.
set -uo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
case "$1:$STUB_APT_GET" in
install:locked)
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100 ;;
install:fails)
    echo "E: Unable to locate package $*" >&2
    exit 100 ;;
esac
STUB
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
echo "dpkg $*" >>"$STUB_LOG"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/bin/"*
absent=velko-test-no-such-package
# Where an npm command exists, npm is not asked for; where none does, it is.
npm_call="^apt-get install .* npm $absent\$"
if command -v npm >/dev/null; then
    npm_call="^apt-get install -y -qq --no-upgrade $absent\$"
fi
failed=0

# name; list (\n between lines, @ a file); apt-get stand-in; status;
# a call expected; a call refused (grep -E); said
cases=(
    "every package installed;@tools/packages.txt;fails;0;;^apt-get|^dpkg --add-architecture;"
    "only the missing ones;cmake\n# a comment\n\n$absent  # why;works;0;^apt-get install -y -qq --no-upgrade $absent\$;^dpkg --add-architecture;installing $absent"
    "npm only where no npm command exists;npm\n$absent;works;0;$npm_call;;"
    "i386 added for a :i386 package;$absent:i386;works;0;^dpkg --add-architecture i386\$;;"
    "a held lock named;$absent;locked;1;^apt-get install;;dpkg lock is held"
    "a package the release lacks named;$absent;fails;1;^apt-get install;;do not have: $absent"
)
for entry in "${cases[@]}"; do
    IFS=';' read -r name list apt_get want_status want_call refused_call want_output <<<"$entry"
    if [ "${list:0:1}" = @ ]; then
        list_file=${list:1}
    else
        list_file=$work/list
        printf "$list\n" >"$list_file"
    fi
    : >"$work/log"
    output=$(PATH="$work/bin:$PATH" STUB_LOG="$work/log" STUB_APT_GET=$apt_get \
        tools/install-deps.sh --packages "$list_file" 2>&1)
    status=$?
    problem=""
    [ "$status" -eq "$want_status" ] || problem="status $status, not $want_status"
    [ -z "$want_call" ] || grep -qE -- "$want_call" "$work/log" || problem+=" no call matching '$want_call'"
    [ -z "$refused_call" ] || ! grep -qE -- "$refused_call" "$work/log" || problem+=" a call matching '$refused_call'"
    [ -z "$want_output" ] || grep -q -- "$want_output" <<<"$output" || problem+=" output lacks '$want_output'"
    if [ -z "$problem" ]; then
        echo "PASS $name"
    else
        echo "FAIL $name:$problem"
        sed 's/^/  call: /' "$work/log"
        sed 's/^/  said: /' <<<"$output" | head -n 5
        failed=1
    fi
done
exit $failed
