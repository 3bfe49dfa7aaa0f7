// The AVI writer under any formats, options, sample sizes and times, stream ends and a sink that
// fails after any byte: it never reads past a format or a sample, never writes again after a
// failure, and the file reads back whole (tree, every index, the headers' counts) whenever its
// headers were written; a file the reader refuses holds no chunk by the writer's own counts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "avi_reader.h"
#include "avi_test_media.h"
#include "avi_writer.h"
#include "fuzz_check.h"

namespace mivo_test {
namespace {

using mivo::avi::Status;

// Half the formats are raw bytes of any length up to 80; the others start from a plausible header,
// which gets past the first checks more often.
std::vector<uint8_t> ConsumeVideoFormat(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 80));
  const uint32_t compression = in.PickValueInArray<uint32_t>({0, 3, Fcc("YV12"), Fcc("YUY2"), in.ConsumeIntegral<uint32_t>()});
  std::vector<uint8_t> b = BitmapInfo(in.ConsumeIntegralInRange<int32_t>(-4, 64), in.ConsumeIntegralInRange<int32_t>(-64, 64),
                                      compression, 16, in.ConsumeIntegral<uint16_t>());
  b.resize(40 + in.ConsumeIntegralInRange<size_t>(0, 16));
  // Overwrites the header's own size field. It can claim up to 60 bytes while the vector holds 40
  // to 56, so a reader that relied on the claim would run past the end.
  if (in.ConsumeBool()) Le(b, 0, in.ConsumeIntegralInRange<uint32_t>(0, 60), 4);
  return b;
}

std::vector<uint8_t> ConsumeWaveFormat(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 48));
  const uint16_t tag = in.PickValueInArray<uint16_t>({1, 3, 0xFFFE, 0x55});
  std::vector<uint8_t> w = WaveFormat(tag, in.ConsumeIntegralInRange<uint16_t>(0, 3),
                                      in.ConsumeIntegralInRange<uint32_t>(0, 48000), in.PickValueInArray<uint16_t>({8, 16, 32}),
                                      in.ConsumeIntegralInRange<uint16_t>(0, 24));
  // In the extensible layout the subformat begins at byte 24; these four bytes select the real
  // format. The size test keeps the write inside the vector.
  if (tag == 0xFFFE && w.size() >= 28) Le(w, 24, in.PickValueInArray<uint32_t>({1, 3, 7}), 4);
  // Can cut the format at any byte, even in the middle of a field or down to nothing.
  if (in.ConsumeBool()) w.resize(in.ConsumeIntegralInRange<size_t>(0, w.size()));
  return w;
}

// Four draws in six move the stream's clock by -50 to +200 ms, so most times are plausible but may
// step back. Arbitrary values and kNoTime leave last alone, so one outlier does not shift the
// times after it.
int64_t ConsumeTime(FuzzedDataProvider& in, int64_t& last) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return in.ConsumeIntegral<int64_t>();
    case 1:
      return mivo::avi::kNoTime;
    default:
      last += in.ConsumeIntegralInRange<int64_t>(-500000, 2000000);
      return last;
  }
}

}  // namespace
}  // namespace mivo_test

