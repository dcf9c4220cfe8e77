#!/bin/sh
# The installed Config/ and config.xml are writable for the group of the
# boards' users and never for everybody, and the group step hands them to
# that group. Arguments: build tree, working directory of the service.
set -u
build=$1
workdir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
DESTDIR=$tmp cmake --install "$build" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
cfg=$tmp$workdir/Config
check() { # path expected-octal-mode
  got=$(stat -c %a "$1")
  if [ "$got" != "$2" ]; then echo "FAIL: $1 has mode $got, expected $2"; fail=1; fi
}
check "$cfg" 2775
check "$cfg/config.xml" 664
# The group step (as a package's post-installation runs it), with a group
# that exists everywhere, so that the test never adds one to the system.
if [ "$(id -u)" = 0 ]; then
  chmod 0777 "$cfg" && chmod 0666 "$cfg/config.xml"
  sh "$tmp$workdir/ztboard-group.sh" "$tmp$workdir" nogroup || fail=1
  check "$cfg" 2775
  check "$cfg/config.xml" 664
  [ "$(stat -c %G "$cfg")" = nogroup ] || { echo "FAIL: Config/ not given to the group"; fail=1; }
  [ "$(stat -c %G "$cfg/config.xml")" = nogroup ] || { echo "FAIL: config.xml not given to the group"; fail=1; }
fi
[ $fail = 0 ] && echo "install permissions ok"
exit $fail
