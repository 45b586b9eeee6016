#!/bin/sh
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

base=$(mktemp -d "${TMPDIR:-/tmp}/zeltran-pulse.XXXXXX") || exit 2
daemon_pid=""
parec_pid=""

cleanup() {
  if [ -n "$parec_pid" ]; then
    kill -INT "$parec_pid" 2>/dev/null
    wait "$parec_pid" 2>/dev/null
    parec_pid=""
  fi
  if [ -n "$daemon_pid" ]; then
    kill -TERM "$daemon_pid" 2>/dev/null
    i=0
    while kill -0 "$daemon_pid" 2>/dev/null && [ $i -lt 50 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    kill -KILL "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
    daemon_pid=""
  fi
  rm -rf "$base"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 129' HUP

mkdir -p "$base/run" "$base/home/.config/pulse"
chmod 700 "$base/run"
export XDG_RUNTIME_DIR="$base/run"
export HOME="$base/home"
export XDG_CONFIG_HOME="$base/home/.config"
export PULSE_SERVER="unix:$base/run/native"
export PULSE_RUNTIME_PATH="$base/run/pulse"
unset DBUS_SESSION_BUS_ADDRESS PULSE_SINK PULSE_SOURCE
export ZELTRAN_PULSE_SINK=zeltran
export ZELTRAN_PULSE_MONITOR=zeltran.monitor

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
daemon_pid=$!
export ZELTRAN_SERVER_PIDS="$daemon_pid"

i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -ge 100 ] || ! kill -0 "$daemon_pid" 2>/dev/null; then
    echo "with-pulse.sh: the private PulseAudio server did not start" >&2
    cat "$base/pulse.log" >&2 2>/dev/null
    cleanup
    exit 2
  fi
  sleep 0.05
done
pactl set-default-sink zeltran >/dev/null 2>&1

if [ -n "$record" ]; then
  parec -d zeltran.monitor --latency-msec=5 --rate=48000 --channels=1 --format=s16le \
    --file-format=wav "$record" &
else
  parec -d zeltran.monitor --latency-msec=5 --rate=48000 --channels=1 --format=s16le >/dev/null &
fi
parec_pid=$!
sleep 2

"$@"
rc=$?
if [ $rc -ne 0 ] && [ -s "$base/pulse.log" ]; then
  echo "with-pulse.sh: the command failed; the server's last log lines:" >&2
  tail -n 20 "$base/pulse.log" >&2
fi
if ! kill -0 "$daemon_pid" 2>/dev/null; then
  echo "with-pulse.sh: the private PulseAudio server ended during the command" >&2
fi

cleanup
exit $rc
