/*
 * Records generated streams through a Writer into a MemorySink and checks what comes out. The
 * usual path is to add the streams, whose ids count up from 0 in the order added, write chunks,
 * call Finish, and then parse the sink's bytes with ReadAvi, where an empty string means the
 * structure held together. The parsed headers and payloads are then compared with the Pattern
 * bytes delivered and with the writer's own counters. Start times are in units of 100 ns. Each
 * test builds its own sink and writer, so no state passes between tests.
 */
#include "avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avi_reader.h"
#include "avi_test_media.h"

namespace mivo_test {
namespace {

using mivo::avi::AudioFormat;
using mivo::avi::kNoTime;
using mivo::avi::Options;
using mivo::avi::Status;
using mivo::avi::VideoFormat;
using mivo::avi::Writer;

// Joins the delivered pieces in order, to match AviStream::payload, which holds a stream's chunks
// back to back.
std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(AviWriter, HeadersOfAShortFile) {
  MemorySink sink;
  Writer w(sink);
  ASSERT_EQ(w.AddVideo(Yv12(8, 4)), 0);
  ASSERT_EQ(w.AddAudio(Pcm(8000, 1, 16)), 1);
  std::vector<std::vector<uint8_t>> frames, audio;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(Pattern(48, uint32_t(i)));
    ASSERT_EQ(w.WriteVideo(0, frames.back().data(), 48, i * 333333, true), Status::Ok);
    audio.push_back(Pattern(1600, uint32_t(100 + i)));
    // 1600 bytes at 16000 bytes a second last 0.1 s, which is 1000000 units, so each piece starts
    // where the one before it ended.
    ASSERT_EQ(w.WriteAudio(1, audio.back().data(), 1600, i * 1000000), Status::Ok);
  }
  ASSERT_EQ(w.Finish(), Status::Ok);
  EXPECT_EQ(w.status(), Status::Finished);

  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  EXPECT_EQ(f.topOrder, std::vector<std::string>{"RIFF AVI "});
  EXPECT_TRUE(f.hasIdx1);
  EXPECT_EQ(f.microSecPerFrame, 33333u);
  EXPECT_EQ(f.flags, 0x110u);  // AVIF_HASINDEX | AVIF_ISINTERLEAVED
  EXPECT_EQ(f.totalFrames, 3u);
  EXPECT_EQ(f.streamCount, 2u);
  // The largest suggested buffer of the two streams: the audio's 1600 against the video's 48.
  EXPECT_EQ(f.suggested, 1600u);
  EXPECT_EQ(f.width, 8u);
  EXPECT_EQ(f.height, 4u);
  EXPECT_EQ(f.maxBytesPerSec, 48u * 30 + 1 + 16000);
  ASSERT_TRUE(f.hasDmlh);
  EXPECT_EQ(f.dmlhFrames, 3u);

  const AviStream& v = f.streams[0];
  EXPECT_EQ(FourccText(v.type), "vids");
  EXPECT_EQ(FourccText(v.handler), "YV12");
  EXPECT_EQ(v.scale, 1u);
  EXPECT_EQ(v.rate, 30u);
  EXPECT_EQ(v.start, 0u);
  EXPECT_EQ(v.length, 3u);
  EXPECT_EQ(v.suggested, 48u);
  EXPECT_EQ(v.sampleSize, 0u);
  EXPECT_EQ(std::vector<int16_t>(v.frame, v.frame + 4), (std::vector<int16_t>{0, 0, 8, 4}));
  EXPECT_EQ(v.strf, Yv12(8, 4).bitmapInfo);
  EXPECT_TRUE(v.hasIndx);
  ASSERT_EQ(v.chunks.size(), 3u);
  EXPECT_EQ(FourccText(v.chunks[0].id), "00dc");
  EXPECT_TRUE(v.chunks[0].key);
  EXPECT_EQ(v.payload, Concat(frames));

  const AviStream& a = f.streams[1];
  EXPECT_EQ(FourccText(a.type), "auds");
  EXPECT_EQ(a.handler, 0u);
  EXPECT_EQ(a.scale, 2u);  // nBlockAlign
  EXPECT_EQ(a.rate, 16000u);  // nAvgBytesPerSec
  // Audio length counts blocks, not chunks or bytes: 3 pieces of 1600 bytes over a block of 2 give
  // 2400.
  EXPECT_EQ(a.length, 2400u);
  EXPECT_EQ(a.suggested, 1600u);
  EXPECT_EQ(a.sampleSize, 2u);
  EXPECT_EQ(a.strf, Pcm(8000, 1, 16).waveFormat);
  ASSERT_EQ(a.chunks.size(), 3u);
  EXPECT_EQ(FourccText(a.chunks[0].id), "01wb");
  EXPECT_EQ(a.payload, Concat(audio));

