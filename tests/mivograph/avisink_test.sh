#!/usr/bin/env bash
# avisink end to end under Wine: files recorded by mivograph read back through the platform's File
# Source (Async) and AVI Splitter (mivograph's filesrc on a RIFF AVI file) into rawsink, every frame
# and audio byte compared with what the same filters deliver straight into rawsink, the read-back
# times with the file's chunk times; and through ffprobe: streams, counts, rates, durations. Also
# the OpenDML path (avisink riff=, small RIFF chunks), a recording stopped before its end
# (--timeout) and a disk that fills up (avisink failafter=): each leaves a file that reads back.
# Exits 77 (skipped) without ffprobe.
#   avisink_test.sh win32|win64 WORKDIR
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: avisink_test.sh win32|win64 WORKDIR" >&2; exit 2; }
arch=$1 work=$2
command -v ffprobe >/dev/null || { echo "skipped: ffprobe is missing"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
status=0
fail() {
  echo "FAILED: $*"
  status=1
}
mivo() { MIVO_WINEARCH=$arch "$root/mivo" "$@"; }
# Runs a pipeline that must succeed; its summary goes to NAME.out.
run() {
  local name=$1
  shift
  if ! mivo run "$@" >"$name.crlf" 2>"$name.err"; then
    fail "$name: mivograph exited $? on: $*"
    cat "$name.err"
    return 1
  fi
  tr -d '\r' <"$name.crlf" >"$name.out"
}
# One stream's entry from ffprobe, counting frames.
probe() {  # FILE v|a ENTRIES
  ffprobe -v error -count_frames -select_streams "$2:0" -show_entries "stream=$3" -of csv=p=0 "$1"
}
expect() {  # WHAT GOT WANTED
  [ "$2" = "$3" ] || fail "$1: $2, not $3"
}
# The frames of a rawsink log, in order: start times; the length of each in $lengths.
starts() { awk -F, 'NR > 1 { print $2 }' "$1"; }
# The chunk each video frame takes, from the times delivered (log) and the stream's rate: the
# nearest frame period from 0, or the next one when that is taken; its time as the AVI Splitter
# reads it back is chunk x 10^7 / rate. Prints the times expected, one a line.
video_times() {  # LOG RATE
  awk -F, -v rate="$2" 'NR > 1 && $4 > 0 {
      slot = int($2 * rate / 10000000 + 0.5); if (NR > 2 && slot <= last) slot = last + 1; last = slot
      printf "%d\n", slot * 10000000 / rate }' "$1"
}
# Equal within one 100-ns unit, line by line (the splitter's own rounding of chunk times).
same_times() {  # WHAT FILE-A FILE-B
  local diff
  diff=$(paste -d, "$2" "$3" | awk -F, '{ d = $1 - $2; if (d < -1 || d > 1 || $2 == "") { print NR": "$1" "$2; exit } }')
  [ "$(wc -l <"$2")" = "$(wc -l <"$3")" ] || diff="$(wc -l <"$2") times against $(wc -l <"$3")"
  [ -z "$diff" ] || fail "$1: read-back times differ at $diff"
}
# Audio read back runs on without gaps: each sample starts where the bytes before it end.
audio_times() {  # LOG BYTES-PER-SECOND
  awk -F, -v bps="$2" 'NR > 1 { printf "%d\n", total * 10000000 / bps; total += $4 }' "$1"
}

pattern="testvideosrc format=YUY2 width=640 height=480 fps=30"
vbf="VideoBufferFilter buffers=4 copy=1"

# 1. 90 frames of the pattern at 30 fps through the video buffer filter: 46 frames of 320x240 YV12
# at 15 fps in the file, byte for byte what the filter delivered.
run vb_ref "$pattern count=90 ! $vbf ! rawsink path=vb_ref.raw log=vb_ref.csv"
run vb "$pattern count=90 ! $vbf ! avisink path=vb.avi"
grep -q "^avisink: 'vb.avi': stream 0 (Video YV12 320x240 .*): 46 chunks, 0 empty, 5299200 bytes$" vb.out ||
  fail "vb: the summary's avisink line: $(grep '^avisink' vb.out)"
expect "vb.avi video" "$(probe vb.avi v codec_name,width,height,r_frame_rate,nb_read_frames)" "rawvideo,320,240,15/1,46"
expect "vb.avi duration" "$(ffprobe -v error -show_entries format=duration -of csv=p=0 vb.avi)" "3.066667"
expect "vb.avi streams" "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 vb.avi | tr '\n' ' ')" "video "
run vb_back "filesrc path=vb.avi ! rawsink path=vb_back.raw log=vb_back.csv"
grep -q "^filesrc: stream 0 of 1 (Video YV12 320x240 15.000 fps .*), through AVI Splitter$" vb_back.out ||
  fail "vb_back: not through the AVI Splitter: $(grep '^filesrc' vb_back.out)"
