#!/bin/sh
# ztboard-udev-rules: the built-in boards' rules, and the rules of Board<n>
# rows judged as the service judges them. Argument: the tool.
set -u
tool=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

rule() { # subsystem vid pid
  printf 'SUBSYSTEM=="%s", ATTRS{idVendor}=="%s", ATTRS{idProduct}=="%s", TAG+="uaccess"\n' "$1" "$2" "$3"
}

# The built-in table: one hidraw rule per frame, nothing else.
"$tool" --builtin > "$tmp/builtin" || bad "--builtin failed"
for pid in 1104 1106 110a 1116 1136; do
  grep -qxF "$(rule hidraw 1314 $pid)" "$tmp/builtin" || bad "--builtin lacks 1314:$pid"
done
[ "$(grep -vc '^#' "$tmp/builtin")" = 5 ] || bad "--builtin prints other rules: $(cat "$tmp/builtin")"

# Rows: the Global section's rows, then the lines the output must hold;
# "!text": no line may start with text.
config() { # rows...
  printf '<?xml version="1.0"?>\n<ZTBoard><Global><port num="4869"/>%s</Global></ZTBoard>\n' "$*" > "$tmp/config.xml"
}
check_rows() { # rows expected-lines (one per line)
  config "$1"
  "$tool" "$tmp/config.xml" > "$tmp/out" 2> "$tmp/err" || { bad "rows $1: exit $?"; return; }
  echo "$2" | while IFS= read -r want; do
    case $want in
      !*) ! awk -v w="${want#!}" 'index($0, w) == 1 { f = 1 } END { exit !f }' "$tmp/out" ||
            echo "FAIL: rows $1: printed ${want#!}" ;;
      *) grep -qxF -- "$want" "$tmp/out" || echo "FAIL: rows $1: lacks $want" ;;
    esac
  done > "$tmp/verdict"
  # Whatever a row holds, every line is a comment or a rule of this form.
  grep -v '^#' "$tmp/out" | grep -vE '^SUBSYSTEM=="(hidraw|tty|video4linux)", ATTRS\{idVendor\}=="[0-9a-f]{4}", ATTRS\{idProduct\}=="[0-9a-f]{4}", TAG\+="uaccess"$' \
    | sed 's/^/FAIL: a line of another form: /' >> "$tmp/verdict"
  [ -s "$tmp/verdict" ] && { cat "$tmp/verdict"; cat "$tmp/out"; fail=1; }
}

check_rows '<Board0 vid="1314" pid="2007" devtype="1" boardtype="7" baud="0"/>' "$(rule hidraw 1314 2007)"
check_rows '<Board0 vid="10C4" pid="EA60" devtype="2" boardtype="7" baud="115200"/>' "$(rule tty 10c4 ea60)"
check_rows '<Board0 vid="1314" pid="c45" devtype="3" boardtype="17" baud="0"/>' "$(rule video4linux 1314 0c45)"
# Rows the service skips get a comment and no rule.
check_rows '<Board0 vid="10c4" pid="ea60" devtype="2" boardtype="7" baud="0"/>' \
  "# Board0 skipped: a serial row needs a baud above 0, not \"0\"
!SUBSYSTEM"
check_rows '<Board0 vid="1314" pid="2007" devtype="4" boardtype="7" baud="0"/>' \
  "# Board0 skipped: devtype \"4\" is not 1, 2 or 3
!SUBSYSTEM"
# Text of a row never leaves its comment line.
check_rows '<Board0 vid="1314&quot;, RUN+=&quot;/bin/sh" pid="2007" devtype="1" boardtype="7" baud="0"/>' \
  "!SUBSYSTEM"
check_rows '<Board0 vid="1314" pid="2007&#10;SUBSYSTEM==&quot;block&quot;, MODE=&quot;0666&quot;" devtype="1" boardtype="7" baud="0"/>' \
  "!SUBSYSTEM"
check_rows '<Board0 vid="1314" pid="2007" devtype="1" boardtype="99" baud="0"/>' "!SUBSYSTEM"
# A built-in board and a repeated row have their rule already.
check_rows '<Board0 vid="1314" pid="1104" devtype="1" boardtype="12" baud="0"/>
            <Board1 vid="1314" pid="2007" devtype="1" boardtype="7" baud="0"/>
            <Board2 vid="1314" pid="2007" devtype="1" boardtype="7" baud="0"/>' \
  "# Board0: 1314:1104 has a rule already
$(rule hidraw 1314 2007)
# Board2: 1314:2007 has a rule already"
# Rows are read up to the first missing index.
check_rows '<Board0 vid="1314" pid="2007" devtype="1" boardtype="7" baud="0"/>
            <Board2 vid="1314" pid="2008" devtype="1" boardtype="7" baud="0"/>' \
  "$(rule hidraw 1314 2007)
!$(rule hidraw 1314 2008)"
# No rows: comments only.
check_rows '' "!SUBSYSTEM"

# The default file is the working directory's, as the service's.
mkdir -p "$tmp/work/Config"
config '<Board0 vid="1314" pid="2007" devtype="1" boardtype="7" baud="0"/>'
cp "$tmp/config.xml" "$tmp/work/Config/config.xml"
ZTBOARD_WORKDIR=$tmp/work "$tool" | grep -qxF "$(rule hidraw 1314 2007)" || bad "ZTBOARD_WORKDIR not used"

# Errors: an unreadable file, a damaged one, output that cannot be written,
# bad arguments.
"$tool" "$tmp/none.xml" > /dev/null 2>&1; [ $? = 1 ] || bad "a missing file is not status 1"
echo '<ZTBoard><Global>' > "$tmp/broken.xml"
"$tool" "$tmp/broken.xml" > /dev/null 2>&1; [ $? = 1 ] || bad "a damaged file is not status 1"
if [ -w /dev/full ]; then
  "$tool" --builtin > /dev/full 2>/dev/null; [ $? = 1 ] || bad "a failed write is not status 1"
fi
"$tool" --bogus > /dev/null 2>&1; [ $? = 64 ] || bad "an unknown option is not status 64"
"$tool" a b > /dev/null 2>&1; [ $? = 64 ] || bad "two files are not status 64"

[ $fail = 0 ] && echo "udev rules ok"
exit $fail