  EXPECT_EQ(w.chunks(0), 3u);
  EXPECT_EQ(w.bytes(1), 4800u);
  EXPECT_EQ(w.riffCount(), 1u);
  // Idempotent.
  EXPECT_EQ(w.Finish(), Status::Ok);
}

// Uncompressed RGB, with compression 0 or 3, must give '00db' chunks and a zero handler. A FOURCC
// must give '00dc' chunks, even for raw YUV such as YUY2, and be repeated as the handler.
TEST(AviWriter, ChunkIdsFollowTheCompression) {
  struct Case {
    uint32_t compression;
    uint16_t bits;
    const char* id;
    uint32_t handler;
  };
  const Case cases[] = {
      {0, 24, "00db", 0}, {3, 16, "00db", 0}, {Fcc("YUY2"), 16, "00dc", Fcc("YUY2")},
      {Fcc("UYVY"), 16, "00dc", Fcc("UYVY")}, {Fcc("MJPG"), 24, "00dc", Fcc("MJPG")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FourccText(c.compression));
    MemorySink sink;
    Writer w(sink);
    VideoFormat f;
    // The negative height must survive in strf, while the main header's height, checked below, is
    // its absolute value, 2.
    f.bitmapInfo = BitmapInfo(4, -2, c.compression, c.bits, 16);  // top-down
    // The masks are three 32-bit values after the 40-byte header, hence 52 bytes. biSize stays 40,
    // so strf has to carry bytes that biSize does not count.
    if (c.compression == 3) f.bitmapInfo.resize(52, 0xFF);         // the three masks
    f.framePeriod = 400000;
    ASSERT_EQ(w.AddVideo(f), 0);
    const std::vector<uint8_t> frame = Pattern(16, 1);
    ASSERT_EQ(w.WriteVideo(0, frame.data(), 16, 0, true), Status::Ok);
    ASSERT_EQ(w.Finish(), Status::Ok);
    AviFile file;
    ASSERT_EQ(ReadAvi(sink.data, file), "");
    EXPECT_EQ(FourccText(file.streams[0].chunks[0].id), c.id);
    EXPECT_EQ(file.streams[0].handler, c.handler);
    EXPECT_EQ(file.streams[0].strf, f.bitmapInfo);
    EXPECT_EQ(file.height, 2u);
    EXPECT_EQ(file.streams[0].rate, 25u);  // 10^7 / 400000, reduced
    EXPECT_EQ(file.streams[0].scale, 1u);
  }
}

// Each frame goes to the chunk its start time names, empty chunks filling what lies between.
TEST(AviWriter, GapsBecomeEmptyChunks) {
  constexpr int64_t fp = 400000;  // 25 fps
  struct Frame {
    int64_t start;
    int slot;
  };
  // A start time is rounded to the nearest period, and a frame whose chunk is already taken moves
  // to the next one. So 5.51 periods after chunk 3 means chunk 6 with 4 and 5 left empty, while
  // 10.4 rounds to the taken chunk 10 and goes to 11.
  const Frame frames[] = {
      {fp * 12 / 10, 1},  // after a leading empty chunk: chunk 0 is time 0
      {2 * fp, 2},
      {fp * 35 / 10, 3},  // exactly one and a half periods after the last: no gap
      {fp * 551 / 100, 6},
      {kNoTime, 7},       // no time: the next chunk
      {6 * fp, 8},        // earlier than its chunk: the next one
      {10 * fp, 10},
      {fp * 104 / 10, 11},
      {-fp, 12},          // before zero: the next one
      {12 * fp + 3 * 3600 * 10000000ll, 13},  // hours later: no hours of empty chunks
      {fp * 147 / 10, 15},  // the time base stays: 14.7 periods is chunk 15, after an empty one
  };
  MemorySink sink;
  Writer w(sink);
  VideoFormat vf = Yv12(4, 2);
  // With no rate given, the period alone sets the frame rate.
  vf.rate = vf.scale = 0;
  vf.framePeriod = fp;
  ASSERT_EQ(w.AddVideo(vf), 0);
  // 11 frames and the 5 empty chunks 0, 4, 5, 9 and 14 make up the 16.
  std::vector<std::vector<uint8_t>> expected(16);  // by chunk; empty where nothing was delivered
  int n = 0;
  for (const Frame& f : frames) {
    const std::vector<uint8_t> data = Pattern(12, uint32_t(n++));
    expected[size_t(f.slot)] = data;
    ASSERT_EQ(w.WriteVideo(0, data.data(), data.size(), f.start, true), Status::Ok);
  }
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile file;
  ASSERT_EQ(ReadAvi(sink.data, file), "");
  const AviStream& v = file.streams[0];
  ASSERT_EQ(v.chunks.size(), expected.size());
  size_t at = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v.chunks[i].size, expected[i].size());
    EXPECT_EQ(v.chunks[i].key, !expected[i].empty());  // an empty chunk is no key frame
    // Empty chunks add nothing to the payload, so the running offset moves only past chunks that
    // hold a picture.
    EXPECT_TRUE(std::equal(expected[i].begin(), expected[i].end(), v.payload.begin() + std::ptrdiff_t(at)));
    at += expected[i].size();
  }
  EXPECT_EQ(v.length, 16u);
  EXPECT_EQ(file.totalFrames, 16u);
  EXPECT_EQ(w.chunks(0), 16u);
  EXPECT_EQ(w.emptyChunks(0), 5u);
}

