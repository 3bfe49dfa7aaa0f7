/*
 * Builds the whole AVI file in memory and writes it out in one call. Open leaves a zero where a
 * chunk's size belongs and returns that position; Close fills it in once the content is there, so
 * nested chunks must be closed from the inside out. The frames go in before the index, because
 * their offsets are recorded as they are added.
 */
#include "avi_file.h"

#include <windows.h>

namespace mivo_test {

namespace {

class RiffWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Copies exactly four characters with no terminator, hence the space in "AVI ".
  void FourCC(const char* f) { bytes.insert(bytes.end(), f, f + 4); }
  void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }

  // Opens a chunk (or, with a form type, a RIFF or LIST); returns where its size goes.
  size_t Open(const char* id, const char* form = nullptr) {
    FourCC(id);
    const size_t at = bytes.size();
    U32(0);
    if (form) FourCC(form);
    return at;
  }
  // The size counts from just after its own field, so a form type is included. The padding byte is
  // added afterwards and not counted: 5 bytes of content give size 5 but take 6, and the enclosing
  // chunk counts all 6.
  void Close(size_t at) {
    const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    if (bytes.size() & 1) bytes.push_back(0);  // chunks are word aligned
  }

  std::vector<uint8_t> bytes;
};

}  // namespace

bool WriteYuy2AviFile(const std::wstring& path, int width, int height, uint32_t rate, uint32_t scale,
                      const std::vector<std::vector<uint8_t>>& frames) {
  const uint32_t frameBytes = static_cast<uint32_t>(width * height * 2);
  for (const auto& f : frames) {
    if (f.size() != frameBytes) return false;
  }
  const uint32_t count = static_cast<uint32_t>(frames.size());
  const char yuy2[] = "YUY2";
  const uint32_t yuy2Code = 0x32595559;  // 'YUY2' read as a little-endian 32-bit value

  RiffWriter w;
  const size_t riff = w.Open("RIFF", "AVI ");
  const size_t hdrl = w.Open("LIST", "hdrl");
  const size_t avih = w.Open("avih");
  // The 64-bit constant keeps the product from overflowing: rate 30000 and scale 1001 give 33366.
  // Both are divisors here, so neither may be zero.
  w.U32(static_cast<uint32_t>(1000000ull * scale / rate));  // microseconds per frame
  w.U32(frameBytes * rate / scale);                         // max bytes per second
  w.U32(0);                                                 // padding granularity
  w.U32(0x10);                                              // AVIF_HASINDEX
  w.U32(count);
  w.U32(0);  // initial frames
  w.U32(1);  // streams
  w.U32(frameBytes);
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(avih);

  const size_t strl = w.Open("LIST", "strl");
  const size_t strh = w.Open("strh");
  w.FourCC("vids");
  w.FourCC(yuy2);
  w.U32(0);  // flags
  w.U16(0);  // priority
  w.U16(0);  // language
  w.U32(0);  // initial frames
  w.U32(scale);
  w.U32(rate);
  w.U32(0);  // start
  w.U32(count);
  w.U32(frameBytes);
  w.U32(0xFFFFFFFFu);  // quality: default
  w.U32(0);            // sample size: varies per chunk
  // The target rectangle: left, top, right, bottom.
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<uint16_t>(width));
  w.U16(static_cast<uint16_t>(height));
  w.Close(strh);
  const size_t strf = w.Open("strf");
  w.U32(40);  // BITMAPINFOHEADER
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  w.U16(1);
  w.U16(16);
  w.U32(yuy2Code);
  w.U32(frameBytes);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.Close(strf);
  w.Close(strl);
  w.Close(hdrl);

  const size_t movi = w.Open("LIST", "movi");
  // movi is the position of the size field, and the type follows it. The first frame's offset is
  // therefore 4; with 16-byte frames the second is at 4 + 8 + 16 = 28.
  const size_t moviType = movi + 4;  // index offsets count from the 'movi' type
  std::vector<uint32_t> offsets;
  for (const auto& f : frames) {
    offsets.push_back(static_cast<uint32_t>(w.bytes.size() - moviType));
    const size_t chunk = w.Open("00db");
    w.Bytes(f);
    w.Close(chunk);
  }
  w.Close(movi);

  const size_t idx1 = w.Open("idx1");
  for (uint32_t offset : offsets) {
    w.FourCC("00db");
    w.U32(0x10);  // AVIIF_KEYFRAME
    w.U32(offset);
    // The data alone, without the chunk's 8-byte header.
    w.U32(frameBytes);
  }
  w.Close(idx1);
  w.Close(riff);

  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, w.bytes.data(), static_cast<DWORD>(w.bytes.size()), &written, nullptr);
  CloseHandle(file);
  // A short write counts as a failure too.
  return ok && written == w.bytes.size();
}

}  // namespace mivo_test
