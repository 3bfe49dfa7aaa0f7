// mivograph's own elements, one row each in kHostElements: name, kind, summary, settings table
// (what help shows and how each value is read), a check across settings, and the build.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "element.h"
#include "errors.h"
#include "exact_time.h"
#include "hresult_names.h"
#include "media_format.h"
#include "avisink.h"
#include "sinks.h"
#include "sources.h"

namespace mivograph {

namespace {

// {D51BD5A1-7548-11CF-A520-0080C77EF58A}: MinGW-w64's uuids.h does not name the WAVE Parser.
const CLSID kClsidWaveParser = {0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};

// Upper bound for the count settings and for the length of a tone. At 44100 frames a second it is
// about 288 days.
const long long kMaxFrames = 1ll << 40;

// Callers use the returned file without testing it, so they depend on Fail not returning. Binary
// mode keeps the bytes and the file size as they are on disk, without newline translation.
FILE* OpenInput(const char* element, const std::string& path) {
  FILE* f = _wfopen(Widen(path).c_str(), L"rb");
  if (!f) Fail(std::string(element) + ": cannot open '" + path + "': " + strerror(errno));
  return f;
}

// Creates the file or empties an existing one as soon as the element is built, so the old content
// is gone even if the pipeline fails to connect later. The mode also allows reading back what was
// written.
FILE* OpenOutput(const char* element, const std::string& path) {
  FILE* f = _wfopen(Widen(path).c_str(), L"w+b");
  if (!f) Fail(std::string(element) + ": cannot create '" + path + "': " + strerror(errno));
  return f;
}

// Wraps a generator in a host source filter that carries the element's label as its name. The
// generator moves into the filter, and e->source takes over the reference Create returned.
void MakeSource(Element* e, std::unique_ptr<SampleGenerator> generator, bool live = false) {
  e->source =
      ComPtr<CHostSource>::Adopt(CHostSource::Create(Widen(e->label).c_str(), std::move(generator), live));
  // The element consists of one filter, so both of its ends are that filter.
  e->input = e->output = ComPtr<IBaseFilter>(e->source.Get());
}

// The counterpart of MakeSource for sinks: the consumer moves into a renderer filter named after
// the element. avisink does not come through here, because it asks for one input per stream.
void MakeSink(Element* e, std::unique_ptr<mivo::SinkConsumer> consumer) {
  e->sink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(Widen(e->label).c_str(), mivo::SinkKind::Renderer, std::move(consumer)));
  e->input = e->output = ComPtr<IBaseFilter>(e->sink.Get());
}

// A tenth of a second unless block is given: 4410 frames at 44100. Rates below 10 would divide to
// 0, so the fallback is then 1 frame, because a block of no frames would never get through the
// data.
uint32_t BlockFrames(const HostSettings& s, int rate) {
  long long fallback = rate / 10 > 0 ? rate / 10 : 1;
  return static_cast<uint32_t>(s.Integer("block", fallback));
}

// The sources' stamps: live (tonesrc, testvideosrc), jitter and its seed (every generated or file source)

const char kLiveMeaning[] = "1: as a capture pin: in real time on the graph's clock (implies --clock), IAMPushSource";
const long long kMaxJitter = 10000000;  // 1 s
// The largest long long, since Integer returns that type; with the settings' lower bound of 0 the
// cast in ReadJitter meets no negative seed.
const long long kMaxSeed = 0x7fffffffffffffffll;

// With neither setting given, the amount is 0 and the seed is 1, a fixed number, so nothing here
// varies from run to run.
StampJitter ReadJitter(const HostSettings& s) {
  return StampJitter(s.Integer("jitter", 0), static_cast<uint64_t>(s.Integer("seed", 1)));
}

// wavsrc

const HostSetting kWavSrc[] = {
    {"path", "path", "(required)", "16-bit PCM WAV file", HostValue::Path, 0, 0, true},
    {"block", "integer", "rate/10", "frames per sample; the last sample may be shorter", HostValue::Integer, 1, 1 << 20},
    {"clock", "rational", "1", "factor on the time line: N, N/D or a decimal (1.5)", HostValue::PositiveRational},
    {"jitter", "time", "0", "each block's start moved by a uniform amount within +/- this; the stop is the next start",
     HostValue::Time, 0, kMaxJitter},
    {"seed", "integer", "1", "the jitter's seed: the same seed gives the same stamps", HostValue::Integer, 0, kMaxSeed},
};

// The file is opened and its header read first, because the default block depends on the rate
// found there.
void BuildWavSrc(const HostSettings& s, Element* e) {
  const std::string& path = s.Text("path");
  FILE* f = OpenInput("wavsrc", path);
  WavInfo info;
  std::string error;
  if (!ReadWavInfo(f, &info, &error)) {
    // Closed by hand before Fail, since a plain FILE* has no owner that would close it on the way
    // out.
    fclose(f);
    Fail("wavsrc: '" + path + "' is " + error);
  }
  uint32_t block = BlockFrames(s, info.format.rate);
  // The generator receives f here, and this function does not close it afterwards.
  MakeSource(e, MakeWavGenerator(f, info, block, s.Ratio("clock", Rational{1, 1}), ReadJitter(s)));
}

// tonesrc

const HostSetting kToneSrc[] = {
    {"freq", "double", "440", "Hz", HostValue::Double, 0, 1000000},
    {"rate", "integer", "44100", "frames per second", HostValue::Integer, 1, 1000000},
    {"channels", "integer", "2", "the same tone on every channel", HostValue::Integer, 1, 32},
    {"seconds", "rational", "1", "length; frames = floor(seconds x rate)", HostValue::Rational},
    {"block", "integer", "rate/10", "frames per sample; the last sample may be shorter", HostValue::Integer, 1, 1 << 20},
    {"amplitude", "double", "0.5", "of full scale, 0 to 1", HostValue::Double, 0, 1},
    {"clock", "rational", "1", "factor on the time line", HostValue::PositiveRational},
    {"live", "0|1", "0", kLiveMeaning, HostValue::Integer, 0, 1},
    {"jitter", "time", "0", "each block's start moved by a uniform amount within +/- this; the stop is the next start",
     HostValue::Time, 0, kMaxJitter},
    {"seed", "integer", "1", "the jitter's seed: the same seed gives the same stamps", HostValue::Integer, 0, kMaxSeed},
};

// Computes floor(seconds x rate) in whole numbers, without floating point: 1001/30000 s at 44100
// is 1471.47, so 1471 frames. False when MulDivFloor fails or the result is above kMaxFrames.
bool ToneFrames(const HostSettings& s, uint64_t* frames) {
  Rational seconds = s.Ratio("seconds", Rational{1, 1});
  uint64_t rate = static_cast<uint64_t>(s.Integer("rate", 44100));
  return MulDivFloor(seconds.num, rate, seconds.den, frames) && *frames <= static_cast<uint64_t>(kMaxFrames);
}

void CheckToneSrc(const HostSettings& s) {
  uint64_t frames = 0;
  // Blaming seconds is right even though rate takes part: with seconds left out, the default 1 s
  // gives at most 1000000 frames, far below the limit.
  if (!ToneFrames(s, &frames)) s.Bad("seconds", s.Text("seconds"), "a length this host can count");
}

void BuildToneSrc(const HostSettings& s, Element* e) {
  ToneSettings tone;
  tone.freq = s.Double("freq", 440.0);
  tone.format.rate = static_cast<int>(s.Integer("rate", 44100));
  tone.format.channels = static_cast<int>(s.Integer("channels", 2));
  // The result is not tested, because CheckToneSrc makes the same call and refuses settings for
  // which it fails. The check must therefore have run before the build.
  ToneFrames(s, &tone.frames);
  tone.block = BlockFrames(s, tone.format.rate);
  tone.amplitude = s.Double("amplitude", 0.5);
  tone.clock = s.Ratio("clock", Rational{1, 1});
  tone.jitter = ReadJitter(s);
  MakeSource(e, MakeToneGenerator(tone), s.Integer("live", 0) != 0);
}

// rawvideosrc and testvideosrc

const HostSetting kRawVideoSrc[] = {
    {"path", "path", "(required)", "raw frames, back to back, no header", HostValue::Path, 0, 0, true},
    {"format", "YUY2|UYVY|YV12", "YUY2", "pixel format of the file", HostValue::VideoFormat},
    {"width", "integer", "640", "pixels, even", HostValue::Integer, 2, 16384},
    {"height", "integer", "480", "pixels (even for YV12)", HostValue::Integer, 1, 16384},
    {"fps", "rational", "30", "frames per second, N or N/D (30000/1001)", HostValue::PositiveRational},
    {"count", "integer", "all", "frames to send; the file must hold them", HostValue::Integer, 0, kMaxFrames},
    {"jitter", "time", "0", "each frame's start moved by a uniform amount within +/- this; the stop is the next start",
     HostValue::Time, 0, kMaxJitter},
    {"seed", "integer", "1", "the jitter's seed: the same seed gives the same stamps", HostValue::Integer, 0, kMaxSeed},
};
// The defaults in the third column are text. The values used are the fallbacks passed in
// ReadVideoSettings, CheckTestVideoSrc and BuildTestVideoSrc, so a changed default has to be
// changed there too.
const HostSetting kTestVideoSrc[] = {
    {"format", "YUY2|UYVY|YV12", "YUY2", "pixel format", HostValue::VideoFormat},
    {"width", "integer", "640", "pixels, even", HostValue::Integer, 2, 16384},
    {"height", "integer", "480", "pixels (even for YV12)", HostValue::Integer, 1, 16384},
    {"fps", "rational", "30", "frames per second, N or N/D", HostValue::PositiveRational},
    {"count", "integer", "90", "frames to send", HostValue::Integer, 0, kMaxFrames},
    {"clock", "rational", "1", "factor on the time line: frame k starts at k / fps x clock", HostValue::PositiveRational},
    {"live", "0|1", "0", kLiveMeaning, HostValue::Integer, 0, 1},
    {"jitter", "time", "0", "each frame's start moved by a uniform amount within +/- this; the stop is the next start",
     HostValue::Time, 0, kMaxJitter},
    {"seed", "integer", "1", "the jitter's seed: the same seed gives the same stamps", HostValue::Integer, 0, kMaxSeed},
};

// Reads what both video sources share. Clock and jitter keep the struct's own defaults until the
// caller sets them. The fallback for count is a parameter because testvideosrc has a fixed one,
// while rawvideosrc takes it from the file's length.
VideoSettings ReadVideoSettings(const HostSettings& s, uint64_t defaultCount) {
  VideoSettings v;
  v.format = s.Format("format", VideoFormat::YUY2);
  v.width = static_cast<int>(s.Integer("width", 640));
  v.height = static_cast<int>(s.Integer("height", 480));
  v.fps = s.Ratio("fps", Rational{30, 1});
  v.count = static_cast<uint64_t>(s.Integer("count", static_cast<long long>(defaultCount)));
  return v;
}

void CheckVideoSize(const HostSettings& s) {
  // The count plays no part in the size, so any fallback would do here.
  VideoSettings v = ReadVideoSettings(s, 0);
  // The table's ranges cannot express evenness: width=641 lies within 2 to 16384 and is caught
  // only here, by a frame size of 0. The message quotes width and height together, since either
  // can be the cause.
  if (VideoFrameBytes(v.format, v.width, v.height) == 0)
    s.Bad("width", std::to_string(v.width) + "x" + std::to_string(v.height),
          std::string("a size for ") + VideoFormatName(v.format) + " (even width; even height for YV12)");
}

void CheckTestVideoSrc(const HostSettings& s) {
  CheckVideoSize(s);
  // The fallback of 90 must match the one in BuildTestVideoSrc, or the check would test a
  // different length from the one that is sent.
  VideoSettings v = ReadVideoSettings(s, 90);
  v.clock = s.Ratio("clock", Rational{1, 1});
  // Computes the end of the last frame. Times grow with the frame number, so if this one can be
  // counted, the earlier ones can too. With the defaults it is 90 / 30 x 1 = 3 seconds.
  uint64_t scale = 0, divisor = 1, end = 0;
  if (!VideoTimeLine(v.fps, v.clock, &scale, &divisor) || !MulDivFloor(scale, v.count, divisor, &end))
    s.Bad("clock", s.Text("clock"), "a factor whose time line, with fps and count, this host can count");
}

void BuildTestVideoSrc(const HostSettings& s, Element* e) {
  VideoSettings v = ReadVideoSettings(s, 90);
  v.clock = s.Ratio("clock", Rational{1, 1});
  v.jitter = ReadJitter(s);
  // live goes to the source filter and not into the settings, because it concerns how samples are
  // pushed, not what the frames hold.
  MakeSource(e, MakeTestVideoGenerator(v), s.Integer("live", 0) != 0);
}

// Compares the file's size with the frame size before anything is sent, so a wrong format, width
// or height is often reported here instead of showing up as a scrambled picture.
void BuildRawVideoSrc(const HostSettings& s, Element* e) {
  const std::string& path = s.Text("path");
  VideoSettings v = ReadVideoSettings(s, 0);
  FILE* f = OpenInput("rawvideosrc", path);
  // The size is found by seeking to the end; the seek back matters because the generator gets this
  // same file and its frames begin at byte 0.
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  // Must not be 0, as it divides the size below; CheckVideoSize refuses the sizes that would make
  // it so. For 640x480 YUY2 it is 614400, so a file of 6144000 bytes holds 10 frames.
  uint64_t frameBytes = VideoFrameBytes(v.format, v.width, v.height);
  std::string claim = std::to_string(v.width) + "x" + std::to_string(v.height) + " " + VideoFormatName(v.format) +
                      " (" + std::to_string(frameBytes) + " bytes a frame)";
  // ftell returns -1 on failure, which has to be caught before the cast makes it a huge unsigned
  // number. An empty file passes and gives 0 frames.
  if (size < 0 || static_cast<uint64_t>(size) % frameBytes != 0) {
    fclose(f);
    Fail("rawvideosrc: '" + path + "' is not " + claim + " video: its " + std::to_string(size) +
         " bytes are not a whole number of frames");
  }
  uint64_t frames = static_cast<uint64_t>(size) / frameBytes;
  // Has is asked, not whether the value is 0, because count=0 is a valid request for no frames.
  if (!s.Has("count")) v.count = frames;
  // Only an explicit count can exceed the file; the one taken from the file equals it.
  if (v.count > frames) {
    fclose(f);
    Fail("rawvideosrc: '" + path + "' holds " + std::to_string(frames) + " frames of " + claim +
         ", not count=" + std::to_string(v.count));
  }
  v.jitter = ReadJitter(s);
  MakeSource(e, MakeRawVideoGenerator(f, v));
}

// filesrc: the platform's source and parser are added to the graph later (OpenFileSource);
// here the file is found and its kind told from its first bytes.

const HostSetting kFileSrc[] = {
    {"path", "path", "(required)", "any file the platform opens: its source (AddSourceFilter), parser and decoders",
     HostValue::Path, 0, 0, true},
    {"stream", "video|audio|N", "first taken",
     "the stream that feeds the next element: the first video or audio one, or the parser's output pin N from 0",
     HostValue::Stream},
};

// Opening the file here reports a missing or unreadable one early, with the path as typed. It is
// closed again at once; only the first 12 bytes are needed to choose the parser.
void BuildFileSrc(const HostSettings& s, Element* e) {
  const std::string& path = s.Text("path");
  e->stream = s.Stream("stream");
  FILE* f = OpenInput("filesrc", path);
  char header[12] = {};
  // A RIFF file starts with "RIFF", a 4-byte size and the form type, so the type is at offset 8. A
  // file shorter than 12 bytes matches neither form below.
  size_t n = fread(header, 1, 12, f);
  fclose(f);
  // A RIFF WAVE or AVI file keeps the platform's WAVE Parser or AVI Splitter, which describes its
  // streams sample for sample as it always has; other files go to the parser the platform chooses.
  if (n == 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WAVE", 4) == 0) {
    // These two fields are set only for the two RIFF forms; for other files they keep what the
    // element started with.
    e->riffParser = kClsidWaveParser;
    e->riffParserName = "WAVE Parser";
  } else if (n == 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "AVI ", 4) == 0) {
    e->riffParser = CLSID_AviSplitter;
    e->riffParserName = "AVI Splitter";
  }
  wchar_t full[MAX_PATH];
  // GetFullPathNameW returns 0 on failure and, when the buffer is too small, the size it needs;
  // both leave `full` unusable, so both are refused.
  DWORD len = GetFullPathNameW(Widen(path).c_str(), MAX_PATH, full, nullptr);
  if (len == 0 || len >= MAX_PATH) Fail("filesrc: cannot resolve '" + path + "'");
  // The absolute path keeps pointing at the same file if the current directory changes before the
  // graph opens it. The argument is kept beside it as it was typed.
  e->filePath = full;
  e->fileArgument = path;
}

