#!/bin/sh
# video_buffer_decoder_media.sh DIR: the lossless clips video_buffer_decoder_test runs through the
# platform's decoder: for each size, SIZE.yuv (6 frames of ffmpeg's testsrc2, raw I420) and
# SIZE.mkv (the same frames in FFV1, so the decoder gives them back exactly). Writes nothing,
# and succeeds, when ffmpeg is not installed: the test then says so and skips.
dir=$1
mkdir -p "$dir" || exit 1
if ! command -v ffmpeg >/dev/null 2>&1; then
  echo "ffmpeg is not installed: no clips"
  exit 0
fi
for size in 642x362 854x480 1366x768; do
  [ -s "$dir/$size.yuv" ] && [ -s "$dir/$size.mkv" ] && continue
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v 6 -pix_fmt yuv420p -f rawvideo \
    "$dir/$size.yuv" &&
    ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 30 -i "$dir/$size.yuv" -c:v ffv1 "$dir/$size.mkv" ||
    exit 1
done
