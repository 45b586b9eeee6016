#!/usr/bin/env bash
# Sets up, builds and starts Zeltran in its working folder
# (${XDG_DATA_HOME:-~/.local/share}/zeltran, made on first run with the
# shipped catalogue).  Arguments go to the program ("/1": no mouse).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRAN_TESTS=OFF >/dev/null
ninja -C "$top/build-release" zeltran >/dev/null
ZELTRAN_BIN="$top/build-release/zeltran" ZELTRAN_SHARE="$top/data" exec "$top/scripts/zeltran-start" "$@"