// The sinks

const HostSetting kWavSink[] = {
    {"path", "path", "(required)", "WAV file written from the connection's WAVEFORMATEX", HostValue::Path, 0, 0, true},
};

void BuildWavSink(const HostSettings& s, Element* e) {
  MakeSink(e, MakeWavWriter(OpenOutput("wavsink", s.Text("path"))));
}

const HostSetting kRawSink[] = {
    {"path", "path", "(none)", "every sample's payload, back to back", HostValue::Path},
    {"log", "path", "(none)", "CSV: index,start,stop,length,sync,preroll,discontinuity", HostValue::Path},
};

// Both outputs are optional and independent; one that is not asked for is passed to the writer as
// null.
void BuildRawSink(const HostSettings& s, Element* e) {
  FILE* payload = s.Has("path") ? OpenOutput("rawsink", s.Text("path")) : nullptr;
  FILE* log = nullptr;
  if (s.Has("log")) {
    // The payload file may already be open and has no owner until MakeRawWriter gets it, so a
    // failure to create the log must close it before the error travels on.
    try {
      log = OpenOutput("rawsink", s.Text("log"));
    } catch (...) {
      if (payload) fclose(payload);
      throw;
    }
  }
  MakeSink(e, MakeRawWriter(payload, log));
}

const HostSetting kY4mSink[] = {
    {"path", "path", "(required)", "YUV4MPEG2 file: C420mpeg2 from YV12, C422 from YUY2 or UYVY", HostValue::Path, 0,
     0, true},
    {"fps", "N or N/D", "from AvgTimePerFrame",
     "frame rate for the header, for streams whose type keeps the source's rate", HostValue::PositiveRational},
};

