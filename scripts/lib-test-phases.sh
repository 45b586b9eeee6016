# SPDX-License-Identifier: GPL-3.0-or-later
# The steps a phase of scripts/test.sh is made of, sourced by it (and by
# the test of these steps, tests/build/test_phases_test.sh).  They expect
#   log           the run's log, where everything printed is appended
#   logs          the folder of the log, where each step keeps its output
#   width         the terminal's width: lines printed are cut to it
#   tty           1 when standard output is a terminal (a line of progress)
# and set phase_detail to what a ctest phase counted.

# Prints its input with every line cut to the terminal's width (the log
# keeps them whole).
fit() { awk -v w="$width" '{ if (length($0) > w) print substr($0, 1, w - 3) "..."; else print }'; }
# Prints a line on the terminal and in the log.
say() { echo "$*" | tee -a "$log" | fit; }
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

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
