#include "avi_writer.h"

#include <algorithm>
#include <deque>

#include "riff_bytes.h"
#include "stream_format.h"
#include "wide_math.h"

namespace mivo::avi {
namespace {

constexpr uint32_t kAvifHasIndex = 0x10, kAvifIsInterleaved = 0x100;
constexpr uint32_t kAviifKeyframe = 0x10;
constexpr uint32_t kDeltaFrame = 0x80000000u;  // standard index: the size's top bit marks a delta frame
constexpr size_t kMaxChunk = 0x7FFFFFFEu;      // the standard index keeps 31 bits of size
constexpr uint64_t kMinRiffLimit = 4096, kMaxRiffLimit = 0xF0000000u;
constexpr int64_t kUnits = 10000000;  // 100 ns per second
constexpr uint64_t kMaxEmptyRun = 1u << 20;  // empty chunks one gap may take, whatever the frame rate
constexpr uint32_t kStrhSize = 56, kAvihSize = 56, kDmlhSize = 248;

enum : uint8_t { kKey = 1, kEmpty = 2, kSilence = 4 };

// One chunk written in the open RIFF.
struct Entry {
  uint64_t offset;  // of the chunk's header
  uint32_t size;
  uint8_t stream;
  uint8_t flags;
  uint64_t end() const { return offset + 8 + size + (size & 1); }
};

// One chunk held for interleaving: a frame, a run of empty chunks, audio bytes or silence.
struct Pending {
  int64_t time = 0;
  std::vector<uint8_t> data;
  uint64_t emptyRun = 0;  // video: this many empty chunks
  uint64_t silence = 0;   // audio: this many bytes of silence
  bool key = true;
};

struct SuperEntry {
  uint64_t offset;
  uint32_t size;
  uint32_t duration;
};

}  // namespace

struct Writer::Impl {
  struct Stream {
    StreamFormat format;
    char id[4];
    bool ended = false;
    bool started = false;     // audio: the first sample arrived (its time placed the stream)
    uint64_t nextSlot = 0;    // video: the chunk the next frame takes
    uint64_t position = 0;    // audio: bytes queued or written, silence included
    std::deque<Pending> queue;
    // written
    uint64_t chunks = 0, empty = 0, bytes = 0, silence = 0;
    uint64_t firstRiffChunks = 0;
    uint32_t maxChunk = 0;
    std::vector<SuperEntry> super;
    uint64_t strhOffset = 0, indxOffset = 0;  // of the chunks' headers

    int64_t SlotTime(uint64_t slot) const {
      return int64_t(std::min<uint64_t>(MulDivFloor(slot, uint64_t(format.scale) * kUnits, format.rate), INT64_MAX));
    }
    int64_t PositionTime(uint64_t pos) const {
      return int64_t(std::min<uint64_t>(MulDivFloor(pos, kUnits, format.avgBytesPerSec), INT64_MAX));
    }
    int64_t Frontier() const { return format.video ? SlotTime(nextSlot) : PositionTime(position); }
    // The largest chunk; before there is one, a picture's or a block's size, so that a reader
    // sizing its buffers by it never gets 0.
    uint32_t Suggested() const {
      if (maxChunk) return maxChunk;
      if (!format.video) return format.blockAlign;
      return format.strf.size() >= 24 ? Get32(&format.strf[20]) : 0;  // biSizeImage
    }
    uint64_t Ticks(uint64_t chunkCount, uint64_t byteCount) const {
      return format.video ? chunkCount : byteCount / format.blockAlign;
    }
  };

  ByteSink& sink;
  Options options;
  std::vector<Stream> streams;
  Status status = Status::Ok;
  bool finished = false;
  Status finishStatus = Status::Ok;
  bool locked = false;       // a chunk arrived: no more streams
  bool headerDone = false;   // hdrl and the first movi list are in the sink
  bool riffOpen = false;     // a movi list takes chunks
  bool idx1Written = false;
  uint64_t pos = 0;          // bytes the sink accepted
  size_t held = 0;           // payload bytes queued
  uint32_t riffs = 0;        // RIFF chunks begun
  uint64_t riffStart = 0;    // the open (or last) RIFF's header
  uint64_t moviStart = 0;    // its movi list's header
  uint64_t lastRiffEnd = 0;  // end of the last RIFF closed whole
  uint64_t lastClosedRiffStart = 0;
  uint64_t avihOffset = 0, dmlhOffset = 0;
  std::vector<Entry> entries;  // the open RIFF's chunks
  std::vector<uint64_t> openCounts;  // per stream: how many of them

