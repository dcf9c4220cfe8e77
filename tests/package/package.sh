#!/bin/sh
# The Debian package: built with cpack from the build tree into a folder of
# its own, its files, modes, control data and maintainer scripts checked,
# lintian run on it when installed, and, as root where an overlay of the
# root file system can be mounted, installed, started, upgraded over a
# changed calibration, removed and purged in a throw-away copy of this
# system.
#   package.sh <build tree>
set -u
build=$1
# workdir, progdir and group: where the build tree's package puts things.
. "$build/packaging/layout"
# A package is made of a build for use, never of an instrumented one.
case "$buildtype:$instrumented" in
  Release: | RelWithDebInfo: | MinSizeRel:) ;;
  *) echo "a $buildtype build$instrumented makes no package: skipped"; exit 77 ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
w=${workdir#/}
p=${progdir#/}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: cpack made no .deb"; cat "$tmp/cpack.log"; exit 1; }
echo "package: ${deb##*/}"

# ------------------------------------------------------------ contents
# "mode path [-> target]" for every entry, directories included.
dpkg-deb -c "$deb" | awk '{ m = $1; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\.\//, ""); print m, $0 }' \
  > "$tmp/list"
entry() { # mode path
  grep -qxF -- "$1 $2" "$tmp/list" || bad "no $2 of mode $1: $(grep -F -- " $2" "$tmp/list" | head -1)"
}
for prog in ZTBoardSer Orient_Run NotTouch_Run; do
  entry -rwxr-xr-x "$p/$prog"
done
entry -rwxr-xr-x usr/sbin/ztboard-udev-rules
entry -rwxr-xr-x usr/bin/ztrecord
entry -rw-r--r-- usr/share/man/man1/ztrecord.1.gz
entry -rwxr-xr-x "$w/ztboard-group.sh"
# The group's folder, shipped without the live file (made by postinst).
entry drwxrwsr-x "$w/Config/"
entry -rw-r--r-- "$w/config.xml.default"
grep -q " $w/Config/." "$tmp/list" && bad "the package owns a file in Config/"
for lang in en_US en_US/en_US; do
  for mo in DedevEzuruz Orient_Run NotTouch_Run; do entry -rw-r--r-- "$w/LANG/$lang/$mo.mo"; done
done
entry -rw-r--r-- lib/udev/rules.d/70-ztboard.rules
entry -rw-r--r-- etc/xdg/autostart/ztboard.desktop
entry -rw-r--r-- usr/share/doc/ztboard/copyright
entry -rw-r--r-- usr/share/doc/ztboard/changelog.gz
entry -rw-r--r-- usr/share/man/man8/ztboard-udev-rules.8.gz
entry -rw-r--r-- usr/share/metainfo/ztboard.metainfo.xml
entry -rw-r--r-- usr/share/lintian/overrides/ztboard
# Nothing else: no test program, no stray install, nothing under /usr/local.
grep -vE "^d|/(ZTBoardSer|Orient_Run|NotTouch_Run|ztboard-udev-rules|ztboard-group\.sh|config\.xml\.default|[A-Za-z_]+\.mo|70-ztboard\.rules|ztboard\.desktop|copyright|changelog\.gz|ztboard-udev-rules\.8\.gz|ztrecord|ztrecord\.1\.gz|ztboard\.metainfo\.xml|ztboard)( |$)" \
  "$tmp/list" | sed 's/^/FAIL: unexpected entry: /' | tee "$tmp/extra"
[ -s "$tmp/extra" ] && fail=1
grep -q " usr/local/" "$tmp/list" && bad "the package has /usr/local"
grep -vE '^d|^l' "$tmp/list" | grep -vE '^-rw-r--r-- |^-rwxr-xr-x ' | sed 's/^/FAIL: odd mode: /' | tee "$tmp/modes"
[ -s "$tmp/modes" ] && fail=1

dpkg-deb -x "$deb" "$tmp/root"
# The service and the tools start the programs from the working directory.
for prog in ZTBoardSer Orient_Run NotTouch_Run; do
  target=$(readlink "$tmp/root/$w/$prog") || { bad "$workdir/$prog is no link"; continue; }
  case $target in /*) bad "$workdir/$prog is an absolute link" ;; esac
  [ "$(realpath -m "$workdir/$target")" = "$progdir/$prog" ] || bad "$workdir/$prog leads to $target"
done
rules=$tmp/root/lib/udev/rules.d/70-ztboard.rules
for pid in 1104 1106 110a 1116 1136; do
  grep -q "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1314\", ATTRS{idProduct}==\"$pid\", TAG+=\"uaccess\"" "$rules" ||
    bad "70-ztboard.rules lacks 1314:$pid"
done
grep -q "^Exec=.*$workdir/ZTBoardSer\$" "$tmp/root/etc/xdg/autostart/ztboard.desktop" ||
  bad "the autostart entry does not start $workdir/ZTBoardSer"
cmp -s "$tmp/root/$w/config.xml.default" "$(dirname "$0")/../../Config/config.xml" ||
  bad "config.xml.default is not the shipped Config/config.xml"

# ------------------------------------------------------------ control data
dpkg-deb -I "$deb" > "$tmp/info"
for f in postinst postrm conffiles; do
  grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\*? *$f( |$)" "$tmp/info" || bad "no $f in the control data"
done
dpkg-deb -e "$deb" "$tmp/control"
for f in postinst postrm; do
  [ "$(stat -c %a "$tmp/control/$f")" = 755 ] || bad "$f is not mode 755"
  sh -n "$tmp/control/$f" || bad "$f is not valid sh"
done
grep -qx /etc/xdg/autostart/ztboard.desktop "$tmp/control/conffiles" || bad "the autostart entry is no conffile"
grep -q "ztboard-group.sh\" \"\$workdir\" \"\$group\"" "$tmp/control/postinst" || bad "postinst does not hand the group the folder"
grep -q "^group=\"$group\"" "$tmp/control/postinst" || bad "postinst does not use the group $group"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2-1 libtinyxml2-9 libudev1 libhidapi-hidraw0 libx11-6 libxtst6 passwd; do
  echo "$depends" | grep -qE "(^|, )$lib( |,|$)" || bad "Depends lacks $lib: $depends"
done

# ------------------------------------------------------------ lintian
if command -v lintian > /dev/null 2>&1; then
  lintian --fail-on error "$deb" > "$tmp/lintian" 2>&1 || bad "lintian reports errors"
  grep -E '^[EW]:' "$tmp/lintian" | sed 's/^/lintian: /'
else
  echo "lintian is not installed: its check was skipped"
fi

# ------------------------------------------------------------ install and purge
if [ "$(id -u)" != 0 ]; then
  echo "not root: the install and purge check was skipped (README: Installing the Debian package)"
elif ! unshare --mount --net --propagation private true 2>/dev/null; then
  echo "no mount and network namespaces here: the install and purge check was skipped (README: Installing the Debian package)"
else
  mkdir -p "$tmp/ov"
  unshare --mount --net --propagation private sh "$(dirname "$0")/install_purge.sh" \
    "$tmp/ov" "$deb" "$workdir" "$progdir" "$group"
  case $? in
    0) ;;
    77) echo "no overlay of / here: the install and purge check was skipped (README: Installing the Debian package)" ;;
    *) fail=1 ;;
  esac
fi

[ $fail = 0 ] && echo "package ok"
exit $fail
