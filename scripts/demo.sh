#!/bin/sh
# The demo: a simulated ZEZ touch frame (USB 1314:1104, presented through
# umockdev as a real hidraw device) drives the real service. A short
# recording is played to it (a tap, a drag, a long hold that right-clicks)
# by tools/replay (ztreplay), which prints what reached the X server and the
# whiteboard software's UDP port as it arrives and keeps the transcript that
# the demo checks in build/demo-run/transcript.
#
# Without DISPLAY it starts a virtual X display of its own. It runs in
# private network and mount namespaces when it can, so that the service's
# fixed ports and single-instance lock never meet a service already running.
#
#   scripts/demo.sh [--xvfb] [--speed X] [--recording FILE]
#   scripts/demo.sh --calibrate [--xvfb]
#   scripts/demo.sh --camera [--xvfb]
#
# --xvfb: a virtual display even when DISPLAY is set (the demo then leaves
# the desktop's pointer alone). Exit status 0 when the X server saw the
# presses, releases and the right click that the recording should cause.
#
# --calibrate: the calibration program instead. The service's working
# directory holds Orient_Run as an installation does; it runs a 9-point
# calibration on the display while the simulated frame is touched at each
# target (the frame sits askew on the screen, so the shipped grid is far
# off), then every target is tapped once more. Exit status 0 when each tap
# pressed the pointer on its target.
#
# --camera: the camera board instead. A simulated USB camera ("USB 2.0
# Camera", 1314:0C45, a V4L2 node under umockdev) is attached by a Board0
# row of the settings; its pictures (tests/recordings/camera-demo.campic)
# show a pen stroke drawn by a moving spot, the pen's front button pattern
# and a hand at rest. Exit status 0 when the X server saw the stroke's
# press and release and the whiteboard software's port heard "elfc".
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

xvfb=""
calibrate=""
camera=""
speed=1
recording="$top/tests/recordings/zez-demo.hidrec"
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) xvfb=yes ;;
    --calibrate) calibrate=yes ;;
    --camera) camera=yes ;;
    --speed) speed=$2; shift ;;
    --recording) recording=$2; shift ;;
    *) echo "usage: $0 [--xvfb] [--speed X] [--recording FILE] | --calibrate [--xvfb] | --camera [--xvfb]" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$xvfb" ] && unset DISPLAY
args="--speed $speed --recording $recording${calibrate:+ --calibrate}${camera:+ --camera}"

# ---------------------------------------------------------------- namespaces

stage=${ZT_DEMO_STAGE:-1}
if [ "$stage" = 1 ]; then
  for b in ZTBoardSer tools/replay/ztreplay tools/boardsim/boardsim tools/xwatch/xwatch \
           ${calibrate:+tools/orient/Orient_Run}; do
    [ -x "$build/$b" ] || { "$top/scripts/build.sh"; break; }
  done
  # unshare as root, or inside a user namespace of our own otherwise.
  for how in "" "--map-root-user"; do
    if unshare $how --net --mount --propagation private true 2>/dev/null; then
      ZT_DEMO_STAGE=2 exec unshare $how --net --mount --propagation private \
        sh "$0" $args
    fi
  done
  echo "demo: no private namespaces here; running beside whatever else runs" >&2
  stage=3
fi
if [ "$stage" = 2 ]; then
  # A private /tmp hides the X server's socket: keep the desktop's one
  # reachable through a bind mount from outside /tmp.
  if [ -n "$DISPLAY" ] && [ -d /tmp/.X11-unix ]; then
    mkdir -p "$build/.demo-x11"
    mount --bind /tmp/.X11-unix "$build/.demo-x11"
    export ZT_DEMO_X11="$build/.demo-x11"
    case "${XAUTHORITY:-}" in
      /tmp/*) cp "$XAUTHORITY" "$build/.demo-xauth"; export XAUTHORITY="$build/.demo-xauth" ;;
    esac
  fi
  ZT_DEMO_STAGE=3 ZT_ISOLATED=1 exec "$top/tests/support/isolate.sh" sh "$0" $args
fi
if [ -n "${ZT_DEMO_X11:-}" ]; then
  mkdir -p /tmp/.X11-unix
  mount --bind "$ZT_DEMO_X11" /tmp/.X11-unix
fi

# ---------------------------------------------------------------- the demo

export GDK_GL=disable
# The simulated devices live under TMPDIR; the working directory with the
# service's log stays in the build tree for a look afterwards.
export TMPDIR=${ZT_DEMO_TMP:-/tmp}
work="$build/demo-run"
rm -rf "$work"
mkdir -p "$work"
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids="$pids $!"
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "demo: Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
  echo "Virtual X display $DISPLAY, 1920x1080"
else
  echo "X display $DISPLAY: its pointer will move"
fi

# The shipped settings, with stroke classification on, so that the
# whiteboard software's port hears the pen, finger and palm words.
mkdir -p "$work/Config"
sed '/<ZTBoardWorkIRQ>/,/<\/ZTBoardWorkIRQ>/s|<DriverSet [^/]*/>|<DriverSet VALUE1_T="100" VALUE2_T="300" GESTURE_T="1"/>|' \
  "$top/Config/config.xml" > "$work/Config/config.xml"
