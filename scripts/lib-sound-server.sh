# SPDX-License-Identifier: GPL-3.0-or-later
# The part with-pulse.sh and with-pipewire.sh share, sourced by both: a
# private runtime folder and environment for a sound server, the wait for
# it to come up, the run of the command, and the stop of everything started
# (and only that), also when the script is interrupted.  The scripts start
# their own servers, add their pids to `pids` and any client of the server
# of their own (a recorder) to `clients`.

script=$(basename "$0")

# sound_server_begin NAME: a fresh folder $base (zeltran-NAME.*) holding the
# runtime folder and the home the server and the command see; the command
# sees which server it is (PulseAudio or PipeWire) in ZELTRAN_SOUND_SERVER.
sound_server_begin() {
  base=$(mktemp -d "${TMPDIR:-/tmp}/zeltran-$1.XXXXXX") || exit 2
  pids=""
  clients=""
  trap 'cleanup; exit 130' INT
  trap 'cleanup; exit 143' TERM
  trap 'cleanup; exit 129' HUP
  mkdir -p "$base/run" "$base/home/.config"
  chmod 700 "$base/run"
  export XDG_RUNTIME_DIR="$base/run"
  export HOME="$base/home"
  export XDG_CONFIG_HOME="$base/home/.config"
  export PULSE_SERVER="unix:$base/run/native"
  export PULSE_RUNTIME_PATH="$base/run/pulse"
  unset DBUS_SESSION_BUS_ADDRESS PULSE_SINK PULSE_SOURCE
  export ZELTRAN_PULSE_SINK=zeltran
  export ZELTRAN_PULSE_MONITOR=zeltran.monitor
  case $1 in
    pulse) export ZELTRAN_SOUND_SERVER=PulseAudio ;;
    pipewire) export ZELTRAN_SOUND_SERVER=PipeWire ;;
    *) export ZELTRAN_SOUND_SERVER="$1" ;;
  esac
}

# Stops the clients (SIGINT, so that a recorder finalises its file), then
# the servers (SIGTERM, and SIGKILL to one still running 5 s later), and
# removes the folder.
cleanup() {
  for pid in $clients; do
    kill -INT "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  clients=""
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $pids; do
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pids=""
  rm -rf "$base"
}

# sound_server_wait WATCH MESSAGE SHOW CHECK [ARGS...]: runs CHECK every
# 50 ms until it succeeds, 100 times at most, and sooner gives up when the
# process WATCH (if not empty) has ended.  Giving up, it says MESSAGE, runs
# SHOW (which prints the servers' logs), stops everything and exits with 2.
sound_server_wait() {
  watch=$1 message=$2 show=$3
  shift 3
  i=0
  until "$@"; do
    i=$((i + 1))
    if [ $i -ge 100 ] || { [ -n "$watch" ] && ! kill -0 "$watch" 2>/dev/null; }; then
      echo "$script: $message" >&2
      "$show" >&2
      cleanup
      exit 2
    fi
    sleep 0.05
  done
}

# sound_server_run REPORT COMMAND [ARGS...]: runs the command, then REPORT
# with its exit status (what the script says about a failure), stops
# everything and exits with the command's status.
sound_server_run() {
  report=$1
  shift
  "$@"
  rc=$?
  "$report" $rc
  cleanup
  exit $rc
}