// However high the frame rate, one gap takes at most 2^20 empty chunks.
TEST(AviWriter, AGapIsBoundedInChunks) {
  // The two jumps sit on either side of the limit. The first frame is chunk 0 and the second
  // starts at period 1 + jump, so jump chunks lie between them: 2^20 are filled in, but for 2^20 +
  // 1 none are and the second frame simply becomes chunk 1.
  for (const int64_t jump : {int64_t(1) << 20, (int64_t(1) << 20) + 1}) {
    SCOPED_TRACE(jump);
    MemorySink sink;
    Writer w(sink);
    VideoFormat vf = Yv12(4, 2);
    vf.rate = vf.scale = 0;
    vf.framePeriod = 1;  // 10 MHz
    ASSERT_EQ(w.AddVideo(vf), 0);
    const std::vector<uint8_t> frame = Pattern(12, 1);
    ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), 0, true), Status::Ok);
    ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), 1 + jump, true), Status::Ok);
    ASSERT_EQ(w.Finish(), Status::Ok);
    EXPECT_EQ(w.emptyChunks(0), jump == int64_t(1) << 20 ? uint64_t(jump) : 0u);
    AviFile f;
    ASSERT_EQ(ReadAvi(sink.data, f), "");
    EXPECT_EQ(f.streams[0].chunks.size(), w.chunks(0));
  }
}

