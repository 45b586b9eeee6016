#!/usr/bin/env bash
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

# Prints its input with every line cut to the terminal's width (the log
# keeps them whole).
fit() { awk -v w="$width" '{ if (length($0) > w) print substr($0, 1, w - 3) "..."; else print }'; }
# Prints a line on the terminal and in the log.
say() { echo "$*" | tee -a "$log" | fit; }
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

number=0
summary=()
phase_detail=""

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
  echo "full log: $log (per-test output of each ctest phase beside it)"
  if ((rc == 0)); then echo "== all tests passed"; else echo "== a phase failed"; fi
  exit "$rc"
}

# quietly OUT COMMAND...: runs the command with its output in OUT and in
# the log; on a terminal a one-line count of ninja's steps, or of ctest's
# finished tests, stands for it, and a test that did not pass is named at
# once.  The command's exit status.
quietly() {
  local out=$1
  shift
  "$@" 2>&1 | tee "$out" | tee -a "$log" | awk -v tty="$tty" -v w="$width" '
    function clear() { if (tty) printf "\r\033[K" }
    /^\[[0-9]+\/[0-9]+\] / {
      if (tty) { split(substr($1, 2), n, "/"); printf "\r      built %d of %d ", n[1], n[2]; fflush() }
      next
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      split($1, n, "/")
      if ($0 !~ / Passed +[0-9.]+ sec$/ && $0 !~ /Skipped/) {
        line = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line); gsub(/ \.+ */, " ", line)
        line = "      not passed: " line
        clear(); print (length(line) > w ? substr(line, 1, w - 3) "..." : line); fflush()
      }
      if (tty) { printf "\r      %d of %d tests done ", n[1], n[2]; fflush() }
    }
    END { clear() }'
  return "${PIPESTATUS[0]}"
}

# build_tree BUILD_DIR "CMAKE ARGS" [TARGETS...]: configures and builds;
# on failure shows the build's output from its first error on.
build_tree() {
  local dir=$1 args=$2
  shift 2
  local out="$logs/$(basename "$dir").build.log"
  # shellcheck disable=SC2086
  quietly "$out" cmake -S . -B "$dir" -G Ninja $args && quietly "$out.ninja" ninja -C "$dir" "$@"
  local rc=$?
  if ((rc != 0)); then
    cat "$out.ninja" >>"$out" 2>/dev/null
    echo "      the build failed; its output from the first error on:"
    awk '/^FAILED: |CMake Error|error:/ { on = 1 } on' "$out" | head -n 80
    rm -f "$out.ninja"
    return "$rc"
  fi
  cat "$out.ninja" >>"$out"
  rm -f "$out.ninja"
  echo "      $(basename "$dir"): $(grep -c '^\[[0-9]*/[0-9]*\] ' "$out") build steps"
}

# run_ctest BUILD_DIR NAME [CTEST ARGS...]: runs ctest with the arguments;
# then shows why each skipped test (or test case run inside one) was
# skipped, the end of each failed test's output, and ctest's own closing
# lines.  The per-test output is kept in NAME.tests.log beside the log.
run_ctest() {
  local dir=$1 name=$2
  shift 2
  local out="$logs/$name.ctest.log" details="$logs/$name.tests.log"
  (cd "$dir" && quietly "$out" ctest --output-on-failure --no-tests=error "$@")
  local rc=$?
  cp "$dir/Testing/Temporary/LastTest.log" "$details" 2>/dev/null || : >"$details"
  # Why each was skipped: GoogleTest's message after "Skipped", or a
  # script's own "SKIP:" line.
  # The reasons are grouped, each with the tests it kept from running.
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { test = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", test) }
    /: Skipped$/ { reason = ""; inskip = 1; next }
    inskip && /^\[  SKIPPED \] / {
      case_name = $0; sub(/^\[  SKIPPED \] /, "", case_name); sub(/ \([0-9]+ ms\)$/, "", case_name)
      print (reason == "" ? "(no reason given)" : reason) "\t" case_name; inskip = 0; next
    }
    inskip { reason = (reason == "" ? $0 : reason " " $0); next }
    /^SKIP: / { r = $0; sub(/^SKIP: /, "", r); print r "\t" test }
  ' "$details" | sort -u | awk -F '\t' '
    { n[$1]++; names[$1] = names[$1] "        " $2 "\n" }
    END { for (r in n) printf "      skipped, %d %s: %s\n%s", n[r], (n[r] == 1 ? "test" : "tests"), r, names[r] }
  ' | tee -a "$log" | fit
  if ((rc != 0)); then
    # The end of each failed test's output; all of it is in the details.
    awk '/^The following tests FAILED:$/ { on = 1; next } on && /^\t/ { print; next } { on = 0 }' "$out" |
      sed -E 's/^\t *[0-9]+ - //; s/ \([^()]*\)$//' | while IFS= read -r failed; do
      echo "      ---- the end of the output of $failed:"
      awk -v t="$failed" '
        /^[0-9]+\/[0-9]+ Testing: / { cur = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", cur) }
        cur == t && /^<end of output>$/ { on = 0 }
        cur == t && on { print }
        cur == t && /^Output:$/ { getline; on = 1 }' "$details" | tail -n 25
    done | tee -a "$log"
  fi
  # ctest's own closing lines, as it wrote them.
  awk '/tests passed, .* tests failed out of|No tests were found/ { on = 1 } on' "$out" | fit
  local summary_line skipped
  summary_line=$(grep -m1 'tests passed, .* tests failed out of' "$out")
  skipped=$(grep -c '(Skipped)$' "$out")
  if [[ -n "$summary_line" ]]; then
    local failed ran
    ran=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$summary_line")
    failed=$(sed -E 's/.* ([0-9]+) tests failed out of.*/\1/' <<<"$summary_line")
    phase_detail="$ran tests"
    # A test that runs a whole test binary (the sound-server tier) holds
    # many cases: they are counted too.
    local cases
    cases=$(grep -c '^\[       OK \] ' "$details")
    ((cases <= ran)) || phase_detail+=" ($cases cases)"
    ((failed == 0)) || phase_detail+=", $failed failed"
    ((skipped == 0)) || phase_detail+=", $skipped skipped"
  fi
  return "$rc"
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
