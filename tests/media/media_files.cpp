/*
 * Locates the prepared media beside the test program and loads what was recorded about each file.
 * The lists of test cases come from filtering kMediaFiles; ReadProbe and ReadReference add .probe
 * or .y320 to the path MediaPath gives. Missing data is reported as an empty result or false, so a
 * caller can skip the case.
 */
#include "media_files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "module_loader.h"

namespace mivo_test {

namespace {

std::wstring Widened(const char* s) { return std::wstring(s, s + strlen(s)); }

std::vector<MediaStream> StreamsOf(Stream stream) {
  std::vector<MediaStream> streams;
  for (const MediaFile& f : kMediaFiles)
    if (stream == Stream::Video ? f.video : f.audio) streams.push_back({f.name, stream});
  return streams;
}

}  // namespace

std::vector<MediaStream> VideoStreams() { return StreamsOf(Stream::Video); }
std::vector<MediaStream> AudioStreams() { return StreamsOf(Stream::Audio); }

// h264_aac_642x362.mp4 becomes h264_aac_642x362_mp4_video for its video stream; GoogleTest takes
// no dots in names.
std::string StreamName(const MediaStream& s) {
  std::string name = s.file;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + (s.stream == Stream::Video ? "_video" : "_audio");
}

// An unknown name gets the table's first entry, since a reference must refer to something.
const MediaFile& FileNamed(const char* name) {
  for (const MediaFile& f : kMediaFiles)
    if (strcmp(f.name, name) == 0) return f;
  return kMediaFiles[0];
}

std::vector<double> Probe::Pictures() const {
  std::vector<double> pictures;
  if (frames.empty()) return pictures;
  // Stands in for the last frame's duration, which no next frame gives. Interlaced frames at 0.50
  // and 0.54 give pictures at 0, 0.02, 0.04 and 0.06.
  const double average = frames.size() > 1 ? (frames.back() - frames.front()) / (frames.size() - 1) : 0.0;
  for (size_t i = 0; i < frames.size(); ++i) {
    pictures.push_back(frames[i] - frames[0]);
    if (interlaced) {
      const double duration = i + 1 < frames.size() ? frames[i + 1] - frames[i] : average;
      pictures.push_back(frames[i] - frames[0] + duration / 2);
    }
  }
  return pictures;
}

double Probe::PictureSeconds(size_t count) const {
  const std::vector<double> pictures = Pictures();
  if (count < 2 || count > pictures.size()) return 0.0;
  const double span = pictures[count - 1] - pictures[0];
  // There are count - 1 gaps between count pictures: four from 0 to 0.12 s span 0.12, and one more
  // average gap of 0.04 makes 0.16.
  return span + span / static_cast<double>(count - 1);
}

std::wstring MediaDirectory() {
  const std::wstring relative = mivo::ExeDirectory() + L"\\..\\media";
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
  // At MAX_PATH or more the buffer was too small and holds no usable path.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  const DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::wstring();
  return full;
}

std::wstring MediaPath(const char* file) { return MediaDirectory() + L"\\" + Widened(file); }

bool ReadProbe(const char* file, Probe* probe) {
  *probe = Probe();
  FILE* f = _wfopen((MediaPath(file) + L".probe").c_str(), L"r");
  if (!f) return false;
  char line[256];
  bool ok = true;
  while (ok && fgets(line, sizeof line, f)) {
    char pix[64] = {}, scan[64] = {};
    double t = 0;
    long long samples = 0;
    if (sscanf(line, "video %d %d %63s %63s", &probe->width, &probe->height, pix, scan) == 4) {
      probe->video = true;
      probe->pixelFormat = pix;
      probe->interlaced = strcmp(scan, "interlaced") == 0;
    } else if (sscanf(line, "frame %lf", &t) == 1) {
      probe->frames.push_back(t);
    } else if (sscanf(line, "audio %d %d %lld", &probe->rate, &probe->channels, &samples) == 3) {
      probe->audio = true;
      probe->samples = samples;
    } else if (line[0] != '\n') {
      // One unknown line rejects the file, while blank lines pass; probe keeps what was read
      // before it.
      ok = false;
    }
  }
  fclose(f);
  return ok;
}

std::vector<uint8_t> ReadReference(const char* file) {
  std::vector<uint8_t> pictures;
  // Binary mode, or the C runtime would alter line-end bytes in the pictures.
  FILE* f = _wfopen((MediaPath(file) + L".y320").c_str(), L"rb");
  if (!f) return pictures;
  uint8_t block[1 << 16];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) pictures.insert(pictures.end(), block, block + n);
  fclose(f);
  return pictures;
}

}  // namespace mivo_test
