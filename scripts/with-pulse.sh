#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private, headless PulseAudio server with a null
# sink, then stops that server (and only it).
#
#   scripts/with-pulse.sh [--record FILE.wav] COMMAND [ARGS...]
#
# No D-Bus and no session server are used: the daemon gets a private
# XDG_RUNTIME_DIR, HOME and configuration, listens on a unix socket of its
# own with anonymous access, and plays into a null sink "zeltran" at 48 kHz
# mono, 16-bit.  The command sees PULSE_SERVER (and ALSA's "pulse" and
# "default" PCMs reach the private server through it) plus
#   ZELTRAN_PULSE_SINK     the sink's name
#   ZELTRAN_PULSE_MONITOR  the source to record it from
#   ZELTRAN_SERVER_PIDS    the server's process (for its CPU time)
# A fresh null sink renders its first ~2 s in one block and stalls the first
# stream written to it, and with nothing recording it falls back to rendering
# in 2 s blocks.  So parec reads the monitor with a 5 ms latency for the whole
# run, attached about 2 s before the command starts: with --record into
# FILE.wav (stopped with SIGINT at the end, so that the file is finalised),
# otherwise into /dev/null.
# The exit status is the command's.
set -u

record=""
if [ "${1:-}" = "--record" ]; then
  [ $# -ge 2 ] || { echo "with-pulse.sh: --record needs a file" >&2; exit 2; }
  record=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: with-pulse.sh [--record FILE.wav] COMMAND [ARGS...]" >&2; exit 2; }

command -v pulseaudio >/dev/null 2>&1 || { echo "with-pulse.sh: pulseaudio is not installed" >&2; exit 2; }

# shellcheck source=scripts/lib-sound-server.sh
. "$(dirname "$0")/lib-sound-server.sh"
sound_server_begin pulse
mkdir -p "$base/home/.config/pulse"

cat >"$base/home/.config/pulse/daemon.conf" <<'EOF'
daemonize = no
exit-idle-time = -1
default-sample-format = s16le
default-sample-rate = 48000
alternate-sample-rate = 48000
default-sample-channels = 1
avoid-resampling = yes
flat-volumes = no
# Samples go through the socket, not shared memory: PulseAudio 16.1 aborts
# now and then (memblock.c, "n_imported > 0") when a client that shared
# memory with it goes away, which ended the real-time tier on this machine.
enable-memfd = no
enable-shm = no
EOF
cat >"$base/home/.config/pulse/client.conf" <<'EOF'
autospawn = no
enable-memfd = no
enable-shm = no
EOF

pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit=yes \
  --log-target="file:$base/pulse.log" \
  -L "module-native-protocol-unix socket=$base/run/native auth-anonymous=1" \
  -L "module-null-sink sink_name=zeltran format=s16le rate=48000 channels=1" \
  >/dev/null 2>&1 &
pids=$!
export ZELTRAN_SERVER_PIDS="$pids"

answers() { pactl info >/dev/null 2>&1; }
show_log() { cat "$base/pulse.log" 2>/dev/null; }
sound_server_wait "$pids" "the private PulseAudio server did not start" show_log answers
pactl set-default-sink zeltran >/dev/null 2>&1

if [ -n "$record" ]; then
  parec -d zeltran.monitor --latency-msec=5 --rate=48000 --channels=1 --format=s16le \
    --file-format=wav "$record" &
else
  parec -d zeltran.monitor --latency-msec=5 --rate=48000 --channels=1 --format=s16le >/dev/null &
fi
clients=$!
sleep 2

report() {
  if [ "$1" -ne 0 ] && [ -s "$base/pulse.log" ]; then
    echo "with-pulse.sh: the command failed; the server's last log lines:" >&2
    tail -n 20 "$base/pulse.log" >&2
  fi
  if ! kill -0 "$pids" 2>/dev/null; then
    echo "with-pulse.sh: the private PulseAudio server ended during the command" >&2
  fi
}
sound_server_run report "$@"
