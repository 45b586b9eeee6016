#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One short fuzz run: the target from a copy of its corpus (the corpus in
# the source tree is left as it is), ZELTRAN_FUZZ_SECONDS long (20 by
# default).  Fails, with libFuzzer's report, when the target finds a fault.
#   run_fuzz.sh TARGET CORPUS_DIR
set -uo pipefail
target=$1
corpus_source=$2
seconds=${ZELTRAN_FUZZ_SECONDS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
if [[ -d "$corpus_source" ]]; then cp -r "$corpus_source/." "$work/corpus/"; fi
if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "$work/corpus" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "fuzzing $(basename "$target") found a fault"
  exit 1
fi
echo "$(basename "$target"): ${seconds}s, $(find "$work/corpus" -type f | wc -l) corpus entries, no fault"
