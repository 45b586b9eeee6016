#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building Zeltran needs on Debian 12 (and, with --test, what
# its tests need), through sudo when not run as root.  Installs nothing that
# is already there.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev
          libpulse-dev libasound2-plugins alsa-utils libsndfile1-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev tmux clang libclang-rt-14-dev pulseaudio pulseaudio-utils
             pipewire pipewire-pulse wireplumber dbus-daemon
             cwdaemon tlf iproute2 util-linux procps lintian strace xvfb xterm xfonts-base xdotool)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