void BuildY4mSink(const HostSettings& s, Element* e) {
  // A rate of 0/1 stands for "not given". It cannot clash with a real setting, as fps is read as a
  // positive rational.
  MakeSink(e, MakeY4mWriter(OpenOutput("y4msink", s.Text("path")), s.Ratio("fps", Rational{0, 1})));
}

const HostSetting kAviSink[] = {
    {"path", "path", "(required)",
     "AVI file (OpenDML past 1 GB), a stream for each branch that ends in it: uncompressed video, PCM audio",
     HostValue::Path, 0, 0, true},
    {"fps", "N or N/D", "from AvgTimePerFrame",
     "the video streams' rate, for types that keep the source's or have none", HostValue::PositiveRational},
    // Tests' knobs: a small RIFF chunk size, so a short file takes the OpenDML path, and a disk
    // that fills up after so many bytes.
    {"riff", "integer", "1 GiB", "bytes a RIFF chunk holds before an AVIX one begins", HostValue::Integer, 4096,
     1ll << 40, false, true},
    {"failafter", "integer", "never", "appends past this many bytes fail (disk full)", HostValue::Integer, 0, 1ll << 40,
     false, true},
};

// A frame period of at least one 100-ns unit: the file's chunks are placed by it.
void CheckAviSink(const HostSettings& s) {
  // The fallback's numerator of 0 means no fps was given; the test for it below also prevents a
  // division by zero.
  Rational fps = s.Ratio("fps", Rational{0, 1});
  // Whole-number division gives the frame period in 100-ns units: 333333 for 30 frames a second, 1
  // for 10000000, and 0 for 20000000, which is refused.
  if (fps.num && 10000000ull * fps.den / fps.num == 0)
    s.Bad("fps", s.Text("fps"), "a rate of at most 10000000 frames a second");
}

