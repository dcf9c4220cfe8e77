#!/bin/sh
# Installs the package into a throw-away overlay of this system's root, then
# upgrades it over a changed calibration, removes and purges it, and checks
# that the overlay's changes hold nothing of it afterwards. Run by
# package.sh inside a mount namespace of its own.
# Status 77 when no overlay can be mounted here.
#   install_purge.sh <empty folder> <package> <working directory> <program folder> <group>
set -u
ov=$1
deb=$2
workdir=$3
progdir=$4
group=$5
root=$ov/root
rules=/etc/udev/rules.d/71-ztboard-boards.rules
fail=0
bad() { echo "FAIL: $*"; fail=1; }
# The overlay's changes go to a tmpfs: any file system can be the lower
# layer, not every one the upper (an overlay cannot).
mount -t tmpfs tmpfs "$ov" || exit 77
mkdir -p "$ov/upper" "$ov/work" "$root"
cp "$deb" "$ov/upper/ztboard.deb"
mount -t overlay ov -o "lowerdir=/,upperdir=$ov/upper,workdir=$ov/work" "$root" 2>/dev/null || exit 77
mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" || exit 1
in_root() { chroot "$root" "$@"; }
dpkg_step() { # what dpkg-arguments...
  what=$1; shift
  in_root dpkg "$@" > "$ov/dpkg.log" 2>&1 || { bad "$what failed"; cat "$ov/dpkg.log"; }
}
mode_group() { in_root stat -c '%a %G' "$1" 2>/dev/null; }

dpkg_step "dpkg -i" -i /ztboard.deb
in_root getent group "$group" > /dev/null || bad "no group $group after installing"
[ "$(mode_group "$workdir/Config")" = "2775 $group" ] || bad "Config/ is $(mode_group "$workdir/Config")"
[ "$(mode_group "$workdir/Config/config.xml")" = "664 $group" ] ||
  bad "Config/config.xml is $(mode_group "$workdir/Config/config.xml")"
in_root cmp -s "$workdir/Config/config.xml" "$workdir/config.xml.default" || bad "config.xml is not the shipped one"
in_root test -x "$workdir/ZTBoardSer" || bad "$workdir/ZTBoardSer does not lead to a program"
[ "$(in_root readlink -f "$workdir/Orient_Run")" = "$progdir/Orient_Run" ] || bad "Orient_Run does not lead to $progdir"
in_root grep -q '^# Boards of the Board<n> rows' "$rules" || bad "postinst made no $rules"
in_root ztboard-udev-rules --builtin | in_root cmp -s - /lib/udev/rules.d/70-ztboard.rules ||
  bad "the installed tool and 70-ztboard.rules disagree"

# A calibration stored by a user, and an administrator's rules, survive an
# upgrade.
echo '<!-- calibrated -->' >> "$root$workdir/Config/config.xml"
echo '# by hand' >> "$root$rules"
dpkg_step "the upgrade" -i /ztboard.deb
grep -q calibrated "$root$workdir/Config/config.xml" || bad "the upgrade replaced the calibration"
grep -q 'by hand' "$root$rules" || bad "the upgrade replaced $rules"

# Removing keeps the configuration and the group; purging takes all.
dpkg_step "dpkg -r" -r ztboard
in_root test -e "$progdir/ZTBoardSer" && bad "dpkg -r left the service"
grep -q calibrated "$root$workdir/Config/config.xml" || bad "dpkg -r took the calibration"
in_root getent group "$group" > /dev/null || bad "dpkg -r took the group"
dpkg_step "dpkg --purge" --purge ztboard
in_root dpkg-query -W -f '${db:Status-Abbrev}' ztboard 2>/dev/null | grep -q '^i' && bad "still installed after purge"
in_root getent group "$group" > /dev/null && bad "the group $group is left after purge"
for f in "$workdir" "$progdir" "$rules" /lib/udev/rules.d/70-ztboard.rules /etc/xdg/autostart/ztboard.desktop \
         /usr/sbin/ztboard-udev-rules /usr/share/doc/ztboard; do
  in_root test -e "$f" && bad "$f is left after purge"
done
umount -l "$root/proc" "$root/dev" 2>/dev/null
umount -l "$root"

# What the overlay recorded: only dpkg's own books, its triggers' caches and
# the group files (as before, with the shadow tools' backups) may remain.
rm -f "$ov/upper/ztboard.deb"
for f in etc/group etc/gshadow; do
  [ ! -e "$ov/upper/$f" ] || cmp -s "$ov/upper/$f" "/$f" || bad "/$f differs after purge"
done
(cd "$ov/upper" && find . ! -type d) | sed 's|^\./||' |
  grep -vE '^(var/lib/dpkg/|var/log/|var/cache/(man|debconf)/|etc/(group|gshadow|passwd|shadow)-?$|etc/\.pwd\.lock$)' \
  > "$ov/left"
if [ -s "$ov/left" ]; then
  sed 's/^/FAIL: left behind: \//' "$ov/left"
  fail=1
fi
[ $fail = 0 ] && echo "install, upgrade, remove and purge ok"
exit $fail
