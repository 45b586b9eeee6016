#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private, headless PipeWire with its PulseAudio
# service (pipewire-pulse) and a null sink, then stops those servers (and
# only them).  The counterpart of with-pulse.sh for the other server a
# desktop runs.
#
#   scripts/with-pipewire.sh COMMAND [ARGS...]
#
# No D-Bus and no desktop session are used: pipewire, wireplumber (which
# links new streams to the default sink) and pipewire-pulse get a private
# XDG_RUNTIME_DIR, HOME and configuration.  The graph runs at 48 kHz with
# the stock quantum settings (1024 by default, 16 the least a client may
# ask for) whatever machine it runs on, and plays into a null sink
# "zeltran", mono.  The command sees PULSE_SERVER plus
#   ZELTRAN_PULSE_SINK     the sink's name
#   ZELTRAN_PULSE_MONITOR  the source to record it from
#   ZELTRAN_SERVER_PIDS    the processes of the server (for their CPU time)
# The exit status is the command's.
set -u

[ $# -ge 1 ] || { echo "usage: with-pipewire.sh COMMAND [ARGS...]" >&2; exit 2; }
for p in pipewire pipewire-pulse wireplumber pactl pacat; do
  command -v $p >/dev/null 2>&1 || { echo "with-pipewire.sh: $p is not installed" >&2; exit 2; }
done

# shellcheck source=scripts/lib-sound-server.sh
. "$(dirname "$0")/lib-sound-server.sh"
sound_server_begin pipewire
mkdir -p "$base/home/.config/pipewire" "$base/home/.config/wireplumber" "$base/home/.local/state"
export XDG_STATE_HOME="$base/home/.local/state"
export PIPEWIRE_RUNTIME_DIR="$base/run"
unset DBUS_SYSTEM_BUS_ADDRESS PIPEWIRE_REMOTE DISPLAY WAYLAND_DISPLAY

cat >"$base/home/.config/pipewire/pipewire.conf" <<'EOF'
context.properties = {
    link.max-buffers          = 16
    core.daemon               = true
    core.name                 = pipewire-0
    default.clock.rate        = 48000
    default.clock.allowed-rates = [ 48000 ]
    default.clock.quantum     = 1024
    default.clock.min-quantum = 16
    default.clock.max-quantum = 2048
    support.dbus              = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = zeltran
            node.description = "Zeltran null sink"
            media.class      = Audio/Sink
            audio.rate       = 48000
            audio.channels   = 1
            audio.position   = [ MONO ]
            node.driver      = true
            priority.driver  = 30000
            priority.session = 30000
            monitor.channel-volumes = true
        }
    }
]
EOF

cat >"$base/home/.config/pipewire/pipewire-pulse.conf" <<EOF
context.properties = {
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
        args = {
            # the stock request, fragment and quantum limits
            server.address = [ "unix:$base/run/native" ]
        }
    }
]
stream.properties = { }
EOF

# wireplumber: the stock configuration without D-Bus, Bluetooth and the
# hardware monitors.
mkdir -p "$base/home/.config/wireplumber/main.lua.d" "$base/home/.config/wireplumber/bluetooth.lua.d"
sed -e 's/^ *#* *support\.dbus *=.*/  support.dbus = false/' -e '/name = bluetooth\.lua/d' \
  /usr/share/wireplumber/wireplumber.conf >"$base/home/.config/wireplumber/wireplumber.conf"
cat >"$base/home/.config/wireplumber/main.lua.d/51-zeltran.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.enabled = false
EOF
cat >"$base/home/.config/wireplumber/bluetooth.lua.d/51-zeltran.lua" <<'EOF'
bluez_monitor.enabled = false
EOF

show_pipewire_log() { cat "$base/pipewire.log"; }
show_logs() { tail -n 20 "$base/pipewire.log" "$base/wireplumber.log" "$base/pipewire-pulse.log"; }
socket_made() { [ -S "$base/run/pipewire-0" ]; }
sink_is_default() { timeout 2 pactl info 2>/dev/null | grep -q "Default Sink: zeltran"; }
# pipewire-pulse names the default sink by itself; the streams are linked
# to it by wireplumber, which may not have taken the sink on yet (it then
# refuses a stream: "no node available", an I/O error to the client).  So
# the servers are ready once a short stream to the default sink has played.
stream_plays() {
  head -c 1920 /dev/zero |
    timeout 3 pacat --raw --format=s16le --rate=48000 --channels=1 --client-name=with-pipewire >/dev/null 2>&1
}
ready() { sink_is_default && stream_plays; }

pipewire >"$base/pipewire.log" 2>&1 &
pids="$!"
sound_server_wait "" "the private PipeWire did not start" show_pipewire_log socket_made
wireplumber >"$base/wireplumber.log" 2>&1 &
pids="$pids $!"
pipewire-pulse >"$base/pipewire-pulse.log" 2>&1 &
pids="$pids $!"
export ZELTRAN_SERVER_PIDS="$pids"

sound_server_wait "" "the private pipewire-pulse did not come up with the null sink" show_logs ready

report() {
  if [ "$1" -ne 0 ]; then
    echo "with-pipewire.sh: the command failed; the servers' last log lines:" >&2
    show_logs >&2
  fi
}
sound_server_run report "$@"