  Impl(ByteSink& s, Options o) : sink(s), options(o) {
    options.riffLimit = std::clamp(options.riffLimit, kMinRiffLimit, kMaxRiffLimit);
    options.interleave = std::max<int64_t>(options.interleave, 1);
    options.superIndexEntries = std::clamp<uint32_t>(options.superIndexEntries, 1, 1u << 20);
    options.maxGap = std::max<int64_t>(options.maxGap, 0);
  }

  // --- writing ---------------------------------------------------------------------------

  void Fail() {
    if (status == Status::Ok) status = Status::WriteFailed;
  }

  bool Put(const void* data, size_t size) {
    if (status != Status::Ok) return false;
    if (size != 0 && !sink.Write(data, size)) {
      status = Status::WriteFailed;
      return false;
    }
    pos += size;
    return true;
  }

  static void PutChunkHeader(std::vector<uint8_t>& v, uint32_t fcc, uint32_t size) {
    Put32(v, fcc);
    Put32(v, size);
  }

  uint32_t IndxSize() const { return 24 + 16 * options.superIndexEntries; }

  // RIFF 'AVI ', hdrl with every stream's headers as placeholders (patched at each RIFF's end
  // and at Finish), the first movi list.
  void WriteHeader() {
    std::vector<uint8_t> h;
    PutChunkHeader(h, Fourcc("RIFF"), 0);
    Put32(h, Fourcc("AVI "));
    PutChunkHeader(h, Fourcc("LIST"), 0);
    const size_t hdrlStart = h.size();
    Put32(h, Fourcc("hdrl"));
    avihOffset = h.size();
    PutChunkHeader(h, Fourcc("avih"), kAvihSize);
    h.resize(h.size() + kAvihSize);
    for (Stream& s : streams) {
      PutChunkHeader(h, Fourcc("LIST"), 0);
      const size_t strlStart = h.size();
      Put32(h, Fourcc("strl"));
      s.strhOffset = h.size();
      PutChunkHeader(h, Fourcc("strh"), kStrhSize);
      h.resize(h.size() + kStrhSize);
      PutChunkHeader(h, Fourcc("strf"), uint32_t(s.format.strf.size()));
      h.insert(h.end(), s.format.strf.begin(), s.format.strf.end());
      if (h.size() & 1) h.push_back(0);
      // Room for the super index, JUNK until the stream has a standard index to point at.
      s.indxOffset = h.size();
      PutChunkHeader(h, Fourcc("JUNK"), IndxSize());
      h.resize(h.size() + IndxSize());
      Set32(&h[strlStart - 4], uint32_t(h.size() - strlStart));
    }
    PutChunkHeader(h, Fourcc("LIST"), 4 + 8 + kDmlhSize);
    Put32(h, Fourcc("odml"));
    dmlhOffset = h.size();
    PutChunkHeader(h, Fourcc("dmlh"), kDmlhSize);
    h.resize(h.size() + kDmlhSize);
    Set32(&h[hdrlStart - 4], uint32_t(h.size() - hdrlStart));
    moviStart = h.size();
    PutChunkHeader(h, Fourcc("LIST"), 0);
    Put32(h, Fourcc("movi"));
    riffStart = 0;
    riffs = 1;
    for (Stream& s : streams) WriteStreamHeader(s, h);
    WriteMainHeader(h);
    if (!Put(h.data(), h.size())) return;
    headerDone = true;
    riffOpen = true;
  }

  // Bytes the open RIFF's end takes for per[s] chunks of each stream s: each stream's standard
  // index, and in the first RIFF the legacy index.
  uint64_t TailSize(const std::vector<uint64_t>& per, bool withIdx1) const {
    uint64_t total = 0, all = 0;
    for (uint64_t n : per) {
      if (n) total += 8 + 24 + 8 * n;
      all += n;
    }
    if (withIdx1) total += 8 + 16 * all;
    return total;
  }

