#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, build and script file names its licence in its first lines
# (an SPDX identifier), and the licence's text is in the repository.
set -euo pipefail
top=${1:?usage: licence_test.sh SOURCE-DIR}
cd "$top"
want='SPDX-License-Identifier: GPL-3.0-or-later'
grep -q 'GNU GENERAL PUBLIC LICENSE' LICENSE || { echo "LICENSE lacks the licence's text"; exit 1; }
grep -q 'Version 3' LICENSE || { echo "LICENSE is not version 3"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -type f ! -path './build*' ! -path './.git/*' | sed 's|^\./||')
fi
missing=0
while IFS= read -r f; do
  case "$f" in
    *.cpp|*.h|*.cmake|*.sh|CMakeLists.txt|*/CMakeLists.txt|scripts/*|.ci/run) ;;
    *) continue ;;
  esac
  [[ -f "$f" ]] || continue
  if ! head -n 3 "$f" | grep -qF "$want"; then
    echo "no licence line: $f"
    missing=$((missing + 1))
  fi
done <<<"$files"
if ((missing)); then
  echo "$missing files lack '$want' in their first three lines"
  exit 1
fi
echo "every source file names its licence"