// The first sample's start time decides what precedes the sound: silence if it is late, a cut if
// it is before zero. The stream itself is expected to start at 0 in every case, so the offset
// lives in the bytes and not in the header's start field.
TEST(AviWriter, AudioIsPlacedOnTheCommonTimeBase) {
  struct Case {
    const char* what;
    std::vector<uint8_t> wave;
    int64_t start;
    size_t silence;     // leading bytes of silence
    size_t cut;         // bytes cut from the first sample
    uint8_t silenceByte;
  };
  // Silence is the start time at the format's byte rate, rounded down to whole blocks. A quarter
  // second of 8 kHz 16-bit mono is 4000 bytes. For the stereo case, 1.2345 ms at 44100 Hz is 54.4
  // blocks, so 54 blocks of 4 bytes give 216. A start of -0.1 s cuts 0.1 * 16000 = 1600 bytes.
  const Case cases[] = {
      {"16-bit mono, a quarter second late", WaveFormat(1, 1, 8000, 16), 2500000, 4000, 0, 0},
      {"8-bit, late: silence is 0x80", WaveFormat(1, 1, 8000, 8), 2500000, 2000, 0, 0x80},
      {"stereo: whole blocks", WaveFormat(1, 2, 44100, 16), 12345, 216, 0, 0},  // 217.75 bytes
      {"float", WaveFormat(3, 2, 48000, 32), 10000000, 384000, 0, 0},
      {"early: the part before zero is cut", WaveFormat(1, 1, 8000, 16), -1000000, 0, 1600, 0},
      {"at zero", WaveFormat(1, 1, 8000, 16), 0, 0, 0, 0},
      {"no time", WaveFormat(1, 1, 8000, 16), kNoTime, 0, 0, 0},
      {"compressed: as delivered", WaveFormat(0x55, 1, 8000, 8), 2500000, 0, 0, 0},
      {"a byte rate that is not the sample rate's: as delivered", [] {
         std::vector<uint8_t> w = WaveFormat(1, 1, 8000, 16);
         Le(w, 8, 0xFFFFFFF0u, 4);  // would be hours of silence a second
         return w;
       }(), 2500000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySink sink;
    Writer w(sink);
    ASSERT_EQ(w.AddAudio({c.wave}), 0);
    const std::vector<uint8_t> first = Pattern(4000, 1), second = Pattern(4000, 2);
    ASSERT_EQ(w.WriteAudio(0, first.data(), first.size(), c.start), Status::Ok);
    // A later sample's time does not move it: audio is one run of bytes from the first.
    ASSERT_EQ(w.WriteAudio(0, second.data(), second.size(), 987654321), Status::Ok);
    ASSERT_EQ(w.Finish(), Status::Ok);
    AviFile file;
    ASSERT_EQ(ReadAvi(sink.data, file), "");
    std::vector<uint8_t> expected(c.silence, c.silenceByte);
    expected.insert(expected.end(), first.begin() + std::ptrdiff_t(c.cut), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(file.streams[0].payload, expected);
    EXPECT_EQ(file.streams[0].start, 0u);
    EXPECT_EQ(w.silenceBytes(0), c.silence);
    EXPECT_EQ(w.bytes(0), expected.size());
    // Bytes 12 and 13 of the wave format are nBlockAlign, low byte first. The first case gives
    // (4000 + 8000) / 2 = 6000.
    EXPECT_EQ(file.streams[0].length, expected.size() / (c.wave[12] | c.wave[13] << 8));
  }
}

// Time of each chunk in file order, from its stream's position: video chunk index over the
// rate, audio bytes over the byte rate.
std::vector<std::pair<int, double>> ChunkTimesInFileOrder(const AviFile& f) {
  // The offset comes first in the tuple, so the sort below puts chunks of different streams in
  // file order.
  std::vector<std::tuple<uint64_t, int, double>> all;
  for (size_t s = 0; s < f.streams.size(); ++s) {
    const AviStream& st = f.streams[s];
    uint64_t bytes = 0;
    for (size_t i = 0; i < st.chunks.size(); ++i) {
      // For audio, scale and sampleSize are both the block size and cancel out, leaving bytes over
      // the byte rate: 3200 bytes at 32000 a second is 0.1 s. Video has sampleSize 0 and counts
      // chunks, so chunk 45 at 30 fps is at 1.5 s.
      const double t = st.sampleSize ? double(bytes) / st.rate * st.scale / st.sampleSize
                                     : double(i) * st.scale / st.rate;
      all.emplace_back(st.chunks[i].offset, int(s), t);
      bytes += st.chunks[i].size;
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<std::pair<int, double>> out;
  for (const auto& [offset, s, t] : all) out.push_back({s, t});
  return out;
}

TEST(AviWriter, InterleavesHalfSecondsInTimeOrder) {
  MemorySink sink;
  Writer w(sink);
  ASSERT_EQ(w.AddVideo(Yv12(8, 4)), 0);
  ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
  // The video branch runs a second ahead of the audio one.
  const std::vector<uint8_t> frame = Pattern(48, 7), piece = Pattern(3200, 8);
  int audio = 0;
  for (int i = 0; i < 90; ++i) {
    ASSERT_EQ(w.WriteVideo(0, frame.data(), 48, i * 333333, true), Status::Ok);
    // Audio starts only with frame 30, one second in. From then on a 0.1 s piece comes with every
    // third frame, which keeps the lag at a second and leaves 10 of the 30 pieces for after the
    // video has ended.
    if (i >= 30 && i % 3 == 0) {
      ASSERT_EQ(w.WriteAudio(1, piece.data(), piece.size(), audio * 1000000), Status::Ok);
      ++audio;
    }
  }
  ASSERT_EQ(w.EndOfStream(0), Status::Ok);
  for (; audio < 30; ++audio) ASSERT_EQ(w.WriteAudio(1, piece.data(), piece.size(), kNoTime), Status::Ok);
  ASSERT_EQ(w.EndOfStream(1), Status::Ok);
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  const auto order = ChunkTimesInFileOrder(f);
  // 90 frames and 30 audio pieces, each in a chunk of its own.
  ASSERT_EQ(order.size(), 120u);
  // Half-second blocks in order, stream by stream within a block.
  std::pair<int, int> last{-1, -1};
  for (const auto& [s, t] : order) {
    // Pairs compare by block first and then by stream. Video at 0.47 s is {0, 0}, audio at 0 s is
    // {0, 1} and video at 0.5 s is {1, 0}, so a block's audio must follow all of its video and
    // precede the next block.
    const std::pair<int, int> key{int(t / 0.5), s};
    EXPECT_LE(last, key) << "stream " << s << " at " << t;
    last = key;
  }
}

TEST(AviWriter, AStalledStreamHoldsNoMoreThanMaxBuffered) {
  MemorySink sink;
  Options o;
  o.maxBuffered = 10000;
  Writer w(sink, o);
  ASSERT_EQ(w.AddVideo(Yv12(32, 16)), 0);  // 768-byte frames
  ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
  const std::vector<uint8_t> frame = Pattern(768, 3);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), i * 333333, true), Status::Ok);
    // Whatever bytes() does not yet count is still held back, and that may not exceed maxBuffered.
    // 13 frames are 9984 bytes and may all wait; with the 14th the total is 10752, so at least 752
    // must have gone out.
    EXPECT_GE(w.bytes(0) + o.maxBuffered, uint64_t(i + 1) * 768) << i;  // the audio branch never delivers
  }
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  EXPECT_EQ(f.streams[0].chunks.size(), 100u);
  EXPECT_EQ(f.streams[1].chunks.size(), 0u);
  EXPECT_FALSE(f.streams[1].hasIndx);  // no standard index to point at: its room stays JUNK
}