  std::vector<uint8_t> BuildTail(size_t count, bool withIdx1) const {
    std::vector<uint8_t> t;
    const uint64_t base = moviStart + 8;  // the 'movi' FOURCC: idx1's and the standard indexes' origin
    for (size_t s = 0; s < streams.size(); ++s) {
      uint32_t n = 0;
      for (size_t i = 0; i < count; ++i) n += entries[i].stream == s;
      if (!n) continue;
      char name[5] = {'i', 'x', char('0' + s / 10), char('0' + s % 10), 0};
      PutChunkHeader(t, FourccOf(name), 24 + 8 * n);
      Put16(t, 2);  // wLongsPerEntry
      t.push_back(0);  // bIndexSubType
      t.push_back(1);  // bIndexType: AVI_INDEX_OF_CHUNKS
      Put32(t, n);
      Put32(t, FourccOf(streams[s].id));
      Put64(t, base);
      Put32(t, 0);
      for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        if (e.stream != s) continue;
        Put32(t, uint32_t(e.offset + 8 - base));
        Put32(t, e.size | ((e.flags & kKey) ? 0 : kDeltaFrame));
      }
    }
    if (withIdx1) {
      PutChunkHeader(t, Fourcc("idx1"), uint32_t(16 * count));
      for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        Put32(t, FourccOf(streams[e.stream].id));
        Put32(t, (e.flags & kKey) ? kAviifKeyframe : 0);
        Put32(t, uint32_t(e.offset - base));
        Put32(t, e.size);
      }
    }
    return t;
  }

  // The open RIFF's standard indexes (and idx1) go at tailAt, by Write when that is the end,
  // else over bytes already written; then its sizes are patched.
  bool CloseRiff(size_t count, uint64_t tailAt, bool withIdx1) {
    const std::vector<uint8_t> tail = BuildTail(count, withIdx1);
    const bool appended = tailAt == pos && status == Status::Ok;
    if (appended ? !Put(tail.data(), tail.size()) : !WriteAtRaw(tailAt, tail)) return false;
    const uint64_t end = tailAt + tail.size();
    uint64_t at = tailAt;
    for (size_t s = 0; s < streams.size(); ++s) {
      uint64_t n = 0, bytes = 0;
      for (size_t i = 0; i < count; ++i) {
        if (entries[i].stream != s) continue;
        ++n;
        bytes += entries[i].size;
      }
      if (!n) continue;
      const uint32_t size = uint32_t(8 + 24 + 8 * n);
      streams[s].super.push_back({at, size, uint32_t(streams[s].Ticks(n, bytes))});
      at += size;
      if (riffs == 1) streams[s].firstRiffChunks = n;
    }
    if (withIdx1) idx1Written = true;
    entries.clear();
    std::fill(openCounts.begin(), openCounts.end(), 0);
    riffOpen = false;
    lastRiffEnd = end;
    lastClosedRiffStart = riffStart;
    // The movi list holds its chunks and the standard indexes; the RIFF ends after idx1.
    const uint64_t moviEnd = withIdx1 ? end - (8 + 16 * uint64_t(count)) : end;
    Patch32NoFail(moviStart + 4, uint32_t(moviEnd - moviStart - 8));
    Patch32NoFail(riffStart + 4, uint32_t(end - riffStart - 8));
    PatchHeaders();
    return true;
  }

  bool WriteAtRaw(uint64_t offset, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;
    if (!sink.WriteAt(offset, bytes.data(), bytes.size())) {
      Fail();
      return false;
    }
    return true;
  }

  // A patch after a failed write is still worth making: it is what keeps the file valid.
  void Patch32NoFail(uint64_t offset, uint32_t value) {
    std::vector<uint8_t> v;
    Put32(v, value);
    WriteAtRaw(offset, v);
  }

  bool OpenAvix() {
    for (const Stream& s : streams) {
      if (s.super.size() >= options.superIndexEntries) {
        status = Status::Full;
        return false;
      }
    }
    std::vector<uint8_t> h;
    const uint64_t start = pos;
    PutChunkHeader(h, Fourcc("RIFF"), 0);
    Put32(h, Fourcc("AVIX"));
    PutChunkHeader(h, Fourcc("LIST"), 0);
    Put32(h, Fourcc("movi"));
    if (!Put(h.data(), h.size())) return false;
    ++riffs;
    riffStart = start;
    moviStart = start + 12;
    riffOpen = true;
    return true;
  }

  void WriteChunk(size_t s, const uint8_t* data, uint32_t size, uint8_t flags) {
    if (status != Status::Ok) return;
    if (!headerDone) {
      WriteHeader();
      if (status != Status::Ok) return;
    }
    const uint64_t need = 8 + uint64_t(size) + (size & 1);
    bool full = false;
    if (!entries.empty()) {
      ++openCounts[s];
      full = pos + need + TailSize(openCounts, riffs == 1) - riffStart > options.riffLimit;
      --openCounts[s];
    }
    if (full) {
      if (!CloseRiff(entries.size(), pos, riffs == 1)) return;
      if (!OpenAvix()) return;
    }
    const Entry e{pos, size, uint8_t(s), flags};
    std::vector<uint8_t> h;
    PutChunkHeader(h, FourccOf(streams[s].id), size);
    if (!Put(h.data(), h.size())) return;
    if (flags & kSilence) {
      static const std::vector<uint8_t> zeros(64 * 1024, 0);
      std::vector<uint8_t> fill;
      const std::vector<uint8_t>* block = &zeros;
      if (streams[s].format.silenceByte) {
        fill.assign(std::min<size_t>(size, zeros.size()), streams[s].format.silenceByte);
        block = &fill;
      }
      for (uint32_t left = size; left;) {
        const uint32_t n = uint32_t(std::min<size_t>(left, block->size()));
        if (!Put(block->data(), n)) return;
        left -= n;
      }
    } else if (!Put(data, size)) {
      return;
    }
    if (size & 1) {
      const uint8_t pad = 0;
      if (!Put(&pad, 1)) return;
    }
    entries.push_back(e);
    ++openCounts[s];
    Stream& st = streams[s];
    ++st.chunks;
    if (flags & kEmpty) ++st.empty;
    st.bytes += size;
    if (flags & kSilence) st.silence += size;
    st.maxChunk = std::max(st.maxChunk, size);
  }

  void WriteItem(size_t s, Pending& p) {
    Stream& st = streams[s];
    if (st.format.video) {
      for (uint64_t i = 0; i < p.emptyRun && status == Status::Ok; ++i) WriteChunk(s, nullptr, 0, kEmpty);
      if (p.emptyRun == 0) {
        const uint32_t n = uint32_t(p.data.size());
        WriteChunk(s, p.data.data(), n, n == 0 ? kEmpty : p.key ? kKey : 0);
      }
    } else if (p.silence) {
      WriteChunk(s, nullptr, uint32_t(p.silence), kKey | kSilence);
    } else {
      WriteChunk(s, p.data.data(), uint32_t(p.data.size()), kKey);
    }
  }

  // Writes what is held in time order, a block of options.interleave at a time: stream by
  // stream within a block, once no stream still running can deliver into that block; all of
  // it when forced or when more than maxBuffered is held.
  void Pump(bool force) {
    while (status == Status::Ok) {
      size_t best = streams.size();
      int64_t bestBlock = 0;
      for (size_t s = 0; s < streams.size(); ++s) {
        if (streams[s].queue.empty()) continue;
        const int64_t block = streams[s].queue.front().time / options.interleave;
        if (best == streams.size() || block < bestBlock) {
          best = s;
          bestBlock = block;
        }
      }
      if (best == streams.size()) return;
      if (!force && held <= options.maxBuffered) {
        const int64_t blockEnd =
            bestBlock >= INT64_MAX / options.interleave - 1 ? INT64_MAX : (bestBlock + 1) * options.interleave;
        for (const Stream& s : streams) {
          if (!s.ended && s.Frontier() < blockEnd) return;
        }
      }
      Pending p = std::move(streams[best].queue.front());
      streams[best].queue.pop_front();
      held -= p.data.size();
      WriteItem(best, p);
    }
  }

  // --- after a failed write ---------------------------------------------------------------

  // The file ends at the last whole chunk that leaves room, in bytes the sink already holds,
  // for the indexes of what comes before it; the chunks past it are given up.
  void Rescue() {
    const uint64_t size = sink.Size();
    if (!headerDone) return;
    uint64_t end = lastRiffEnd;
    if (riffOpen) {
      const uint64_t moviData = moviStart + 12;
      // Give up chunks from the end until the rest and its indexes fit.
      std::vector<uint64_t> per = openCounts;
      size_t k = entries.size();
      const bool first = riffs == 1;
      auto endOf = [&](size_t n) { return n ? entries[n - 1].end() : moviData; };
      while (k > 0 && endOf(k) + TailSize(per, first) > size) --per[entries[--k].stream];
      const bool withIdx1 = first && endOf(k) + TailSize(per, true) <= size;
      if (!first && k == 0) {
        // Nothing of this AVIX survives: the file ends with the RIFF before it.
        DropEntries(0);
        riffOpen = false;
        --riffs;
        riffStart = lastClosedRiffStart;
      } else {
        DropEntries(k);
        if (!CloseRiff(k, endOf(k), withIdx1)) return;
        end = lastRiffEnd;
      }
    }
    // Cut what lies past the end, or make it a JUNK chunk in the last RIFF.
    if (size > end && !sink.Truncate(end) && size - end >= 8) {
      // Even, so its pad byte is not missing; an odd byte past it stays outside every chunk.
      const uint32_t junkSize = uint32_t(std::min<uint64_t>(size - end - 8, 0x7FFFFFFE)) & ~1u;
      std::vector<uint8_t> junk;
      PutChunkHeader(junk, Fourcc("JUNK"), junkSize);
      if (WriteAtRaw(end, junk)) Patch32NoFail(riffStart + 4, uint32_t(end + 8 + junkSize - riffStart - 8));
    }
    PatchHeaders();
  }

  void DropEntries(size_t keep) {
    for (size_t i = keep; i < entries.size(); ++i) {
      --openCounts[entries[i].stream];
      Stream& st = streams[entries[i].stream];
      --st.chunks;
      if (entries[i].flags & kEmpty) --st.empty;
      st.bytes -= entries[i].size;
      if (entries[i].flags & kSilence) st.silence -= entries[i].size;
    }
    entries.resize(keep);
  }

  // --- headers ------------------------------------------------------------------------------

  uint64_t TotalChunksOfMain(bool firstRiff) const {
    for (const Stream& s : streams) {
      if (s.format.video) return firstRiff ? s.firstRiffChunks : s.chunks;
    }
    if (streams.empty()) return 0;
    return firstRiff ? streams[0].firstRiffChunks : streams[0].chunks;
  }

  static uint32_t Clamp32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, UINT32_MAX)); }

  void WriteMainHeader(std::vector<uint8_t>& out) const {
    std::vector<uint8_t> a;
    const Stream* video = nullptr;
    for (const Stream& s : streams) {
      if (s.format.video) {
        video = &s;
        break;
      }
    }
    uint64_t maxBytesPerSec = 0;
    uint32_t suggested = 0;
    for (const Stream& s : streams) {
      maxBytesPerSec += s.format.video ? MulDivFloor(s.maxChunk, s.format.rate, s.format.scale) + 1
                                       : s.format.avgBytesPerSec;
      suggested = std::max(suggested, s.Suggested());
    }
    Put32(a, video ? Clamp32(MulDivFloor(video->format.scale, 1000000, video->format.rate)) : 0);
    Put32(a, Clamp32(maxBytesPerSec));
    Put32(a, 0);  // dwPaddingGranularity
    Put32(a, (idx1Written ? kAvifHasIndex : 0) | kAvifIsInterleaved);
    Put32(a, Clamp32(TotalChunksOfMain(true)));
    Put32(a, 0);  // dwInitialFrames
    Put32(a, uint32_t(streams.size()));
    Put32(a, suggested);
    Put32(a, video ? video->format.width : 0);
    Put32(a, video ? video->format.height : 0);
    a.resize(kAvihSize);
    std::copy(a.begin(), a.end(), out.begin() + std::ptrdiff_t(avihOffset + 8));
  }

  void WriteStreamHeader(const Stream& s, std::vector<uint8_t>& out) const {
    std::vector<uint8_t> h;
    Put32(h, s.format.video ? Fourcc("vids") : Fourcc("auds"));
    Put32(h, s.format.handler);
    Put32(h, 0);  // dwFlags
    Put16(h, 0);  // wPriority
    Put16(h, 0);  // wLanguage
    Put32(h, 0);  // dwInitialFrames
    Put32(h, s.format.scale);
    Put32(h, s.format.rate);
    Put32(h, 0);  // dwStart: every stream starts at time 0
    Put32(h, Clamp32(s.Ticks(s.chunks, s.bytes)));
    Put32(h, s.Suggested());
    Put32(h, 0xFFFFFFFFu);  // dwQuality: default
    Put32(h, s.format.sampleSize);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, std::min<uint32_t>(s.format.width, 32767));
    Put16(h, std::min<uint32_t>(s.format.height, 32767));
    std::copy(h.begin(), h.end(), out.begin() + std::ptrdiff_t(s.strhOffset + 8));
  }

  // Every header from what is written so far: avih, strh, the super indexes, dmlh.
  void PatchHeaders() {
    if (!headerDone) return;
    // A scratch image of the header region; every patched field lies before the first movi list.
    std::vector<uint8_t> h(size_t(dmlhOffset + 8 + kDmlhSize), 0);
    WriteMainHeader(h);
    WriteSubRange(h, avihOffset + 8, kAvihSize);
    for (const Stream& s : streams) {
      WriteStreamHeader(s, h);
      WriteSubRange(h, s.strhOffset + 8, kStrhSize);
      if (s.super.empty()) continue;
      std::vector<uint8_t> x;
      PutChunkHeader(x, Fourcc("indx"), IndxSize());
      Put16(x, 4);     // wLongsPerEntry
      x.push_back(0);  // bIndexSubType
      x.push_back(0);  // bIndexType: AVI_INDEX_OF_INDEXES
      Put32(x, uint32_t(s.super.size()));
      Put32(x, FourccOf(s.id));
      Put32(x, 0);
      Put32(x, 0);
      Put32(x, 0);
      for (const SuperEntry& e : s.super) {
        Put64(x, e.offset);
        Put32(x, e.size);
        Put32(x, e.duration);
      }
      WriteAtRaw(s.indxOffset, x);
    }
    std::vector<uint8_t> d;
    Put32(d, Clamp32(TotalChunksOfMain(false)));
    WriteAtRaw(dmlhOffset + 8, d);
  }

  void WriteSubRange(const std::vector<uint8_t>& image, uint64_t offset, size_t size) {
    WriteAtRaw(offset, std::vector<uint8_t>(image.begin() + std::ptrdiff_t(offset),
                                            image.begin() + std::ptrdiff_t(offset + size)));
  }
};

