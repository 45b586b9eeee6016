#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up everything and runs every test, in phases:
#   build                     the program, the tests and the benchmarks
#   tests                     unit (the simulated PC), real backends, the
#                             binary in tmux and in xterm, render, build, package
#   sound server              the real-time sound tier through a private
#                             PulseAudio, then through a private PipeWire
#   sanitizers                unit, real and the rest again under
#                             AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzzing                   short libFuzzer runs, ZELTRAN_FUZZ_SECONDS each
# This is the whole run CI makes.  With --quick it builds what changed and
# runs the unit and real-backend tiers only: the check before a commit.
#
# Each phase is announced as it starts and timed; a ctest phase shows only
# what went wrong, why each skipped test was skipped, and ctest's own
# closing lines.  Everything printed goes to a log named at the end, with
# each ctest phase's full per-test output beside it.  The exit status is 0
# only when every phase passed; the run stops at the first phase that fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
fuzz_seconds=${ZELTRAN_FUZZ_SECONDS:-20}
export ZELTRAN_FUZZ_SECONDS=$fuzz_seconds

usage() { echo "usage: scripts/test.sh [--quick]"; }
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  -h | --help) usage; exit 0 ;;
  *) echo "test.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
esac

./scripts/setup.sh --test || exit 1

logs="$top/build-test/logs"
mkdir -p "$logs"
log="$logs/test.log"
: >"$log"
width=${COLUMNS:-$(tput cols 2>/dev/null || echo 80)}
((width >= 40)) || width=80
tty=0
[[ -t 1 ]] && tty=1
phase_detail=""
# shellcheck source=scripts/lib-test-phases.sh
. "$top/scripts/lib-test-phases.sh"

number=0
summary=()

# phase TITLE SHORT FUNCTION: runs one phase, times it, and ends the run
# on failure; SHORT names it in the table at the end.
phase() {
  local title=$1 short=$2 fn=$3 started=$SECONDS rc
  number=$((number + 1))
  phase_detail=""
  say "[$number/$total] $title"
  "$fn"
  rc=$?
  local took=$((SECONDS - started)) result=passed
  ((rc == 0)) || result=FAILED
  say "      $result in $(minutes "$took")"
  summary+=("$(printf '%-5s  %-6s  %5s  %-30s  %s' "$number/$total" "$result" "$(minutes "$took")" "$phase_detail" "$short")")
  if ((rc != 0)); then
    finish 1
  fi
}

finish() {
  local rc=$1
  {
    echo
    printf '%-5s  %-6s  %5s  %-30s  %s\n' "Phase" "Result" "Time" "Tests" "What"
    printf '%s\n' "${summary[@]}"
    for ((n = number + 1; n <= total; n++)); do printf '%-5s  %-6s  %5s  %-30s  %s\n' "$n/$total" "-" "-" "" "${later[n]}"; done
    printf '%-5s  %-6s  %5s\n' "total" "" "$(minutes "$SECONDS")"
  } | tee -a "$log" | fit
  echo "full log: $log"
  echo "(beside it: each ctest phase's per-test output, each build's output)"
  if ((rc == 0)); then echo "== all tests passed"; else echo "== a phase failed"; fi
  exit "$rc"
}


# The phases.
build_main() {
  if ((quick)); then
    build_tree build-test "-DCMAKE_BUILD_TYPE=RelWithDebInfo" zeltran zeltran_unit zeltran_real zeltran_silent
  else
    build_tree build-test "-DCMAKE_BUILD_TYPE=RelWithDebInfo"
  fi
}
quick_tests() {
  # The real-backend tests mostly wait on pseudo-terminals and timers, so
  # more of them run at once than there are cores.
  run_ctest build-test quick -L '^(unit|real)$' -j "$((jobs < 4 ? 8 : jobs * 2))"
}
main_tests() { run_ctest build-test tests -LE '^sound-server$' -j "$jobs"; }
# The tier runs on its own, after the tests above: the sound server and the
# playback thread need the CPU within a few milliseconds whenever an edge
# is written over the queued stream, so it is not run beside other work.
pulse_tests() { run_ctest build-test pulseaudio -L '^sound-server$' -R '^SoundServerPulseAudio\.'; }
pipewire_tests() { run_ctest build-test pipewire -L '^sound-server$' -R '^SoundServerPipeWire\.'; }
sanitizer_tests() {
  build_tree build-asan "-DCMAKE_BUILD_TYPE=Debug -DZELTRAN_SANITIZE=ON" || return 1
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build-asan sanitizers -LE '^(e2e|x11|sound-server)$' -j "$jobs"
}
fuzz_tests() {
  local targets
  targets=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
  # shellcheck disable=SC2086
  CXX=clang++ build_tree build-fuzz "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTRAN_FUZZ=ON -DZELTRAN_TESTS=OFF" \
    $targets || return 1
  run_ctest build-fuzz fuzz -L '^fuzz$' -j "$jobs"
}

# The phases: title, the table's short name, the function.
if ((quick)); then
  plan=("build what changed|build|build_main"
        "unit and real-backend tiers|unit and real tiers|quick_tests")
else
  plan=("build|build|build_main"
        "unit, real, e2e, x11, render, build and package tiers|all but sound server, fuzz|main_tests"
        "sound-server tier through PulseAudio|sound server: PulseAudio|pulse_tests"
        "sound-server tier through PipeWire|sound server: PipeWire|pipewire_tests"
        "build and tiers but e2e under ASan and UBSan|ASan and UBSan|sanitizer_tests"
        "fuzzing, ${fuzz_seconds}s per target|fuzzing|fuzz_tests")
fi
total=${#plan[@]}
later=("")
for step in "${plan[@]}"; do IFS='|' read -r _ short _ <<<"$step"; later+=("$short"); done
for step in "${plan[@]}"; do
  IFS='|' read -r title short fn <<<"$step"
  phase "$title" "$short" "$fn"
done
finish 0