TEST(AviWriter, OpenDmlPastTheRiffLimit) {
  MemorySink sink;
  Options o;
  o.riffLimit = 64 * 1024;
  o.superIndexEntries = 256;  // so the headers leave the first RIFF room for chunks
  Writer w(sink, o);
  ASSERT_EQ(w.AddVideo(Yv12(32, 16)), 0);
  ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
  std::vector<uint8_t> video, audio;
  // 300 frames of 768 bytes and 100 pieces of 3201 make 550500 bytes of payload, more than eight
  // RIFFs of 64 KiB can hold.
  for (int i = 0; i < 300; ++i) {
    const std::vector<uint8_t> frame = Pattern(768, uint32_t(i));
    video.insert(video.end(), frame.begin(), frame.end());
    ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), i * 333333, i % 10 == 0), Status::Ok);
    if (i % 3 == 2) {
      const std::vector<uint8_t> piece = Pattern(3201, uint32_t(1000 + i));  // odd: padded chunks
      audio.insert(audio.end(), piece.begin(), piece.end());
      ASSERT_EQ(w.WriteAudio(1, piece.data(), piece.size(), kNoTime), Status::Ok);
    }
  }
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  ASSERT_GE(f.riffs, 5u);
  EXPECT_EQ(f.riffs, w.riffCount());
  EXPECT_EQ(f.topOrder[1], "RIFF AVIX");
  // A RIFF's size field leaves out its own 8-byte header, which still counts towards the limit.
  for (uint32_t size : f.riffSizes) EXPECT_LE(size + 8, o.riffLimit);
  EXPECT_EQ(f.streams[0].payload, video);
  EXPECT_EQ(f.streams[1].payload, audio);
  uint32_t firstRiffFrames = 0;
  for (const AviChunk& c : f.streams[0].chunks) firstRiffFrames += c.riff == 0;
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(f.streams[0].chunks[i].key, i % 10 == 0) << i;
  EXPECT_EQ(f.totalFrames, firstRiffFrames);  // avih: the first RIFF's
  EXPECT_LT(firstRiffFrames, 300u);
  EXPECT_EQ(f.dmlhFrames, 300u);
  EXPECT_EQ(f.streams[0].length, 300u);  // strh: the whole stream
  // Each 3201-byte piece ends in the middle of a 2-byte block, so the length has to come from the
  // stream's total: 320100 / 2 = 160050. Rounding down chunk by chunk would give 160000.
  EXPECT_EQ(f.streams[1].length, audio.size() / 2);
  EXPECT_EQ(f.streams[1].suggested, 3201u);
}

// Two entries allow the stream two RIFFs. When a third would be needed the writer reports Full,
// keeps reporting it for later writes and for Finish, and the file must still be complete and
// readable.
TEST(AviWriter, AFullSuperIndexEndsTheFile) {
  MemorySink sink;
  Options o;
  o.riffLimit = 4096;
  o.superIndexEntries = 2;
  Writer w(sink, o);
  ASSERT_EQ(w.AddVideo(Yv12(32, 16)), 0);
  const std::vector<uint8_t> frame = Pattern(768, 3);
  Status s = Status::Ok;
  int i = 0;
  for (; i < 100 && s == Status::Ok; ++i) s = w.WriteVideo(0, frame.data(), frame.size(), kNoTime, true);
  EXPECT_EQ(s, Status::Full);
  EXPECT_EQ(w.WriteVideo(0, frame.data(), frame.size(), kNoTime, true), Status::Full);
  EXPECT_EQ(w.Finish(), Status::Full);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  EXPECT_EQ(f.riffs, 2u);
  // Compared with the writer's own count and not with i, which also counts the call that was
  // refused.
  EXPECT_EQ(f.streams[0].chunks.size(), w.chunks(0));
  EXPECT_EQ(f.dmlhFrames, w.chunks(0));
}

