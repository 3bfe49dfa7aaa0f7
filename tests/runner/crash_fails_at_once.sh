#!/usr/bin/env bash
# A Windows program that crashes, on its main thread or on another one, ends its test at once
# with the access violation's exit code (0xC0000005's low byte, 5) and its output intact.
#   crash_fails_at_once.sh win32|win64 crashing_program.exe
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: crash_fails_at_once.sh win32|win64 crashing_program.exe" >&2; exit 2; }
arch=$1
program=$2
# Far above what a crash takes, far below CTest's limit: reaching it means something waited.
bound=60
status=0
for where in main thread; do
  [ $where = main ] && says="crashing on the main thread" || says="crashing on the second thread"
  started=$SECONDS
  out=$(MIVO_WINEARCH=$arch timeout $bound "$root/scripts/wintest" "$program" $where 2>&1)
  rc=$?
  took=$((SECONDS - started))
  if [ $rc -eq 124 ]; then
    echo "FAILED: $where: the runner had not returned $bound s after the crash (a debugger or a dialog waiting)"
    status=1
    continue
  fi
  if [ $rc -ne 5 ]; then
    echo "FAILED: $where: exit $rc, not the access violation's 5"
    status=1
  fi
  if ! grep -q "^$says" <<<"$out"; then
    echo "FAILED: $where: the program's output did not come through; it printed:"
    echo "$out"
    status=1
  fi
  echo "$where: exit $rc after ${took} s"
done
exit $status
