#include "avi_writer.h"

namespace mivo::avi {

struct Writer::Impl {
  ByteSink& sink;
  Options options;
  Impl(ByteSink& s, Options o) : sink(s), options(o) {}
};

Writer::Writer(ByteSink& sink, Options options) : impl_(new Impl(sink, options)) {}
Writer::~Writer() = default;
int Writer::AddVideo(const VideoFormat&) { return -1; }
int Writer::AddAudio(const AudioFormat&) { return -1; }
Status Writer::WriteVideo(int, const uint8_t*, size_t, int64_t, bool) { return Status::BadStream; }
Status Writer::WriteAudio(int, const uint8_t*, size_t, int64_t) { return Status::BadStream; }
Status Writer::EndOfStream(int) { return Status::BadStream; }
Status Writer::Finish() { return Status::WriteFailed; }
Status Writer::status() const { return Status::WriteFailed; }
uint64_t Writer::chunks(int) const { return 0; }
uint64_t Writer::emptyChunks(int) const { return 0; }
uint64_t Writer::bytes(int) const { return 0; }
uint64_t Writer::silenceBytes(int) const { return 0; }
uint32_t Writer::riffCount() const { return 0; }

}  // namespace mivo::avi
