#!/bin/sh
# Gives the boards' users, and only them, the right to change the shared
# configuration: creates their group when it is missing and hands it the
# Config/ folder and its file. When there is no configuration yet (a package
# carries only the shipped one, config.xml.default beside the folder, so
# that an upgrade never replaces the calibration), it is made of the shipped
# one. Run by the install step (as root, installing to the real system) and
# by the package's post-installation step.
#   ztboard-group.sh <working directory> [group]
set -e
dir=$1
group=${2:-ztboard}
cfg=$dir/Config
[ -d "$cfg" ] && [ ! -L "$cfg" ] || { echo "ztboard-group: no $cfg" >&2; exit 1; }
if ! getent group "$group" >/dev/null 2>&1; then
  groupadd --system "$group"
fi
# The group may change the folder's entries: while root works on the file
# they are taken from it, so that no link put in the file's place can turn
# root's copy, chgrp or chmod onto another file.
chown root:root "$cfg"
chmod 0755 "$cfg"
file=$cfg/config.xml
if [ ! -e "$file" ] && [ ! -L "$file" ] && [ -f "$dir/config.xml.default" ]; then
  cp "$dir/config.xml.default" "$file"
fi
if [ -f "$file" ] && [ ! -L "$file" ] && [ "$(stat -c %h "$file")" = 1 ]; then
  chgrp "$group" "$file"
  chmod 0664 "$file"
elif [ -e "$file" ] || [ -L "$file" ]; then
  echo "ztboard-group: $file is not a plain file; left alone" >&2
fi
chgrp "$group" "$cfg"
chmod 2775 "$cfg"
