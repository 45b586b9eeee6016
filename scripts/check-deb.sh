#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build tree with CPack and checks it: its
# name, the files it installs, the run-time dependencies computed from the
# linked libraries, that the program and zeltran-start run from its
# contents, and that lintian reports no error (where lintian is installed).
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/zeltran_${version}_${arch}.deb"
[[ -f "$deb" ]] || { ls "$work/out"; fail "no zeltran_${version}_${arch}.deb"; }
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The files: exactly these, owned by root, nothing outside /usr.
dpkg-deb -c "$deb" >"$work/list"
files=$(awk '$1 !~ /^d/ {print $6}' "$work/list" | sort)
expected=$(printf '%s\n' ./usr/bin/zeltran ./usr/bin/zeltran-start ./usr/share/doc/zeltran/changelog.gz \
  ./usr/share/doc/zeltran/copyright ./usr/share/man/man1/zeltran.1.gz ./usr/share/man/man1/zeltran-start.1.gz \
  ./usr/share/zeltran/ZELTRAN.WRD ./usr/share/zeltran/ZELTRAN.ZLT | sort)
[[ "$files" == "$expected" ]] || { diff <(echo "$expected") <(echo "$files") || true; fail "unexpected file list"; }
awk '$2 != "root/root" {exit 1}' "$work/list" || fail "a file not owned by root"
grep -q '^-rwxr-xr-x .* ./usr/bin/zeltran$' "$work/list" || fail "zeltran is not an executable 0755"
grep -q '^-rw-r--r-- .* ./usr/share/man/man1/zeltran.1.gz$' "$work/list" || fail "man page mode"

# The dependencies: computed from the libraries the binary links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in $(objdump -p "$build/zeltran" | awk '$1 == "NEEDED" {print $2}'); do
  pkg=$(dpkg -S "$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')" 2>/dev/null | head -1 | cut -d: -f1) || true
  [[ -n "$pkg" ]] || continue
  [[ ",$depends," == *", $pkg "* || ",$depends," == *",$pkg "* || ",$depends," == *", $pkg,"* || ",$depends," == *",$pkg,"* ]] ||
    fail "Depends lacks $pkg (for $lib)"
done
for pkg in libsndfile1 libasound2 libpulse0 libtinfo6 libc6 libstdc++6; do
  [[ "$depends" == *"$pkg "* || "$depends" == *"$pkg," || "$depends" == *"$pkg" ]] || fail "Depends lacks $pkg"
done

# The man pages are the ones in the source, compressed, and each reads on
# its own (man -l, outside any man folder), without a warning from groff.
dpkg-deb -x "$deb" "$work/root"
for page in zeltran zeltran-start; do
  packaged="$work/root/usr/share/man/man1/$page.1.gz"
  cmp <(gzip -dc "$packaged") "$(dirname "$0")/../data/$page.1" ||
    fail "the packaged man page $page.1 differs from data/$page.1"
  if command -v man >/dev/null; then
    shown=$(cd / && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$packaged" 2>"$work/man.err") ||
      fail "man -l $page.1.gz failed: $(cat "$work/man.err")"
    [[ ! -s "$work/man.err" ]] || fail "man -l $page.1.gz warns: $(cat "$work/man.err")"
    grep -q "^ *$page - " <<<"$shown" || fail "man -l $page.1.gz shows no NAME line for $page"
  fi
done

# The copyright file is machine-readable and names the licence.
copyright="$work/root/usr/share/doc/zeltran/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: GPL-3+$' "$copyright" || fail "the copyright file names no GPL-3+ licence"

# What was packaged runs: zeltran-start makes its folder with the shipped
# catalogue, and the render mode writes a file.
export ZELTRAN_HOME="$work/home"
out=$(ZELTRAN_BIN="$work/root/usr/bin/zeltran" "$work/root/usr/bin/zeltran-start" --version </dev/null)
[[ "${out%%$'\n'*}" == "zeltran $version" ]] || fail "zeltran-start --version said: $out"
cmp "$work/home/ZELTRAN.ZLT" "$work/root/usr/share/zeltran/ZELTRAN.ZLT" || fail "catalogue not copied"
echo "paris" | "$work/root/usr/bin/zeltran" --render -o "$work/paris.flac" </dev/stdin
[[ -s "$work/paris.flac" ]] || fail "the packaged binary wrote no audio"

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"
  echo "lintian: $(grep -c '^E:' "$work/lintian.log" || true) errors, $(grep -c '^W:' "$work/lintian.log" || true) warnings"
else
  echo "lintian is not installed: its check is skipped"
fi
echo "check-deb: the package is good"