// Sets up sink and writer, adds up to three streams, writes samples until the data runs out,
// finishes, then reads the result back and compares it with the writer's own counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  MemorySink sink;
  // UINT64_MAX stands for a sink that does not fail, since no run writes that much.
  sink.failAfter = in.ConsumeBool() ? UINT64_MAX : in.ConsumeIntegralInRange<uint64_t>(0, 20000);
  sink.truncatable = in.ConsumeBool();
  mivo::avi::Options o;
  // The limits stay small because a sample has at most 700 bytes: about 29 of them already reach
  // 20000.
  o.riffLimit = in.ConsumeIntegralInRange<uint64_t>(0, 20000);
  o.interleave = in.ConsumeIntegralInRange<int64_t>(-1, 20000000);
  o.maxBuffered = in.ConsumeIntegralInRange<size_t>(0, 20000);
  o.superIndexEntries = in.ConsumeIntegralInRange<uint32_t>(0, 6);
  o.maxGap = in.ConsumeIntegralInRange<int64_t>(-1, 20000000);
  mivo::avi::Writer w(sink, o);

  std::vector<bool> video;  // the streams taken, by index
  const int streams = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < streams; ++i) {
    int index;
    const bool isVideo = in.ConsumeBool();
    if (isVideo) {
      mivo::avi::VideoFormat f;
      f.bitmapInfo = ConsumeVideoFormat(in);
      // Mostly real periods: a gap of up to maxGap is then a few hundred empty chunks at most.
      f.framePeriod = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-1, 2000000)
                                       : in.PickValueInArray<int64_t>({333333, 400000, 166667, 1000000});
      f.rate = in.ConsumeIntegralInRange<uint32_t>(0, 60);
      f.scale = in.ConsumeIntegralInRange<uint32_t>(0, 2);
      index = w.AddVideo(f);
    } else {
      index = w.AddAudio({ConsumeWaveFormat(in)});
    }
    // A refused format returns -1 and takes no index, so accepted streams are numbered without
    // gaps and video can be indexed by stream number.
    FUZZ_CHECK(index == -1 || index == int(video.size()), "stream %d after %zu", index, video.size());
    if (index >= 0) video.push_back(isVideo);
  }

  int64_t last[4] = {};
  while (in.remaining_bytes() > 0) {
    // At most three streams exist, so -1 and 3 are never valid and the writer has to cope with
    // both.
    const int s = in.ConsumeIntegralInRange(-1, 3);
    const int op = in.ConsumeIntegralInRange(0, 9);
    // Nothing prevents later samples for the same stream, so writes after its end are covered too.
    if (op == 0) {
      w.EndOfStream(s);
      continue;
    }
    // The sample's bytes exactly, so a read past them is caught.
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 700));
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    // last has no slot for stream -1, which therefore shares slot 0.
    const int64_t t = ConsumeTime(in, last[s < 0 ? 0 : s]);
    // A known stream normally gets the call of its own kind, and op 9 deliberately picks the other
    // one. For an unknown stream the parity of op decides.
    const bool asVideo = s >= 0 && size_t(s) < video.size() ? video[size_t(s)] ^ (op == 9) : op % 2 == 0;
    const Status st = asVideo ? w.WriteVideo(s, p, bytes.size(), t, op % 3 != 0) : w.WriteAudio(s, p, bytes.size(), t);
    // Formats are judged when a stream is added and Finish has not been called yet, so a write may
    // return neither status.
    FUZZ_CHECK(st != Status::BadFormat && st != Status::Finished, "status %d", int(st));
  }
  const Status finish = w.Finish();
  FUZZ_CHECK(finish == Status::Ok || finish == Status::WriteFailed || finish == Status::Full, "Finish %d",
             int(finish));
  FUZZ_CHECK(sink.writesAfterFailure == 0, "%d writes after the failure", sink.writesAfterFailure);

  AviFile f;
  // Read back even when the sink failed: what reached it before the failure must still be a
  // readable file, apart from the case below.
  const std::string error = ReadAvi(sink.data, f);
  uint64_t chunks = 0;
  for (size_t s = 0; s < video.size(); ++s) chunks += w.chunks(int(s));
  // A refusal by the reader is accepted only if writing failed and the writer counts no chunk in
  // any stream.
  if (!error.empty()) {
    FUZZ_CHECK(finish == Status::WriteFailed && chunks == 0, "a file of %llu chunks refused: %s",
               (unsigned long long)chunks, error.c_str());
    return 0;
  }
  FUZZ_CHECK(f.streams.size() == video.size(), "%zu streams read", f.streams.size());
  // A sink that cannot be truncated may keep bytes behind the end of the file; one that can must
  // have none.
  FUZZ_CHECK(!sink.truncatable || f.trailing == 0, "%llu bytes after the file", (unsigned long long)f.trailing);
  for (size_t s = 0; s < video.size(); ++s) {
    const AviStream& st = f.streams[s];
    FUZZ_CHECK(st.chunks.size() == w.chunks(int(s)) && st.payload.size() == w.bytes(int(s)),
               "stream %zu: %zu chunks, %zu bytes read", s, st.chunks.size(), st.payload.size());
    // The length counts samples where the stream has a fixed sample size, chunks otherwise: 1400
    // bytes with a sample size of 4 make 350, whatever the number of chunks.
    const uint64_t ticks = st.sampleSize ? st.payload.size() / st.sampleSize : st.chunks.size();
    FUZZ_CHECK(st.length == ticks, "stream %zu: dwLength %u", s, st.length);
  }
  return 0;
}
