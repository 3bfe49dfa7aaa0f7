#!/usr/bin/env bash
# mivograph's filesrc on real media: writes the files with ffmpeg (tests/media/make_media.sh, and an
# uncompressed AVI), notes what ffprobe counts in each, then runs mivograph_cli_test's CliMedia
# cases on them under Wine. Exits 77 (skipped) when ffmpeg or this build's platform decoders (the
# GStreamer libav and bad plug-ins of its architecture, which Wine's GStreamer splitter uses) are missing.
#   mivograph_media_test.sh win32|win64 TEST.exe WORKDIR [write|run]
# write: only the files and their probe.txt (CTest's fixture for the runs; exits 0 having written
# nothing when ffmpeg or the decoders are missing). run: only the cases, on the files a write left
# in WORKDIR (77 when there are none). Neither: both.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: mivograph_media_test.sh win32|win64 TEST.exe WORKDIR [write|run]" >&2; exit 2; }
arch=$1 exe=$2 work=$3 mode=${4:-both}
case $arch in
  win32) gst=/usr/lib/i386-linux-gnu/gstreamer-1.0 runner=("$root/scripts/wintest") ;;
  win64) gst=/usr/lib/x86_64-linux-gnu/gstreamer-1.0 runner=("$root/scripts/wintest" --win64) ;;
  *) echo "mivograph_media_test.sh: win32 or win64, not $arch" >&2; exit 2 ;;
esac
skip=77
[ "$mode" = write ] && skip=0
run_cases() {
  [ -f "$work/probe.txt" ] || { echo "skipped: no media files in $work"; exit 77; }
  MIVO_MEDIA_DIR="Z:$work" exec "${runner[@]}" "$exe" --gtest_filter='CliMedia.*'
}
[ "$mode" = run ] && run_cases
for plugin in libgstlibav.so libgstmpegpsdemux.so libgstisomp4.so libgstmatroska.so; do
  if [ ! -f "$gst/$plugin" ]; then
    echo "skipped: the platform's decoders are missing ($gst/$plugin; scripts/bootstrap.sh installs them)"
    rm -rf "$work"
    exit $skip
  fi
done
rm -rf "$work"
"$root/tests/media/make_media.sh" "$work" >/dev/null
rc=$?
[ $rc -eq 77 ] && { echo "skipped: ffmpeg or ffprobe is missing"; rm -rf "$work"; exit $skip; }
[ $rc -eq 0 ] || { echo "FAILED: make_media.sh $work exited $rc"; exit 1; }
# An AVI the AVI Splitter describes whole: uncompressed YUY2 and PCM.
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:v rawvideo -pix_fmt yuyv422 \
  -c:a pcm_s16le "$work/yuy2_pcm_160x120.avi" || { echo "FAILED: ffmpeg could not write the AVI"; exit 1; }

# One line per file: name, the first video stream's codec and frame count ("-" and 0 without
# video), 1 when it has audio, its duration in seconds.
: >"$work/probe.txt"
for f in "$work"/*.*; do
  name=$(basename "$f")
  [ "$name" = probe.txt ] && continue
  video=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames \
    -of csv=p=0 "$f")
  audio=$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$f" | head -1)
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  codec=${video%%,*} frames=${video#*,}
  [ -n "$video" ] || { codec=-; frames=0; }
  echo "$name $codec ${frames%%,*} $([ -n "$audio" ] && echo 1 || echo 0) $duration" >>"$work/probe.txt"
done
cat "$work/probe.txt"
[ "$mode" = write ] && exit 0
run_cases
