#!/usr/bin/env bash
# Makes the real-media files in DIR (make_media.sh) and writes beside each what the encoder's own
# tools say about it, for the Windows test to check the platform's decoding against:
#   NAME.probe  one line per stream, then its frames, from ffprobe:
#                 video WIDTH HEIGHT PIX_FMT progressive|interlaced, then "frame SECONDS" per decoded
#                 picture, in the order shown
#                 audio RATE CHANNELS SAMPLES (samples per channel the decoder gives)
#   NAME.duration  ffprobe's duration of the whole file, in seconds
#   NAME.y320   the file's first video stream decoded by ffmpeg and scaled to 320x240 with its
#               nearest-neighbour scaler, one 4:2:0 picture (Y, U, V) per decoded frame, no frame
#               dropped or repeated; interlaced video one picture per field, as the platform's
#               decoder shows it
# Exits 77 (skip) when ffmpeg is missing.
#   prepare_media.sh DIR
set -euo pipefail
dir=${1:?usage: prepare_media.sh DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rc=0
"$here/make_media.sh" "$dir" >"$dir.list.tmp" || rc=$?
if [ $rc -ne 0 ]; then
  rm -f "$dir.list.tmp"
  exit $rc
fi

probe() {  # file: writes FILE.probe
  local file=$1 out=$1.probe.tmp
  : >"$out"
  local v
  v=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 "$file")
  if [ -n "$v" ]; then
    local scan=progressive
    [ "$(ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_entries frame=interlaced_frame \
      -of csv=p=0 "$file" | tr -d ',' | head -n 1)" = 1 ] && scan=interlaced
    echo "video $(echo "$v" | tr ',' ' ' | xargs) $scan" >>"$out"
    ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$file" |
      tr -d ',' | awk 'NF { print "frame", $1 }' >>"$out"
  fi
  local a
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 "$file")
  if [ -n "$a" ]; then
    local samples
    samples=$(ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 "$file" |
      tr -d ',' | awk '{ s += $1 } END { print s + 0 }')
    echo "audio ${a//,/ } $samples" >>"$out"
  fi
  mv "$out" "$file.probe"
}

reference() {  # file with video, its pixel format, its scan: writes FILE.y320
  local file=$1 fmt=$2 scan=$3
  # Full-range sources (MJPEG) keep their range, so luma is compared as decoded, not rescaled.
  local pix=yuv420p
  [ "$fmt" = yuvj420p ] && pix=yuvj420p
  local fields=
  [ "$scan" = interlaced ] && fields="yadif=mode=send_field,"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$file" -map 0:v:0 -an \
    -vf "${fields}scale=320:240:flags=neighbor" -pix_fmt "$pix" -fps_mode passthrough -enc_time_base 1/90000 -f rawvideo "$file.y320.tmp"
  mv "$file.y320.tmp" "$file.y320"
}

while read -r name _; do
  file=$dir/$name
  [ -s "$file.probe" ] || probe "$file"
  [ -s "$file.duration" ] ||
    ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$file" >"$file.duration"
  fmt= scan=
  read -r fmt scan < <(awk '$1 == "video" { print $4, $5 }' "$file.probe") || true
  if [ -n "$fmt" ] && [ ! -s "$file.y320" ]; then reference "$file" "$fmt" "$scan"; fi
done <"$dir.list.tmp"
mv "$dir.list.tmp" "$dir/files.txt"
cat "$dir/files.txt"
