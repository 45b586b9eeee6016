#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs bench_sound_server (the sending cost through the sound server and the
# key-to-sidetone latency) against a private server of each kind installed:
# PulseAudio (scripts/with-pulse.sh) and PipeWire with pipewire-pulse
# (scripts/with-pipewire.sh).
#
#   bench/sound_servers.sh [BUILD-DIR [seconds-per-cost-run [closures-per-case]]]
#
# Under PipeWire the sidetone is measured twice: with the recording in 5 ms
# blocks (the graph then runs at 256 frames while the program's stream is
# stopped, and changes its cycle when it starts again), and in 64-frame
# blocks (the program's own cycle, which the graph then keeps).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-test}
[ $# -gt 0 ] && shift
bench="$build/bench_sound_server"
[ -x "$bench" ] || { echo "sound_servers.sh: $bench is not built" >&2; exit 2; }
rc=0
ran=0
if command -v pulseaudio >/dev/null 2>&1; then
  echo "== PulseAudio ($(pulseaudio --version 2>/dev/null))"
  "$top/scripts/with-pulse.sh" "$bench" "$@" || rc=1
  ran=1
fi
if command -v pipewire >/dev/null 2>&1 && command -v pipewire-pulse >/dev/null 2>&1 &&
  command -v wireplumber >/dev/null 2>&1; then
  echo "== PipeWire's PulseAudio service ($(pipewire --version 2>/dev/null | grep -i 'libpipewire' | head -n 1))"
  "$top/scripts/with-pipewire.sh" "$bench" "$@" || rc=1
  # Once more, the sidetone alone, with the recording at the program's own
  # cycle: the graph then runs at it whether the program's stream plays or
  # not, so that a stream started again does not change it.
  echo "== PipeWire's PulseAudio service, the recording in 64-frame blocks (the graph's cycle kept at the program's)"
  ZELTRAN_BENCH_CAPTURE_FRAMES=64 "$top/scripts/with-pipewire.sh" "$bench" 0 "${2:-40}" || rc=1
  ran=1
fi
[ $ran -eq 1 ] || echo "sound_servers.sh: neither PulseAudio nor PipeWire (pipewire, pipewire-pulse, wireplumber) is installed"
exit $rc
