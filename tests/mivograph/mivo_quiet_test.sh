#!/usr/bin/env bash
# ./mivo as a user runs it prints no audio-device noise from the platform: render makes the
# graph manager scan for audio devices, which without a sound device made ALSA print errors.
#   mivo_quiet_test.sh [win32|win64]    the build whose mivograph runs
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
unset WINEDLLOVERRIDES
export MIVO_WINEARCH=${1:-win32}
err=$("$root/mivo" run "tonesrc seconds=0.1 ! render" 2>&1 >/dev/null)
rc=$?
# Either a renderer played it, or mivograph said why none could: anything else did not run.
if [ $rc -ne 0 ] && ! grep -q "^mivograph: render: " <<<"$err"; then
  echo "./mivo did not run the pipeline (exit $rc):"
  echo "$err"
  exit 1
fi
noise=$(grep -i "alsa" <<<"$err")
if [ -n "$noise" ]; then
  echo "./mivo printed the platform's audio noise:"
  echo "$noise"
  exit 1
fi
echo "./mivo printed no audio noise"