# The calibration starts from the shipped settings and grid.
[ -z "$calibrate" ] || cp "$top/Config/config.xml" "$work/Config/config.xml"
cp -r "$build/LANG" "$work/" 2>/dev/null || true

if [ -n "$calibrate" ]; then
  # xwatch stands in for the whiteboard software: it listens on its port and
  # answers the service's "#ZT@IsStart" with "#ZT@Start".
  "$build/tools/xwatch/xwatch" --udp 10000 --answer-start --ready "$work/ready" > "$work/watch.out" &
  watch=$!
  pids="$pids $watch"
  for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
  [ -e "$work/ready" ] || { echo "demo: xwatch did not start" >&2; exit 1; }
  tail -f "$work/watch.out" &
  pids="$pids $!"

  # The working directory as an installation lays it out: the calibration
  # program and the notice beside the service.
  cp "$build/tools/orient/Orient_Run" "$build/tools/nottouch/NotTouch_Run" "$work/"
  size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2; exit}')
  size=${size:-1920x1080}
  points=9
  python3 "$top/tools/orient/make_calibration_demo.py" $points "${size%x*}" "${size#*x}" > "$work/calibration.hidrec"
  echo "Simulated ZEZ touch frame 1314:1104; service log: $work/service.log"
  echo "The calibration program runs on $DISPLAY; the frame is touched at each target it shows."
  echo
  # The service first; once the frame is in use the program is started as
  # a user (or the frame's "orient" side key) would start it.
  "$build/tools/boardsim/boardsim" --vendor 0x1314 --product 0x1104 --name "ZEZ touch frame" \
    --play "$work/calibration.hidrec" --delay-ms 5000 --linger-ms 1500 \
    -- sh -c "ZTBOARD_WORKDIR='$work' '$build/ZTBoardSer' > '$work/service.log' 2>&1 & svc=\$!
              sleep 2.5
              cd '$work' && ZTBOARD_WORKDIR='$work' ./Orient_Run --points $points
              echo \"Orient_Run ended with status \$?\"
              wait \$svc" \
    | grep --line-buffered -E '^(Orient_Run|NotTouch_Run)' || true
  sleep 0.3
  kill "$watch" 2>/dev/null || true
  wait "$watch" 2>/dev/null || true
  sleep 0.2
  echo
  # Every tap after the run must press the pointer within a few pixels of
  # its target.
  ok=$(python3 - "$work/watch.out" $points "${size%x*}" "${size#*x}" <<'PY'
import re, sys
path, n, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
cols, rows = {4: (2, 2), 12: (4, 3), 20: (5, 4), 25: (5, 5)}.get(n, (3, 3))
want = [(int(0.04 * w + (k // rows) * 0.92 * w / (cols - 1)), int(0.04 * h + (k % rows) * 0.92 * h / (rows - 1)))
        for k in range(n)]
got = [tuple(map(int, m)) for m in re.findall(r"press   1 at \((\d+),(\d+)\)", open(path).read())]
good = len(got) >= n and all(abs(a - c) <= 3 and abs(b - d) <= 3 for (a, b), (c, d) in zip(got[-n:], want))
print("yes" if good else "no")
PY
)
  if [ "$ok" = yes ]; then
    echo "Calibration demo complete: every tap after the run pressed the pointer on its target."
    exit 0
  fi
  echo "demo: the taps after the run missed their targets; service log follows" >&2
  tail -40 "$work/service.log" >&2
  exit 1
fi

# ztreplay plays the recording into the service beside the simulated board,
# stands in for the whiteboard software (its port and the answer to
# "#ZT@IsStart"), prints what arrives and writes the transcript checked below.
replay() {
  "$build/tools/replay/ztreplay" --live --workdir "$work" --log "$work/service.log" \
    --transcript "$work/transcript" "$@" || { echo "demo: ztreplay failed; service log: $work/service.log" >&2; exit 1; }
  echo
}
# Each line must be in the transcript.
check() {
  ok=yes
  for want in "$@"; do
    grep -qx -- "$want" "$work/transcript" || { echo "demo: missing \"$want\"" >&2; ok=""; }
  done
  [ -n "$ok" ] || { echo "demo: service log follows" >&2; tail -40 "$work/service.log" >&2; exit 1; }
}

if [ -n "$camera" ]; then
  # The camera's row (Board0 1314:0C45, devtype 3, boardtype 17) and a
  # calibration that maps its picture onto the screen come from ztreplay.
  echo "Simulated USB camera 1314:0C45; service log: $work/service.log"
  echo "Showing $top/tests/recordings/camera-demo.campic (two seconds of dark while the camera is set up)"
  echo
  replay "$top/tests/recordings/camera-demo.campic"
  check "x press 1" "x release 1" "udp #ZT@Connect@StyleLT" "udp elfc"
  echo "Camera demo complete."
  exit 0
fi

echo "Simulated ZEZ touch frame 1314:1104; service log: $work/service.log"
echo "Playing $recording"
echo
replay --speed "$speed" "$recording"
check "x press 1" "x release 1" "x press 3" "x release 3" "udp #ZT@Connect@StyleIRQ"
echo "Demo complete."