// A sink that fails after N bytes, for every N: Write is never called again, and what the
// sink holds reads back as a valid file of whole chunks, each what was delivered.
TEST(AviWriter, AFailingSinkLeavesAValidFile) {
  Options o;
  o.riffLimit = 4096;
  o.superIndexEntries = 8;
  std::vector<uint8_t> video, audio;
  // Makes the same recording on each call, stopping at the first status other than Ok. It returns
  // what Finish said and the counters read after it: chunks and bytes of stream 0, then of stream
  // 1. The video and audio vectors are refilled each time and also include the piece whose write
  // failed.
  auto record = [&](MemorySink& sink) {
    Writer w(sink, o);
    w.AddVideo(Yv12(8, 4));
    w.AddAudio(Pcm(8000, 1, 16));
    video.clear();
    audio.clear();
    Status s = Status::Ok;
    for (int i = 0; i < 40 && s == Status::Ok; ++i) {
      // Every seventh frame is empty, and half of the audio pieces have an odd size, so the cuts
      // also fall on chunks without data and on padding bytes.
      const std::vector<uint8_t> frame = Pattern(i % 7 == 3 ? 0 : 48, uint32_t(i));
      video.insert(video.end(), frame.begin(), frame.end());
      s = w.WriteVideo(0, frame.data(), frame.size(), i * 333333, true);
      if (s == Status::Ok && i % 4 == 0) {
        const std::vector<uint8_t> piece = Pattern(i % 8 ? 800 : 533, uint32_t(500 + i));
        audio.insert(audio.end(), piece.begin(), piece.end());
        s = w.WriteAudio(1, piece.data(), piece.size(), kNoTime);
      }
    }
    const Status finish = w.Finish();
    EXPECT_EQ(w.Finish(), finish);
    return std::make_pair(finish, std::vector<uint64_t>{w.chunks(0), w.bytes(0), w.chunks(1), w.bytes(1)});
  };
  MemorySink whole;
  ASSERT_EQ(record(whole).first, Status::Ok);
  AviFile full;
  ASSERT_EQ(ReadAvi(whole.data, full), "");
  ASSERT_GE(full.riffs, 3u);
  // The first chunk of either stream marks where the headers end. Sinks that fail before this
  // point are checked only for the status and for no further writes.
  const uint64_t headerEnd = std::min(full.streams[0].chunks[0].offset, full.streams[1].chunks[0].offset);
  size_t kept = 0;
  for (bool truncatable : {true, false}) {
    // The last n equals the full size, where the final write just fits. That run must succeed and
    // give the same bytes as the unlimited one.
    for (uint64_t n = 0; n <= whole.data.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "fail after " << n << (truncatable ? "" : ", no truncation"));
      MemorySink sink;
      sink.failAfter = n;
      sink.truncatable = truncatable;
      const auto [status, counts] = record(sink);
      EXPECT_EQ(sink.writesAfterFailure, 0);
      if (n == whole.data.size()) {
        EXPECT_EQ(status, Status::Ok);
        EXPECT_EQ(sink.data, whole.data);
        continue;
      }
      EXPECT_EQ(status, Status::WriteFailed);
      if (n < headerEnd) continue;  // the headers themselves were cut: nothing to save
      AviFile f;
      const std::string error = ReadAvi(sink.data, f);
      ASSERT_EQ(error, "");
      if (truncatable) {
        EXPECT_EQ(f.trailing, 0u);
      }
      // Without truncation a few bytes may remain at the end, but fewer than the 8 a chunk header
      // needs.
      EXPECT_LT(f.trailing, 8u);
      EXPECT_EQ(f.streams[0].chunks.size(), counts[0]);
      EXPECT_EQ(f.streams[0].payload.size(), counts[1]);
      EXPECT_EQ(f.streams[1].chunks.size(), counts[2]);
      EXPECT_EQ(f.streams[1].payload.size(), counts[3]);
      EXPECT_EQ(f.streams[0].length, counts[0]);
      EXPECT_EQ(f.streams[1].length, counts[3] / 2);
      EXPECT_EQ(f.dmlhFrames, counts[0]);
      // 0x10 is AVIF_HASINDEX. A cut file may or may not have an idx1, and the flag has to agree
      // with what is there.
      EXPECT_EQ((f.flags & 0x10) != 0, f.hasIdx1);
      // Only a prefix is compared, because the vectors hold everything delivered, including what
      // never reached the file.
      EXPECT_TRUE(std::equal(f.streams[0].payload.begin(), f.streams[0].payload.end(), video.begin()));
      EXPECT_TRUE(std::equal(f.streams[1].payload.begin(), f.streams[1].payload.end(), audio.begin()));
      kept += counts[0] + counts[2];
      if (HasFatalFailure()) return;
    }
  }
  // Guards against a loop that passes because each cut file came back empty.
  EXPECT_GT(kept, 0u);
}