cmp -s vb_ref.raw vb_back.raw || fail "vb.avi: the frames read back are not the filter's"
video_times vb_ref.csv 15 >vb_want.txt
starts vb_back.csv >vb_got.txt
same_times "vb.avi" vb_got.txt vb_want.txt

# The same at the input's 30 fps (fps=): the frames the filter drops leave gaps, which empty
# chunks fill, so every frame reads back at the very time it was delivered.
run vb30 "$pattern count=90 ! $vbf ! avisink path=vb30.avi fps=30"
grep -q "^avisink: 'vb30.avi': stream 0 (Video YV12 320x240 .*): 89 chunks, 43 empty, 5299200 bytes$" vb30.out ||
  fail "vb30: the summary's avisink line: $(grep '^avisink' vb30.out)"
expect "vb30.avi video" "$(probe vb30.avi v r_frame_rate,nb_frames,nb_read_frames)" "30/1,89,46"
run vb30_back "filesrc path=vb30.avi ! rawsink path=vb30_back.raw log=vb30_back.csv"
cmp -s vb_ref.raw vb30_back.raw || fail "vb30.avi: the frames read back are not the filter's"
starts vb_ref.csv >vb30_want.txt
starts vb30_back.csv >vb30_got.txt
same_times "vb30.avi" vb30_got.txt vb30_want.txt

# 2. One graph, two branches: 151 frames of the video buffer filter and 10 s of 32 kHz mono from the
# audio resample filter in one file; read back through one filesrc into two rawsinks.
video="$pattern count=300 ! $vbf"
audio="tonesrc freq=440 seconds=10 ! AudioResample"
run av_ref "$video ! rawsink path=av_ref_v.raw log=av_ref_v.csv  $audio ! rawsink path=av_ref_a.raw log=av_ref_a.csv"
grep -q "^branch 2: tonesrc ! AudioResample ! rawsink$" av_ref.out || fail "av_ref: no line for branch 2"
run av "$video ! mux.  $audio ! mux.  avisink name=mux path=av.avi"
grep -q "^branch 1: testvideosrc ! VideoBufferFilter ! avisink (Input 0)$" av.out || fail "av: branch 1: $(cat av.out)"
grep -q "^branch 2: tonesrc ! AudioResample ! avisink (Input 1)$" av.out || fail "av: branch 2: $(cat av.out)"
abytes=$(stat -c %s av_ref_a.raw)
grep -q "^avisink: 'av.avi': stream 0 (Video YV12 .*): 151 chunks, 0 empty, 17395200 bytes; stream 1 (Audio PCM 32000 Hz 1 ch 16 bit .*): [0-9]* chunks, 0 empty, $abytes bytes$" av.out ||
  fail "av: the summary's avisink line: $(grep '^avisink' av.out)"
expect "av.avi video" "$(probe av.avi v codec_name,r_frame_rate,nb_read_frames)" "rawvideo,15/1,151"
expect "av.avi audio" "$(probe av.avi a codec_name,sample_rate,channels,nb_frames)" "pcm_s16le,32000,1,$((abytes / 2))"
run av_back "filesrc path=av.avi name=f  f.video ! rawsink path=av_back_v.raw log=av_back_v.csv  f.audio ! rawsink path=av_back_a.raw log=av_back_a.csv"
grep -q "^filesrc: stream 1 of 2 (Audio PCM 32000 Hz 1 ch 16 bit .*), through AVI Splitter$" av_back.out ||
  fail "av_back: audio not through the AVI Splitter: $(grep '^filesrc' av_back.out)"
cmp -s av_ref_v.raw av_back_v.raw || fail "av.avi: the frames read back are not the filter's"
cmp -s av_ref_a.raw av_back_a.raw || fail "av.avi: the audio read back is not the filter's"
video_times av_ref_v.csv 15 >av_want_v.txt
starts av_back_v.csv >av_got_v.txt
same_times "av.avi video" av_got_v.txt av_want_v.txt
audio_times av_back_a.csv 64000 >av_want_a.txt
starts av_back_a.csv >av_got_a.txt
same_times "av.avi audio" av_got_a.txt av_want_a.txt

# 3. OpenDML: RIFF chunks of 1 MiB make the same recording an AVI with AVIX chunks, super and
# standard indexes; both readers take all of it.
run odml "$video ! mux.  $audio ! mux.  avisink name=mux path=odml.avi riff=1048576"
grep -q "RIFF chunks (OpenDML)$" odml.out || fail "odml: the summary names no OpenDML chunks: $(grep '^avisink' odml.out)"
[ "$(grep -ao AVIX odml.avi | wc -l)" -gt 1 ] || fail "odml.avi: fewer than 2 AVIX chunks"
expect "odml.avi video" "$(probe odml.avi v nb_read_frames)" "151"
run odml_back "filesrc path=odml.avi name=f  f.video ! rawsink path=odml_back_v.raw  f.audio ! rawsink path=odml_back_a.raw"
cmp -s av_ref_v.raw odml_back_v.raw || fail "odml.avi: the frames read back are not the filter's"
cmp -s av_ref_a.raw odml_back_a.raw || fail "odml.avi: the audio read back is not the filter's"

