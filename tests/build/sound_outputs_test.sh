#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Configuration of the sound outputs, on what looks to CMake like a machine
# without the sound libraries (a pkg-config that does not know the modules
# named in ZT_HIDE): a build that cannot play stops unless it is asked for,
# and the outputs built are named.
#
#   tests/build/sound_outputs_test.sh SOURCE_DIR
set -u
src=${1:?usage: sound_outputs_test.sh SOURCE_DIR}
real=$(command -v pkg-config) || { echo "pkg-config is not installed"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zeltran-outputs.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

cat >"$work/pkg-config" <<SCRIPT
#!/bin/sh
for a in "\$@"; do
  for h in \${ZT_HIDE:-}; do
    [ "\$a" = "\$h" ] && exit 1
  done
done
exec "$real" "\$@"
SCRIPT
chmod +x "$work/pkg-config"

failures=0
n=0
# check HIDE EXPECT TEXT [CMAKE ARGS...]: configures in a fresh folder;
# EXPECT is ok or stop, TEXT must appear in what CMake printed.
check() {
  hide=$1 expect=$2 text=$3
  shift 3
  n=$((n + 1))
  out="$work/case$n.log"
  if ZT_HIDE=$hide cmake -S "$src" -B "$work/b$n" -G Ninja -DZELTRAN_TESTS=OFF \
       -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" "$@" >"$out" 2>&1; then
    got=ok
  else
    got=stop
  fi
  if [ "$got" != "$expect" ] || ! tr -s ' \n' ' ' <"$out" | grep -qF -- "$text"; then
    echo "FAILED: hidden '$hide', arguments '$*': expected $expect with \"$text\", got $got:"
    cat "$out"
    failures=$((failures + 1))
  else
    echo "ok: hidden '$hide', arguments '$*': $got, \"$text\""
  fi
  rm -rf "$work/b$n"
}

check "libpulse alsa" stop "libpulse-dev"
check "libpulse alsa" stop "-DZELTRAN_ALLOW_SILENT=ON"
check "libpulse alsa" ok "Sound outputs built: wav none" -DZELTRAN_ALLOW_SILENT=ON
check "libpulse" stop "pulse (libpulse, Debian package libpulse-dev)"
check "alsa" stop "alsa (libasound, Debian package libasound2-dev)"
check "libpulse" ok "Sound outputs built: alsa wav none" -DZELTRAN_AUDIO_OUTPUTS=alsa
check "libpulse" ok "Building without the sound outputs pulse" -DZELTRAN_ALLOW_SILENT=ON
check "" ok "Sound outputs built: pulse alsa wav none"
check "" ok "Sound outputs built: pulse wav none" -DZELTRAN_AUDIO_OUTPUTS=pulse
check "" stop "ZELTRAN_AUDIO_OUTPUTS is empty" -DZELTRAN_AUDIO_OUTPUTS=
check "" ok "Sound outputs built: wav none" -DZELTRAN_AUDIO_OUTPUTS= -DZELTRAN_ALLOW_SILENT=ON
check "" stop "no sound output \"oss\"" -DZELTRAN_AUDIO_OUTPUTS=oss

[ $failures -eq 0 ] || { echo "$failures of $n cases failed"; exit 1; }
echo "all $n cases passed"