TEST(AviWriter, HostileFormatsAreRefused) {
  struct VideoCase {
    const char* what;
    std::vector<uint8_t> bitmapInfo;
    int64_t framePeriod;
  };
  // Each case changes one thing in a header that is otherwise accepted, so a refusal can be put
  // down to that one change.
  auto bih = [](auto edit) {
    std::vector<uint8_t> b = BitmapInfo(8, 4, Fcc("YV12"), 12, 48);
    edit(b);
    return b;
  };
  // The sizes straddle the limits: biSize 39 is below the 40-byte header, and 44 is past the 40
  // bytes supplied. Height 0x80000000 is refused because its absolute value does not fit a signed
  // 32-bit integer.
  const VideoCase video[] = {
      {"39 bytes", std::vector<uint8_t>(39, 0), 400000},
      {"biSize 39", bih([](auto& b) { Le(b, 0, 39, 4); }), 400000},
      {"biSize past the bytes", bih([](auto& b) { Le(b, 0, 44, 4); }), 400000},
      {"biSize huge", bih([](auto& b) { Le(b, 0, 0xFFFFFFFF, 4); }), 400000},
      {"width 0", bih([](auto& b) { Le(b, 4, 0, 4); }), 400000},
      {"width negative", bih([](auto& b) { Le(b, 4, 0xFFFFFFF8, 4); }), 400000},
      {"height 0", bih([](auto& b) { Le(b, 8, 0, 4); }), 400000},
      {"height INT_MIN", bih([](auto& b) { Le(b, 8, 0x80000000, 4); }), 400000},
      {"frame period 0", bih([](auto&) {}), 0},
      {"frame period negative", bih([](auto&) {}), -400000},
      {"frame period past strh", bih([](auto&) {}), 0x7FFFFFFFFFFFFFFFll},
      {"2 MB of palette", bih([](auto& b) { b.resize(2 << 20); }), 400000},
  };
  auto wave = [](auto edit) {
    std::vector<uint8_t> w = WaveFormat(1, 2, 44100, 16);
    edit(w);
    return w;
  };
  struct AudioCase {
    const char* what;
    std::vector<uint8_t> waveFormat;
  };
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
  };
  // 16 bytes without cbSize are refused here for tag 3 but accepted below for PCM. An EXTENSIBLE
  // format needs 22 extension bytes, so 21 is refused here and 22 is taken below.
  const AudioCase audio[] = {
      {"15 bytes", cut(WaveFormat(1, 2, 44100, 16), 15)},
      {"17 bytes", cut(WaveFormat(1, 2, 44100, 16), 17)},
      {"16 bytes, not PCM", cut(WaveFormat(3, 2, 44100, 32), 16)},
      {"cbSize past the bytes", wave([](auto& w) { Le(w, 16, 1, 2); })},
      {"cbSize 65535", wave([](auto& w) { Le(w, 16, 0xFFFF, 2); })},
      {"nBlockAlign 0", wave([](auto& w) { Le(w, 12, 0, 2); })},
      {"nAvgBytesPerSec 0", wave([](auto& w) { Le(w, 8, 0, 4); })},
      {"no channels", wave([](auto& w) { Le(w, 2, 0, 2); })},
      {"no sample rate", wave([](auto& w) { Le(w, 4, 0, 4); })},
      {"EXTENSIBLE without its extension", WaveFormat(0xFFFE, 2, 44100, 16)},
      {"EXTENSIBLE, extension cut", WaveFormat(0xFFFE, 2, 44100, 16, 21)},
  };
  // One writer takes all the refused formats in turn. The accepted ones then get ids 0, 1 and 2,
  // which shows that no refusal used up a stream number.
  MemorySink sink;
  Writer w(sink);
  for (const VideoCase& c : video) {
    SCOPED_TRACE(c.what);
    VideoFormat f;
    f.bitmapInfo = c.bitmapInfo;
    f.framePeriod = c.framePeriod;
    EXPECT_EQ(w.AddVideo(f), -1);
  }
  for (const AudioCase& c : audio) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(w.AddAudio({c.waveFormat}), -1);
  }
  // The writer is as good as new, and the sound formats next to them are taken.
  EXPECT_EQ(w.status(), Status::Ok);
  std::vector<uint8_t> extensible = WaveFormat(0xFFFE, 2, 44100, 16, 22);
  // The subformat GUID starts at byte 24: 18 bytes of base format, 2 of valid bits and 4 of
  // channel mask.
  Le(extensible, 24, 1, 4);  // KSDATAFORMAT_SUBTYPE_PCM's first field
  EXPECT_EQ(w.AddAudio({extensible}), 0);
  const std::vector<uint8_t> pcm16 = cut(WaveFormat(1, 2, 44100, 16), 16);
  EXPECT_EQ(w.AddAudio({pcm16}), 1);
  VideoFormat big = Yv12(8, 4);
  // 256 colours of 4 bytes each. Extra bytes after the header are accepted at this size, unlike
  // the 2 MB above.
  big.bitmapInfo.resize(40 + 1024);  // a palette
  EXPECT_EQ(w.AddVideo(big), 2);
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  EXPECT_EQ(f.streams[0].strf, extensible);  // EXTENSIBLE kept whole
  EXPECT_EQ(f.streams[1].strf, pcm16);
  EXPECT_EQ(f.streams[2].strf, big.bitmapInfo);
}

