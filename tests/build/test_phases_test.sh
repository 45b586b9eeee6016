#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The ctest step of scripts/test.sh (run_ctest, scripts/lib-test-phases.sh)
# on a small project of stand-in tests: CI judges a run by its exit status
# and by ctest's closing lines, so a failing test must fail the step, the
# closing lines must reach standard output, a failure's own output and the
# reason of every skip must be shown, and no line may be wider than the
# terminal (the long ones stay in the log).
#   test_phases_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

long=$(printf 'x%.0s' {1..200})
# name | what the stand-in prints | its exit status
cases=(
  "Passes.WithALongLine|$long|0"
  "Fails.WithItsReason|the failure's own words|1"
  "Skips.AsAScriptDoes|SKIP: no widget here|77"
  "Skips.AsGoogleTestDoes|stand_in.cpp:12: Skipped\nno server to play to\n[  SKIPPED ] Skips.AsGoogleTestDoes (0 ms)|0"
)

# project NAME CASE...: a project of the given cases in $work/NAME.
project() {
  local dir="$work/$1"
  shift
  mkdir -p "$dir"
  {
    echo "cmake_minimum_required(VERSION 3.20)"
    echo "project(stand_ins NONE)"
    echo "enable_testing()"
    for c in "$@"; do
      IFS='|' read -r name says status <<<"$c"
      printf '%b\n' "$says" >"$dir/$name.out"
      echo "add_test(NAME $name COMMAND sh -c \"cat '$dir/$name.out'; exit $status\")"
      echo "set_tests_properties($name PROPERTIES SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")"
    done
  } >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" >/dev/null || { echo "cannot configure $dir"; exit 1; }
}

# step PROJECT [CTEST ARGS...]: runs the step as test.sh does, 80 columns
# wide and not on a terminal; its exit status in rc, what it printed in
# $work/printed.
step() {
  local dir="$work/$1"
  shift
  logs="$work/logs-$(basename "$dir")"
  mkdir -p "$logs"
  log="$logs/test.log"
  : >"$log"
  width=80
  tty=0
  phase_detail=""
  # shellcheck source=scripts/lib-test-phases.sh
  . "$source_dir/scripts/lib-test-phases.sh"
  run_ctest "$dir/build" step "$@" >"$work/printed" 2>&1
  rc=$?
}

shows() { grep -qF -- "$1" "$work/printed" || fail "$2: \"$1\" was not shown:"$'\n'"$(cat "$work/printed")"; }

project mixed "${cases[@]}"
step mixed
((rc != 0)) || fail "a failing test left the step's status 0"
shows "75% tests passed, 1 tests failed out of 4" "ctest's closing line"
shows "Total Test time (real)" "ctest's closing lines"
shows "The following tests FAILED:" "ctest's list of failures"
shows "the failure's own words" "the failed test's output"
shows "no widget here" "a script's reason to skip"
shows "no server to play to" "GoogleTest's reason to skip"
awk 'length($0) > 80 { exit 1 }' "$work/printed" || fail "a line wider than 80 columns was printed"
grep -qF "$long" "$work/logs-mixed/step.tests.log" || fail "the long line is not kept in the log"
[[ "$phase_detail" == "4 tests, 1 failed, 2 skipped" ]] || fail "the table's count: $phase_detail"

project passing "${cases[0]}" "${cases[2]}"
step passing
((rc == 0)) || fail "a step of passing and skipped tests failed: $(cat "$work/printed")"
shows "100% tests passed, 0 tests failed out of 2" "ctest's closing line"
shows "no widget here" "a script's reason to skip"

step passing -R '^NoSuchTest$'
((rc != 0)) || fail "a step that found no test passed"

if ((failures)); then exit 1; fi
echo "the ctest step: every check held"
