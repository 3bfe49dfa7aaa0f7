#!/usr/bin/env bash
# Writes the real-media test files into DIR with Debian's ffmpeg: a few seconds each, from ffmpeg's
# own test patterns and tones, in the containers and codecs users' files come in, odd widths among
# them (the test source's own time base is its frame rate: the variable-rate file's times are set on
# a finer one, or the jitter would round away). Prints one line per file: name, then what it holds. Exits 77 (skip) when ffmpeg is missing.
#   make_media.sh DIR
set -euo pipefail
dir=${1:?usage: make_media.sh DIR}
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg or ffprobe missing" >&2; exit 77; }
mkdir -p "$dir"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video() { echo "testsrc2=size=$1:rate=$2:duration=$3"; }
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }
# Six channels, each its own frequency, so a downmix's result can be told from a dropped channel.
# join puts its first mono input on the centre: FL 550, FR 660, FC 440, LFE 110, BL 770, BR 880 Hz.
tone51() {
  echo "sine=f=440:r=$1:d=$2[a0];sine=f=550:r=$1:d=$2[a1];sine=f=660:r=$1:d=$2[a2];sine=f=110:r=$1:d=$2[a3];sine=f=770:r=$1:d=$2[a4];sine=f=880:r=$1:d=$2[a5];[a0][a1][a2][a3][a4][a5]join=inputs=6:channel_layout=5.1[a]"
}

media() {  # name, description, ffmpeg arguments...
  local name=$1 what=$2; shift 2
  [ -s "$dir/$name" ] || ff "$@" "$dir/$name"
  echo "$name  $what"
}

media h264_aac_642x362.mp4 "H.264 642x362 25 fps, AAC stereo 44.1 kHz, MP4" \
  -f lavfi -i "$(video 642x362 25 2)" -f lavfi -i "$(tone 440 44100 2)" -ac 2 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
media h264_aac_854x480.mkv "H.264 854x480 29.97 fps, AAC stereo 48 kHz, Matroska" \
  -f lavfi -i "$(video 854x480 30000/1001 2)" -f lavfi -i "$(tone 440 48000 2)" -ac 2 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest
media h264_1366x768_vfr.mp4 "H.264 1366x768 at a variable rate (a phone's), AAC mono 48 kHz, MP4" \
  -f lavfi -i "$(video 1366x768 30 2)" -f lavfi -i "$(tone 440 48000 2)" \
  -vf "settb=1/90000,setpts='N/30/TB+0.01*sin(N)/TB'" -fps_mode vfr -enc_time_base 1/90000 -ac 1 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest
media h264_1920x1080_5994.mp4 "H.264 1920x1080 59.94 fps, no audio, MP4" \
  -f lavfi -i "$(video 1920x1080 60000/1001 1)" -c:v libx264 -preset ultrafast -pix_fmt yuv420p
media h264_1280x720_23976.mkv "H.264 1280x720 23.976 fps, no audio, Matroska" \
  -f lavfi -i "$(video 1280x720 24000/1001 2)" -c:v libx264 -preset veryfast -pix_fmt yuv420p
media mpeg2_mp2_720x480.mpg "MPEG-2 720x480 29.97 fps, MP2 stereo 48 kHz, MPEG program stream" \
  -f lavfi -i "$(video 720x480 30000/1001 2)" -f lavfi -i "$(tone 440 48000 2)" -ac 2 \
  -c:v mpeg2video -b:v 4M -c:a mp2 -b:a 192k -shortest
media mjpeg_pcm_642x362.avi "MJPEG 642x362 25 fps, PCM 16-bit stereo 44.1 kHz, AVI" \
  -f lavfi -i "$(video 642x362 25 2)" -f lavfi -i "$(tone 440 44100 2)" -ac 2 \
  -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le -shortest
media dv_pcm_720x480.avi "DV (NTSC) 720x480 29.97 fps, PCM 16-bit stereo 48 kHz, AVI" \
  -f lavfi -i "$(video 720x480 30000/1001 2)" -f lavfi -i "$(tone 440 48000 2)" -ac 2 \
  -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest
media tone_44100.mp3 "MP3 stereo 44.1 kHz" -f lavfi -i "$(tone 440 44100 3)" -ac 2 -c:a libmp3lame -b:a 128k
media tone51_48000.aac "AAC 5.1 48 kHz, ADTS" -filter_complex "$(tone51 48000 3)" -map "[a]" -c:a aac -b:a 384k
media tone51_48000.mkv "AAC 5.1 48 kHz, Matroska" -filter_complex "$(tone51 48000 3)" -map "[a]" -c:a aac -b:a 384k
media tone51_48000.wav "PCM 16-bit 5.1 48 kHz, WAVE (extensible)" -filter_complex "$(tone51 48000 3)" -map "[a]" -c:a pcm_s16le
media float_48000.wav "PCM 32-bit float stereo 48 kHz, WAVE" -f lavfi -i "$(tone 440 48000 3)" -ac 2 -c:a pcm_f32le
