#!/usr/bin/env bash
# The two builds make the same demo, byte for byte: the 32-bit mivograph in the 32-bit prefix and
# the 64-bit one in the 64-bit prefix each write every demo output, and each file is compared.
#   demo_builds_match_test.sh WORKDIR
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: demo_builds_match_test.sh WORKDIR" >&2; exit 2; }
work=$1
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
for arch in win32 win64; do
  [ -f "$root/build/$arch/bin/mivograph.exe" ] || { echo "FAILED: the $arch build is not built" >&2; exit 1; }
  if ! MIVO_WINEARCH=$arch "$root/mivo" demo "$arch" >"$arch.log" 2>&1; then
    echo "FAILED: the $arch demo did not run:"
    cat "$arch.log"
    exit 1
  fi
done
status=0
files=$(cd win32 && find . -type f | sort)
[ -n "$files" ] || { echo "FAILED: the demo wrote nothing"; exit 1; }
if [ "$files" != "$(cd win64 && find . -type f | sort)" ]; then
  echo "FAILED: the builds wrote different files:"
  diff <(cd win32 && find . -type f | sort) <(cd win64 && find . -type f | sort)
  status=1
fi
for f in $files; do
  sum32=$(sha256sum <"win32/$f" | cut -c1-16)
  sum64=$( [ -f "win64/$f" ] && sha256sum <"win64/$f" | cut -c1-16)
  if [ "$sum32" = "$sum64" ]; then
    echo "same  $sum32  ${f#./}"
  else
    echo "DIFFERENT  32-bit $sum32  64-bit ${sum64:-missing}  ${f#./}"
    status=1
  fi
done
exit $status
