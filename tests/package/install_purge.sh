#!/bin/sh
# Installs the package into a throw-away overlay of this system's root,
# starts the service as the desktop session would, then upgrades the package
# over a changed calibration, removes and purges it, and checks that the
# overlay's changes hold nothing of it afterwards. Run by package.sh inside
# mount and network namespaces of its own.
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
# The stripped programs find every library they need on this system.
for prog in "$progdir/ZTBoardSer" "$progdir/Orient_Run" "$progdir/NotTouch_Run" /usr/sbin/ztboard-udev-rules; do
  in_root ldd "$prog" 2>&1 | grep -q 'not found' && bad "$prog lacks libraries: $(in_root ldd "$prog" | grep 'not found')"
done
in_root grep -q '^# Boards of the Board<n> rows' "$rules" || bad "postinst made no $rules"
in_root ztboard-udev-rules --builtin | in_root cmp -s - /lib/udev/rules.d/70-ztboard.rules ||
  bad "the installed tool and 70-ztboard.rules disagree"

# The autostart entry's command runs the installed service: it finds its
# configuration and catalogues and listens on its IPC port (the network
# namespace and the /tmp are this test's own).
alive() { st=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null); [ -n "$st" ] && [ "$st" != Z ]; }
stop() { # pid: SIGTERM, and SIGKILL after 5 s
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 100); do alive "$1" || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
service_starts() {
  ip link set lo up || return 1
  mount -t tmpfs tmpfs "$root/tmp" || return 1
  # chroot runs each program in its own process, so $! is the program.
  chroot "$root" Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3> "$ov/display" 2> "$ov/xvfb.log" &
  xpid=$!
  for _ in $(seq 100); do [ -s "$ov/display" ] && break; sleep 0.05; done
  [ -s "$ov/display" ] || { stop $xpid; echo "Xvfb did not start: $(cat "$ov/xvfb.log")"; return 1; }
  cmd=$(sed -n 's/^Exec=//p' "$root/etc/xdg/autostart/ztboard.desktop")
  DISPLAY=:$(cat "$ov/display") chroot "$root" sh -c "exec $cmd" > "$ov/service.log" 2>&1 &
  spid=$!
  ok=1
  for _ in $(seq 200); do
    ss -Hltn 'sport = :4869' | grep -q . && { ok=0; break; }
    alive $spid || break
    sleep 0.05
  done
  stop $spid
  stop $xpid
  umount "$root/tmp"
  [ $ok = 0 ] || { echo "service log:"; cat "$ov/service.log"; }
  return $ok
}
if in_root sh -c 'command -v Xvfb' > /dev/null; then
  service_starts || bad "the installed service did not come up from its autostart command"
else
  echo "no Xvfb: the installed service's start was not tried"
fi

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