Writer::Writer(ByteSink& sink, Options options) : impl_(new Impl(sink, options)) {}
Writer::~Writer() = default;

int Writer::AddVideo(const VideoFormat& f) {
  Impl& m = *impl_;
  if (m.locked || m.finished || m.streams.size() >= 100) return -1;
  Impl::Stream s;
  if (!CheckVideo(f, s.format)) return -1;
  const size_t n = m.streams.size();
  const char kind = s.format.uncompressed ? 'b' : 'c';
  const char id[4] = {char('0' + n / 10), char('0' + n % 10), 'd', kind};
  std::copy(id, id + 4, s.id);
  m.streams.push_back(std::move(s));
  m.openCounts.push_back(0);
  return int(n);
}

int Writer::AddAudio(const AudioFormat& f) {
  Impl& m = *impl_;
  if (m.locked || m.finished || m.streams.size() >= 100) return -1;
  Impl::Stream s;
  if (!CheckAudio(f, s.format)) return -1;
  const size_t n = m.streams.size();
  const char id[4] = {char('0' + n / 10), char('0' + n % 10), 'w', 'b'};
  std::copy(id, id + 4, s.id);
  m.streams.push_back(std::move(s));
  m.openCounts.push_back(0);
  return int(n);
}

Status Writer::WriteVideo(int stream, const uint8_t* data, size_t size, int64_t start, bool keyFrame) {
  Impl& m = *impl_;
  if (m.finished) return Status::Finished;
  if (m.status != Status::Ok) return m.status;
  if (stream < 0 || size_t(stream) >= m.streams.size()) return Status::BadStream;
  Impl::Stream& s = m.streams[size_t(stream)];
  if (!s.format.video || s.ended || size > kMaxChunk || (size && !data)) return Status::BadStream;
  m.locked = true;
  uint64_t slot = s.nextSlot;
  if (start != kNoTime && start > 0) {
    const uint64_t wanted =
        MulDivRoundHalfDown(uint64_t(start), s.format.rate, uint64_t(s.format.scale) * kUnits);
    // A frame later than its slot by more than half a period leaves a gap of empty chunks; an
    // absurd jump does not fill hours with them.
    if (wanted > slot && start - s.SlotTime(slot) <= m.options.maxGap && wanted - slot <= kMaxEmptyRun) slot = wanted;
  }
  if (slot > s.nextSlot) {
    Pending gap;
    gap.time = s.SlotTime(s.nextSlot);
    gap.emptyRun = slot - s.nextSlot;
    s.queue.push_back(std::move(gap));
  }
  Pending p;
  p.time = s.SlotTime(slot);
  p.data.assign(data, data + size);
  p.key = keyFrame;
  s.queue.push_back(std::move(p));
  s.nextSlot = slot + 1;
  m.held += size;
  m.Pump(false);
  return m.status;
}