// Refused calls return their error without spoiling the writer: after a run of BadStream results a
// correct write still returns Ok.
TEST(AviWriter, CallsOutOfTurn) {
  MemorySink sink;
  Writer w(sink);
  ASSERT_EQ(w.AddVideo(Yv12(8, 4)), 0);
  ASSERT_EQ(w.AddAudio(Pcm(8000, 1, 16)), 1);
  const std::vector<uint8_t> frame = Pattern(48, 1);
  EXPECT_EQ(w.WriteVideo(-1, frame.data(), 48, 0, true), Status::BadStream);
  EXPECT_EQ(w.WriteVideo(2, frame.data(), 48, 0, true), Status::BadStream);
  EXPECT_EQ(w.WriteVideo(1, frame.data(), 48, 0, true), Status::BadStream);  // the audio stream
  EXPECT_EQ(w.WriteAudio(0, frame.data(), 48, 0), Status::BadStream);
  EXPECT_EQ(w.WriteVideo(0, nullptr, 48, 0, true), Status::BadStream);
  // The buffer holds only 48 bytes, so the size must be refused before any data is read.
  EXPECT_EQ(w.WriteVideo(0, frame.data(), size_t(1) << 31, 0, true), Status::BadStream);  // past 31 bits
  EXPECT_EQ(w.EndOfStream(5), Status::BadStream);
  EXPECT_EQ(w.WriteVideo(0, frame.data(), 48, 0, true), Status::Ok);
  EXPECT_EQ(w.AddVideo(Yv12(8, 4)), -1);  // streams come before the first chunk
  EXPECT_EQ(w.EndOfStream(0), Status::Ok);
  // A stream that has ended takes no more data, while the other stream stays open.
  EXPECT_EQ(w.WriteVideo(0, frame.data(), 48, 333333, true), Status::BadStream);
  EXPECT_EQ(w.WriteAudio(1, frame.data(), 0, 0), Status::Ok);  // nothing to write
  EXPECT_EQ(w.Finish(), Status::Ok);
  EXPECT_EQ(w.Finish(), Status::Ok);
  EXPECT_EQ(w.status(), Status::Finished);
  EXPECT_EQ(w.WriteAudio(1, frame.data(), 48, 0), Status::Finished);
  EXPECT_EQ(w.EndOfStream(1), Status::Finished);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  // Only the one accepted frame is in the file; none of the refused calls left a chunk.
  EXPECT_EQ(f.streams[0].chunks.size(), 1u);
}

TEST(AviWriter, AFileWithoutChunksIsStillAFile) {
  MemorySink sink;
  Writer w(sink);
  ASSERT_EQ(w.AddVideo(Yv12(8, 4)), 0);
  ASSERT_EQ(w.Finish(), Status::Ok);
  AviFile f;
  ASSERT_EQ(ReadAvi(sink.data, f), "");
  EXPECT_EQ(f.streams.size(), 1u);
  EXPECT_EQ(f.streams[0].length, 0u);
  // The index chunk is written even though it has nothing to list.
  EXPECT_TRUE(f.hasIdx1);
}

}  // namespace
}  // namespace mivo_test
