#!/usr/bin/env bash
# Installs every package the project needs on Debian 12: the i686 and x86_64 MinGW-w64 cross
# compilers, Wine (32-bit and 64-bit), the GStreamer plug-ins that Wine's WAVE parser and AVI
# splitter use (i386 and amd64, one set for each Wine) with the libav, ugly and bad sets that let
# its GStreamer splitter decode real media (MP4, MKV, MPEG, MP3, AAC, DV, MJPEG), ffmpeg to make
# such files in the tests, Xvfb,
# CMake, GoogleTest sources, clang (Debian 12's clang 14, for the lock check's thread-safety
# analysis, and its runtime with libFuzzer for the cores' fuzz targets) and the benchmark
# peers, and strace for the in-graph benchmark's count of server round trips. Does nothing
# when all are present.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-base:i386
  gstreamer1.0-plugins-good:amd64 gstreamer1.0-plugins-base:amd64
  gstreamer1.0-libav:i386 gstreamer1.0-plugins-ugly:i386 gstreamer1.0-plugins-bad:i386
  gstreamer1.0-libav:amd64 gstreamer1.0-plugins-ugly:amd64 gstreamer1.0-plugins-bad:amd64
  ffmpeg
  xvfb x11-utils imagemagick
  cmake ninja-build make g++ googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libspeexdsp-dev libsamplerate0-dev libsoxr-dev libyuv-dev libopencv-dev
  python3 strace
)

missing=()
have_i386=0
dpkg --print-foreign-architectures | grep -qx i386 && have_i386=1
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ $have_i386 -eq 1 ]; then
  exit 0
fi

cmd="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $cmd" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}" >&2
dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