Status Writer::WriteAudio(int stream, const uint8_t* data, size_t size, int64_t start) {
  Impl& m = *impl_;
  if (m.finished) return Status::Finished;
  if (m.status != Status::Ok) return m.status;
  if (stream < 0 || size_t(stream) >= m.streams.size()) return Status::BadStream;
  Impl::Stream& s = m.streams[size_t(stream)];
  if (s.format.video || s.ended || size > kMaxChunk || (size && !data)) return Status::BadStream;
  m.locked = true;
  if (size == 0) return m.status;
  if (!s.started && start != kNoTime) {
    const uint64_t blockAlign = s.format.blockAlign;
    if (start < 0 && s.format.silenceKnown) {
      // The part before time 0 is cut, whole blocks, as the stream starts at 0.
      const uint64_t before =
          start == INT64_MIN ? UINT64_MAX : MulDivFloor(uint64_t(-start), s.format.avgBytesPerSec, kUnits);
      const uint64_t cut = before / blockAlign * blockAlign;
      if (cut >= size) return m.status;
      data += cut;
      size -= size_t(cut);
    } else if (start > 0 && start <= m.options.maxGap && s.format.silenceKnown) {
      // Silence from 0 to the first sample, in pieces of about one interleave block.
      uint64_t silence = MulDivFloor(uint64_t(start), s.format.avgBytesPerSec, kUnits) / blockAlign * blockAlign;
      const uint64_t piece = std::max<uint64_t>(
          blockAlign, MulDivFloor(uint64_t(m.options.interleave), s.format.avgBytesPerSec, kUnits) /
                          blockAlign * blockAlign);
      while (silence) {
        Pending q;
        q.time = s.PositionTime(s.position);
        q.silence = std::min<uint64_t>({silence, piece, kMaxChunk / blockAlign * blockAlign});
        silence -= q.silence;
        s.position += q.silence;
        s.queue.push_back(std::move(q));
      }
    }
  }
  s.started = true;
  Pending p;
  p.time = s.PositionTime(s.position);
  p.data.assign(data, data + size);
  s.queue.push_back(std::move(p));
  s.position += size;
  m.held += size;
  m.Pump(false);
  return m.status;
}

