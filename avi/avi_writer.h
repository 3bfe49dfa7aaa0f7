// The AVI file writer: RIFF 'AVI ' with the legacy index (idx1) and the OpenDML extension (AVIX
// RIFF chunks, super and standard indexes), so files of any length open. Free of any platform
// type: the bytes go to a ByteSink. docs/AVI_WRITER.md describes the file it writes.
//
// Not thread-safe: one caller at a time (the sink filter serialises its pins' calls under its
// own lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace mivo::avi {

// Where the bytes go. The writer appends and, to patch sizes and headers, rewrites at earlier
// offsets. Each returns false on any failure (disk full, closed): the writer then stops writing
// (Status::WriteFailed) and never calls Write again, only the patches that make what is written
// a valid file (best effort). The sink starts empty; offsets count from its first byte.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void* data, size_t size) = 0;                    // at the end
  virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;  // rewrite earlier bytes
  virtual uint64_t Size() const = 0;
  // Cuts the file to size bytes (size <= Size()). After a failed write the writer cuts off the
  // bytes past the last whole chunk; a sink that cannot returns false and the writer covers them
  // with a JUNK chunk where it can instead.
  virtual bool Truncate(uint64_t /*size*/) { return false; }
};

enum class Status {
  Ok,
  WriteFailed,  // the sink refused a write: what was written is made valid at Finish
  BadFormat,
  BadStream,    // no such stream, a chunk after its end of stream or too large for a chunk
  Finished,     // Finish was called
  Full,         // a stream's super index is full: the file takes no more chunks (Finish it)
};

// A sample without a start time: a video frame takes the next chunk, audio follows on.
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

struct VideoFormat {  // from the connected VIDEOINFOHEADER/VIDEOINFOHEADER2's BITMAPINFOHEADER
  std::vector<uint8_t> bitmapInfo;  // the BITMAPINFOHEADER as delivered (40 bytes, plus any trailing palette/masks)
  int64_t framePeriod = 0;          // 100-ns units (AvgTimePerFrame, or from fps=); must be > 0
  // optional exact rate (fps=N/D): rate/scale in strh; 0 means derive from framePeriod
  uint32_t rate = 0, scale = 0;
};

struct AudioFormat {
  std::vector<uint8_t> waveFormat;  // WAVEFORMATEX incl. cbSize extension (EXTENSIBLE kept)
};

struct Options {
  uint64_t riffLimit = 1ull << 30;  // a RIFF chunk ends and an AVIX begins past this (tests set it small)
  int64_t interleave = 5000000;     // 100 ns: chunks are written in time order, about this much at a time
  size_t maxBuffered = 64u << 20;   // bytes held for interleaving before writing regardless
  // Room in each stream's super index: one entry per RIFF chunk the stream has chunks in.
  uint32_t superIndexEntries = 4096;
  // A video gap longer than this (100 ns), or of more than 2^20 chunks, is not filled with empty
  // chunks (the frame takes the next chunk); audio that starts later than this gets no leading
  // silence.
  int64_t maxGap = 36000000000ll;   // one hour
};

class Writer {
 public:
  Writer(ByteSink& sink, Options options = {});  // the sink outlives the writer
  ~Writer();  // does not Finish: an unfinished file's open RIFF keeps placeholder sizes
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Stream index, or -1 (BadFormat, or a chunk was already written, or finished). All streams
  // are added before the first chunk.
  int AddVideo(const VideoFormat&);
  int AddAudio(const AudioFormat&);

  // start in 100 ns, or kNoTime. The bytes are copied: the caller's buffer is free on return.
  Status WriteVideo(int stream, const uint8_t* data, size_t size, int64_t start, bool keyFrame);
  Status WriteAudio(int stream, const uint8_t* data, size_t size, int64_t start);
  Status EndOfStream(int stream);  // no more chunks on that stream
  Status Finish();                 // writes what is held, the indexes, patches every size and header; idempotent
  Status status() const;

  // What was written to the file (after Finish: what the file holds), for summaries and tests.
  uint64_t chunks(int stream) const;       // every chunk, the empty ones included
  uint64_t emptyChunks(int stream) const;  // video: the empty chunks (gaps filled, empty samples)
  uint64_t bytes(int stream) const;        // payload bytes, leading silence included
  uint64_t silenceBytes(int stream) const; // audio: the leading silence
  uint32_t riffCount() const;              // RIFF chunks: 1 + the AVIX ones

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mivo::avi
