#!/bin/sh
# Installs what is missing, builds, and runs the service's main job.
# With a known board attached (a built-in board, or one of the Board<n> rows
# of the settings) and a desktop, the service runs on that desktop in the
# foreground. Otherwise the demo shows the main job on a virtual display with
# a simulated board.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${BUILD_DIR:-$top/build}

work=${ZTBOARD_WORKDIR:-$HOME/.local/share/ztboard}
cfg=$work/Config/config.xml
[ -f "$cfg" ] || cfg=$top/Config/config.xml

# A board the service knows: a built-in one or a Board<n> row of the
# settings, found as the service finds it.
board=""
"$build/tools/recorder/ztrecord" --find --config "$cfg" >/dev/null 2>&1 && board=yes
# A camera row's device has no reports to find it by: its USB ids are looked for.
for row in $(grep -o '<Board[0-9]*[^>]*devtype="3"[^>]*>' "$cfg" 2>/dev/null | tr ' ' '_'); do
  vid=$(echo "$row" | sed -n 's/.*vid="\([0-9A-Fa-f]*\)".*/\1/p' | tr 'A-F' 'a-f')
  pid=$(echo "$row" | sed -n 's/.*pid="\([0-9A-Fa-f]*\)".*/\1/p' | tr 'A-F' 'a-f')
  for d in /sys/bus/usb/devices/*; do
    [ -r "$d/idVendor" ] && [ -r "$d/idProduct" ] || continue
    [ "$(printf %04x 0x"$vid" 2>/dev/null)" = "$(cat "$d/idVendor")" ] &&
      [ "$(printf %04x 0x"$pid" 2>/dev/null)" = "$(cat "$d/idProduct")" ] && board=yes
  done
done
if [ -n "$board" ] && [ -n "$DISPLAY" ] && [ -z "$ZT_FORCE_DEMO" ]; then
  mkdir -p "$work/Config"
  [ -f "$work/Config/config.xml" ] || cp "$top/Config/config.xml" "$work/Config/"
  cp -r "$build/LANG" "$work/"
  # The programs the service starts from its working directory (the
  # calibration side key, the IR frame's notice).
  cp "$build/tools/orient/Orient_Run" "$build/tools/nottouch/NotTouch_Run" "$work/"
  echo "Board found: running the service on $DISPLAY (working directory $work); Ctrl-C ends it."
  ZTBOARD_WORKDIR=$work exec "$build/ZTBoardSer"
fi
exec "$top/scripts/demo.sh"