Status Writer::EndOfStream(int stream) {
  Impl& m = *impl_;
  if (m.finished) return Status::Finished;
  if (stream < 0 || size_t(stream) >= m.streams.size()) return Status::BadStream;
  m.streams[size_t(stream)].ended = true;
  m.Pump(false);
  return m.status;
}

Status Writer::Finish() {
  Impl& m = *impl_;
  if (m.finished) return m.finishStatus;
  m.locked = true;
  if (m.status == Status::Ok) {
    m.Pump(true);
    if (m.status == Status::Ok && !m.headerDone) m.WriteHeader();
  }
  if (m.status == Status::Ok || m.status == Status::Full) {
    if (m.riffOpen) m.CloseRiff(m.entries.size(), m.pos, m.riffs == 1);
  }
  if (m.status == Status::WriteFailed) m.Rescue();
  for (Impl::Stream& s : m.streams) s.queue.clear();
  m.held = 0;
  m.finished = true;
  m.finishStatus = m.status;
  return m.finishStatus;
}

Status Writer::status() const {
  if (impl_->finished && impl_->finishStatus == Status::Ok) return Status::Finished;
  return impl_->status;
}

uint64_t Writer::chunks(int stream) const {
  return stream >= 0 && size_t(stream) < impl_->streams.size() ? impl_->streams[size_t(stream)].chunks : 0;
}
uint64_t Writer::emptyChunks(int stream) const {
  return stream >= 0 && size_t(stream) < impl_->streams.size() ? impl_->streams[size_t(stream)].empty : 0;
}
uint64_t Writer::bytes(int stream) const {
  return stream >= 0 && size_t(stream) < impl_->streams.size() ? impl_->streams[size_t(stream)].bytes : 0;
}
uint64_t Writer::silenceBytes(int stream) const {
  return stream >= 0 && size_t(stream) < impl_->streams.size() ? impl_->streams[size_t(stream)].silence : 0;
}
uint32_t Writer::riffCount() const { return impl_->riffs; }

}  // namespace mivo::avi