# 4. A recording of two branches stopped before its end (--timeout): the file is finished at the
# stop, both streams whole chunks from their start.
small="testvideosrc format=YV12 width=16 height=16 fps=30"
mivo run "$small count=100000000 ! mux.  tonesrc seconds=100000 ! mux.  avisink name=mux path=stopped.avi" --timeout 1 \
  >stopped.out 2>stopped.err
rc=$?
expect "stopped: exit" "$rc" "3"
n=$(probe stopped.avi v nb_read_frames)
[ -n "$n" ] && [ "$n" -gt 0 ] || fail "stopped.avi: ffprobe reads no frames ($(ffprobe -v error stopped.avi 2>&1 | head -2))"
expect "stopped.avi header" "$(probe stopped.avi v nb_frames)" "$n"
samples=$(probe stopped.avi a nb_frames)
[ -n "$samples" ] && [ "$samples" -gt 0 ] 2>/dev/null || fail "stopped.avi: no audio ($samples)"
run stopped_ref "$small count=$n ! rawsink path=stopped_ref_v.raw  tonesrc seconds=$((samples / 44100 + 1)) ! rawsink path=stopped_ref_a.raw"
run stopped_back "filesrc path=stopped.avi name=f  f.video ! rawsink path=stopped_back_v.raw  f.audio ! rawsink path=stopped_back_a.raw"
cmp -s stopped_ref_v.raw stopped_back_v.raw || fail "stopped.avi: its $n frames read back are not the pattern's"
expect "stopped.avi audio read back" "$(stat -c %s stopped_back_a.raw)" "$((samples * 4))"
cmp -s -n "$((samples * 4))" stopped_ref_a.raw stopped_back_a.raw || fail "stopped.avi: its audio is not the tone's"
echo "stopped.avi: $n frames and $samples audio frames read back"

# 5. A disk that fills up: the run stops with the path and the Win32 error, and what was written
# reads back as whole chunks, the first ones of the recording, wherever the disk ran out.
two="$small count=60 ! mux.  tonesrc seconds=2 ! mux.  avisink name=mux"
run full "$two path=full.avi"
run full_ref "$small count=60 ! rawsink path=full_ref_v.raw  tonesrc seconds=2 ! rawsink path=full_ref_a.raw"
size=$(stat -c %s full.avi)
movi=$(grep -abo movi full.avi | head -1 | cut -d: -f1)
# In the first chunks, mid-recording (the middle of a chunk, most likely) and in the indexes.
for at in $((movi + 2000)) $((size / 2 + 1)) $((size - 40)); do
  f=full_$at.avi
  mivo run "$two path=$f failafter=$at" >"$f.out" 2>"$f.err"
  rc=$?
  expect "$f: exit" "$rc" "1"
  grep -q "^mivograph: avisink: cannot write '$f': HRESULT_FROM_WIN32(ERROR_DISK_FULL) (0x80070070)" <(tr -d '\r' <"$f.err") ||
    fail "$f: the error: $(cat "$f.err")"
  [ "$(stat -c %s "$f")" -le "$at" ] || fail "$f: longer than the $at bytes the disk took"
  errors=$(ffprobe -v error -show_streams "$f" 2>&1 >/dev/null)
  [ -z "$errors" ] || fail "$f: ffprobe: $errors"
  # Each stream that holds chunks (early on, the audio may hold none yet).
  for kind in video audio; do
    : >"$f.$kind"
    case $(probe "$f" "${kind:0:1}" nb_frames) in 0 | N/A | "") continue ;; esac
    if ! mivo run "filesrc path=$f stream=$kind ! rawsink path=$f.$kind" >"$f.back" 2>&1; then
      fail "$f: its $kind does not read back: $(cat "$f.back")"
      continue
    fi
    grep -q "through AVI Splitter" "$f.back" || fail "$f: its $kind not through the AVI Splitter: $(grep filesrc "$f.back")"
  done
  cmp -s -n "$(stat -c %s "$f.video")" "$f.video" full_ref_v.raw || fail "$f: its frames are not the first ones recorded"
  cmp -s -n "$(stat -c %s "$f.audio")" "$f.audio" full_ref_a.raw || fail "$f: its audio is not the first recorded"
  echo "$f: $(stat -c %s "$f.video") bytes of video, $(stat -c %s "$f.audio") of audio read back"
done
if [ $status -eq 0 ]; then
  echo "avisink: every file read back"
  rm -f ./*.avi ./*.raw ./*.audio ./*.video # the disk is shared: only the logs stay
fi
exit $status
