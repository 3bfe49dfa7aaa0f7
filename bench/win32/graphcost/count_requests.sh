#!/usr/bin/env bash
# Round trips to the Wine server per input sample, for one case and one of its three graphs:
# the write calls of the program's threads (each request is one), counted by strace over one pass
# and over three, so start-up and the graph's building cancel out.
#   bench/win32/graphcost/count_requests.sh "BufferFilter, 40 ms" with|hop|without SAMPLES
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exe=${GRAPHCOST_EXE:-$root/build/win32/bin/bench_graphcost.exe}
[ $# -eq 3 ] || { echo "usage: $0 CASE with|hop|without SAMPLES" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The server must already run, or its own calls would be counted too.
"$root/scripts/winerun" "$exe" --profile "$2" --rounds 1 --case "$1" >/dev/null 2>&1
count() {  # the last table strace prints is the 32-bit program's
  awk -v name="$1" '$NF == name { v = $4 } END { print v + 0 }' "$2"
}
for r in 1 3; do
  strace -f -c -e trace=write,futex -o "$out/$r" "$root/scripts/winerun" "$exe" --profile "$2" --rounds $r \
    --case "$1" >/dev/null 2>&1
done
awk -v w1="$(count write "$out/1")" -v w3="$(count write "$out/3")" -v f1="$(count futex "$out/1")" \
  -v f3="$(count futex "$out/3")" -v n="$3" -v c="$1" -v g="$2" \
  'BEGIN { printf "%s, %s: %.2f server requests, %.2f futex calls per sample\n", c, g, (w3 - w1) / (2 * n), (f3 - f1) / (2 * n) }'
