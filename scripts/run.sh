#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts Zeltran in its working folder
# (${XDG_DATA_HOME:-~/.local/share}/zeltran, made on first run with the
# shipped catalogue).  Arguments go to the program ("/1": no mouse).
# The build shows its progress and every error; the program starts only
# when the build has succeeded.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-release"
"$top/scripts/setup.sh"

# The configuration says nothing unless it fails or warns.
[[ -f "$build/CMakeCache.txt" ]] || echo "run.sh: a first build, in $build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRAN_TESTS=OFF >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the configuration failed (see above); zeltran was not started" >&2
  exit 1
fi
sed -n '/^CMake Warning/,/^$/p' "$log" >&2

# The build: ninja's own progress and errors, unless there is nothing to do.
plan=$(cd "$build" && ninja -n zeltran 2>&1) || plan=""
if [[ "$plan" != *"ninja: no work to do."* ]]; then
  if ! (cd "$build" && ninja zeltran); then
    echo "run.sh: the build failed (see above); zeltran was not started" >&2
    exit 1
  fi
fi
rm -f "$log"
trap - EXIT
ZELTRAN_BIN="$build/zeltran" ZELTRAN_SHARE="$top/data" exec "$top/scripts/zeltran-start" "$@"
