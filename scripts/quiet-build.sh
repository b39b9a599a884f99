#!/usr/bin/env bash
# The release build of make run and make install, without a word unless it builds:
#   CONFIGURE=... BUILD=... quiet-build.sh TREE LOG
# CONFIGURE and BUILD are the commands that configure and build TREE. "Building the
# programs in TREE..." comes as soon as the build compiles or links anything (or makes the
# tree the first time), so a wait is never silent; a failed build shows its whole log
# (less make's directory lines), which stays in LOG either way.
set -uo pipefail
tree=$1
log=$2
mkdir -p "$(dirname "$log")"
: >"$log"

said=false
say() {
  $said && return
  echo "Building the programs in $tree..."
  said=true
}
[ -e "$tree/CMakeCache.txt" ] || say

{ bash -c "$CONFIGURE" && bash -c "$BUILD"; } 2>&1 | while IFS= read -r line; do
  printf '%s\n' "$line" >>"$log"
  case $line in
    *"Building "* | *"Linking "*) say ;;
  esac
done
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  grep -Ev '^[a-z]*make(\[[0-9]+\])?: (Entering|Leaving) directory' "$log"
  echo "The build failed; its log is $log." >&2
  exit 1
fi
