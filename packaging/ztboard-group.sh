#!/bin/sh
# Gives the boards' users, and only them, the right to change the shared
# configuration: creates their group when it is missing and hands it the
# Config/ folder and its file. Run by the install step (as root, installing
# to the real system) and by a package's post-installation step.
#   ztboard-group.sh <working directory> [group]
set -e
dir=$1
group=${2:-ztboard}
[ -d "$dir/Config" ] || { echo "ztboard-group: no $dir/Config" >&2; exit 1; }
if ! getent group "$group" >/dev/null 2>&1; then
  groupadd --system "$group"
fi
chgrp "$group" "$dir/Config"
chmod 2775 "$dir/Config"
if [ -f "$dir/Config/config.xml" ]; then
  chgrp "$group" "$dir/Config/config.xml"
  chmod 0664 "$dir/Config/config.xml"
fi