// Builds its sink directly instead of through MakeSink, because several branches can end in one
// avisink and each stream needs an input of its own. The writer is given the path, not an open
// file.
void BuildAviSink(const HostSettings& s, Element* e) {
  AviSinkOptions options;
  options.fps = s.Ratio("fps", Rational{0, 1});
  // 0 means "not given", as the setting itself starts at 4096.
  options.riffLimit = static_cast<unsigned long long>(s.Integer("riff", 0));
  // -1 means "not given"; 0 could not serve, because failafter=0 is a valid setting.
  options.failAfter = s.Integer("failafter", -1);
  e->sink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(Widen(e->label).c_str(), mivo::SinkKind::Renderer,
                                MakeAviWriter(s.Text("path"), options), mivo::SinkInputs::OnePerStream));
  e->input = e->output = ComPtr<IBaseFilter>(e->sink.Get());
}

void BuildNullSink(const HostSettings&, Element* e) { MakeSink(e, MakeDiscard()); }

// render: the graph manager adds what it finds when the pipeline connects.
void BuildRender(const HostSettings&, Element*) {}

// Works on true arrays only; given a pointer it would compile and yield a wrong count. Rows
// without a settings table therefore write nullptr and 0 themselves.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

using K = Element::Kind;

}  // namespace

// A null check means the element's settings need no test against each other. The last field is
// written only in avisink's row and takes its default in the others. A new element needs its row
// here, with the count taken from the same table it names.
const HostElementDescription kHostElements[] = {
    {"wavsrc", K::HostSource, "pushes a PCM WAV file's data in blocks", kWavSrc, COUNT(kWavSrc), nullptr,
     BuildWavSrc},
    {"tonesrc", K::HostSource, "pushes a generated 16-bit sine", kToneSrc, COUNT(kToneSrc), CheckToneSrc,
     BuildToneSrc},
    {"rawvideosrc", K::HostSource, "pushes frames of a raw video file", kRawVideoSrc, COUNT(kRawVideoSrc),
     CheckVideoSize, BuildRawVideoSrc},
    {"testvideosrc", K::HostSource, "pushes a generated moving test pattern (colour bars, a grey square)",
     kTestVideoSrc, COUNT(kTestVideoSrc), CheckTestVideoSrc, BuildTestVideoSrc},
    {"filesrc", K::FileSource,
     "the platform's source and parser for a file, its decoders inserted by intelligent connect", kFileSrc,
     COUNT(kFileSrc), nullptr, BuildFileSrc},
    {"wavsink", K::HostSink, "writes a WAV file", kWavSink, COUNT(kWavSink), nullptr, BuildWavSink},
    {"rawsink", K::HostSink, "writes every sample's payload, and a CSV log of the samples", kRawSink,
     COUNT(kRawSink), nullptr, BuildRawSink},
    {"y4msink", K::HostSink, "writes YUV4MPEG2 from YV12, YUY2 or UYVY", kY4mSink, COUNT(kY4mSink), nullptr,
     BuildY4mSink},
    {"avisink", K::HostSink, "writes one AVI file from every branch that ends in it ('... ! NAME.')", kAviSink,
     COUNT(kAviSink), CheckAviSink, BuildAviSink, true},
    {"nullsink", K::HostSink, "discards", nullptr, 0, nullptr, BuildNullSink},
    {"render", K::Render,
     "the graph manager's intelligent connect finds the platform's renderer (IGraphBuilder::Render)", nullptr, 0,
     nullptr, BuildRender},
};
const int kHostElementCount = COUNT(kHostElements);

}  // namespace mivograph
