#include "element.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "errors.h"
#include "exact_time.h"
#include "filter_catalog.h"
#include "hresult_names.h"
#include "media_format.h"
#include "setting_values.h"
#include "sinks.h"
#include "sources.h"

namespace mivograph {

namespace {

// {D51BD5A1-7548-11CF-A520-0080C77EF58A}: MinGW-w64's uuids.h does not name the WAVE Parser.
const CLSID kClsidWaveParser = {0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};

const HostSetting kWavSrc[] = {
    {"path", "path", "(required)", "16-bit PCM WAV file"},
    {"block", "integer", "rate/10", "frames per sample; the last sample may be shorter"},
    {"clock", "rational", "1", "factor on the time line: N, N/D or a decimal (1.5)"},
};
const HostSetting kToneSrc[] = {
    {"freq", "double", "440", "Hz"},
    {"rate", "integer", "44100", "frames per second"},
    {"channels", "integer", "2", "the same tone on every channel"},
    {"seconds", "rational", "1", "length; frames = floor(seconds x rate)"},
    {"block", "integer", "rate/10", "frames per sample; the last sample may be shorter"},
    {"amplitude", "double", "0.5", "of full scale, 0 to 1"},
    {"clock", "rational", "1", "factor on the time line"},
};
const HostSetting kRawVideoSrc[] = {
    {"path", "path", "(required)", "raw frames, back to back, no header"},
    {"format", "YUY2|UYVY|YV12", "YUY2", "pixel format of the file"},
    {"width", "integer", "640", "pixels, even"},
    {"height", "integer", "480", "pixels (even for YV12)"},
    {"fps", "rational", "30", "frames per second, N or N/D (30000/1001)"},
    {"count", "integer", "all", "frames to send; the file must hold them"},
};
const HostSetting kTestVideoSrc[] = {
    {"format", "YUY2|UYVY|YV12", "YUY2", "pixel format"},   {"width", "integer", "640", "pixels, even"},
    {"height", "integer", "480", "pixels (even for YV12)"}, {"fps", "rational", "30", "frames per second, N or N/D"},
    {"count", "integer", "90", "frames to send"},
};
const HostSetting kFileSrc[] = {
    {"path", "path", "(required)", "any file the platform opens: its source (AddSourceFilter), parser and decoders"},
    {"stream", "video|audio|N", "first taken",
     "the stream that feeds the next element: the first video or audio one, or the parser's output pin N from 0"},
};
const HostSetting kWavSink[] = {
    {"path", "path", "(required)", "WAV file written from the connection's WAVEFORMATEX"},
};
const HostSetting kRawSink[] = {
    {"path", "path", "(none)", "every sample's payload, back to back"},
    {"log", "path", "(none)", "CSV: index,start,stop,length,sync,preroll,discontinuity"},
};
const HostSetting kY4mSink[] = {
    {"path", "path", "(required)", "YUV4MPEG2 file: C420mpeg2 from YV12, C422 from YUY2 or UYVY"},
    {"fps", "N or N/D", "from AvgTimePerFrame",
     "frame rate for the header, for streams whose type keeps the source's rate"},
};

#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

}  // namespace

const HostElementInfo kHostElements[] = {
    {"wavsrc", true, "pushes a PCM WAV file's data in blocks", kWavSrc, COUNT(kWavSrc)},
    {"tonesrc", true, "pushes a generated 16-bit sine", kToneSrc, COUNT(kToneSrc)},
    {"rawvideosrc", true, "pushes frames of a raw video file", kRawVideoSrc, COUNT(kRawVideoSrc)},
    {"testvideosrc", true, "pushes a generated moving test pattern (colour bars, a grey square)", kTestVideoSrc,
     COUNT(kTestVideoSrc)},
    {"filesrc", true, "the platform's source and parser for a file, its decoders inserted by intelligent connect",
     kFileSrc, COUNT(kFileSrc)},
    {"wavsink", false, "writes a WAV file", kWavSink, COUNT(kWavSink)},
    {"rawsink", false, "writes every sample's payload, and a CSV log of the samples", kRawSink, COUNT(kRawSink)},
    {"y4msink", false, "writes YUV4MPEG2 from YV12, YUY2 or UYVY", kY4mSink, COUNT(kY4mSink)},
    {"nullsink", false, "discards", nullptr, 0},
    {"render", false, "the graph manager's intelligent connect finds the platform's renderer (IGraphBuilder::Render)",
     nullptr, 0},
};
const int kHostElementCount = COUNT(kHostElements);

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The settings given to one host element, checked against its table.
class Options {
 public:
  Options(const ElementSpec& spec, const HostElementInfo& info) : m_spec(spec), m_info(info) {
    for (const auto& kv : spec.settings) {
      bool known = false;
      for (int i = 0; i < info.settingCount; ++i) known = known || kv.first == info.settings[i].name;
      if (!known) FailUsage(info.name + std::string(": unknown setting '") + kv.first + "' (" + Names() + ")");
    }
  }
  bool Has(const char* key) const { return Find(key) != nullptr; }
  std::string Text(const char* key, const std::string& fallback) const {
    const std::string* v = Find(key);
    return v ? *v : fallback;
  }
  std::string Path(const char* key) const {
    const std::string* v = Find(key);
    if (!v || v->empty()) FailUsage(std::string(m_info.name) + ": " + key + "= is required");
    return *v;
  }
  long long Integer(const char* key, long long fallback, long long min, long long max) const {
    const std::string* v = Find(key);
    if (!v) return fallback;
    long long n = 0;
    if (!ParseInt64(*v, &n)) Bad(key, *v, "an integer");
    if (n < min || n > max) Bad(key, *v, "an integer from " + std::to_string(min) + " to " + std::to_string(max));
    return n;
  }
  double Double(const char* key, double fallback, double min, double max) const {
    const std::string* v = Find(key);
    if (!v) return fallback;
    double d = 0;
    if (!ParseDouble(*v, &d) || d < min || d > max) Bad(key, *v, "a number from " + Short(min) + " to " + Short(max));
    return d;
  }
  Rational Ratio(const char* key, Rational fallback, bool allowZero) const {
    const std::string* v = Find(key);
    if (!v) return fallback;
    Rational r;
    if (!ParseRational(*v, &r) || (!allowZero && r.num == 0))
      Bad(key, *v, allowZero ? "a number: N, N/D or a decimal" : "a positive number: N, N/D or a decimal");
    return r;
  }
  VideoFormat Format() const {
    VideoFormat f = VideoFormat::YUY2;
    const std::string* v = Find("format");
    if (v && !ParseVideoFormat(*v, &f)) Bad("format", *v, "YUY2, UYVY or YV12");
    return f;
  }
  [[noreturn]] void Bad(const char* key, const std::string& value, const std::string& expected) const {
    FailUsage(std::string(m_info.name) + ": " + key + "='" + value + "' is not " + expected);
  }

 private:
  const std::string* Find(const char* key) const {
    const std::string* found = nullptr;
    for (const auto& kv : m_spec.settings)
      if (kv.first == key) found = &kv.second;  // the last one given wins
    return found;
  }
  std::string Names() const {
    if (m_info.settingCount == 0) return "it has none";
    std::string names = "it has:";
    for (int i = 0; i < m_info.settingCount; ++i) names += std::string(" ") + m_info.settings[i].name;
    return names;
  }
  static std::string Short(double d) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", d);
    return buf;
  }
  const ElementSpec& m_spec;
  const HostElementInfo& m_info;
};

FILE* OpenInput(const char* element, const std::string& path) {
  FILE* f = _wfopen(Widen(path).c_str(), L"rb");
  if (!f) Fail(std::string(element) + ": cannot open '" + path + "': " + strerror(errno));
  return f;
}

FILE* OpenOutput(const char* element, const std::string& path) {
  FILE* f = _wfopen(Widen(path).c_str(), L"w+b");
  if (!f) Fail(std::string(element) + ": cannot create '" + path + "': " + strerror(errno));
  return f;
}

std::wstring WideLabel(const std::string& label) { return Widen(label); }

void MakeSource(Element* e, std::unique_ptr<SampleGenerator> generator) {
  e->kind = Element::Kind::HostSource;
  e->source = ComPtr<CHostSource>::Adopt(CHostSource::Create(WideLabel(e->label).c_str(), std::move(generator)));
  e->input = e->output = ComPtr<IBaseFilter>(e->source.Get());
}

void MakeSink(Element* e, std::unique_ptr<mivo::SinkConsumer> consumer) {
  e->kind = Element::Kind::HostSink;
  e->sink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(WideLabel(e->label).c_str(), mivo::SinkKind::Renderer, std::move(consumer)));
  e->input = e->output = ComPtr<IBaseFilter>(e->sink.Get());
}

uint32_t BlockFrames(const Options& o, int rate) {
  long long fallback = rate / 10 > 0 ? rate / 10 : 1;
  return static_cast<uint32_t>(o.Integer("block", fallback, 1, 1 << 20));
}

void CreateWavSrc(const Options& o, Element* e) {
  std::string path = o.Path("path");
  uint32_t block = o.Has("block") ? BlockFrames(o, 0) : 0;
  Rational clock = o.Ratio("clock", Rational{1, 1}, false);
  FILE* f = OpenInput("wavsrc", path);
  WavInfo info;
  std::string error;
  if (!ReadWavInfo(f, &info, &error)) {
    fclose(f);
    Fail("wavsrc: '" + path + "' is " + error);
  }
  if (!block) block = info.format.rate / 10 > 0 ? static_cast<uint32_t>(info.format.rate / 10) : 1;
  MakeSource(e, MakeWavGenerator(f, info, block, clock));
}

void CreateToneSrc(const Options& o, Element* e) {
  ToneSettings tone;
  tone.freq = o.Double("freq", 440.0, 0.0, 1e6);
  tone.format.rate = static_cast<int>(o.Integer("rate", 44100, 1, 1000000));
  tone.format.channels = static_cast<int>(o.Integer("channels", 2, 1, 32));
  Rational seconds = o.Ratio("seconds", Rational{1, 1}, true);
  uint64_t frames = 0;
  if (!MulDivFloor(seconds.num, static_cast<uint64_t>(tone.format.rate), seconds.den, &frames) || frames > (1ull << 40))
    o.Bad("seconds", o.Text("seconds", ""), "a length this host can count");
  tone.frames = frames;
  tone.block = BlockFrames(o, tone.format.rate);
  tone.amplitude = o.Double("amplitude", 0.5, 0.0, 1.0);
  tone.clock = o.Ratio("clock", Rational{1, 1}, false);
  MakeSource(e, MakeToneGenerator(tone));
}

VideoSettings ReadVideoSettings(const Options& o, uint64_t defaultCount) {
  VideoSettings v;
  v.format = o.Format();
  v.width = static_cast<int>(o.Integer("width", 640, 2, 16384));
  v.height = static_cast<int>(o.Integer("height", 480, 1, 16384));
  v.fps = o.Ratio("fps", Rational{30, 1}, false);
  v.count = static_cast<uint64_t>(o.Integer("count", static_cast<long long>(defaultCount), 0, 1ll << 40));
  if (VideoFrameBytes(v.format, v.width, v.height) == 0)
    o.Bad("width", std::to_string(v.width) + "x" + std::to_string(v.height),
          std::string("a size for ") + VideoFormatName(v.format) + " (even width; even height for YV12)");
  return v;
}

void CreateTestVideoSrc(const Options& o, Element* e) {
  MakeSource(e, MakeTestVideoGenerator(ReadVideoSettings(o, 90)));
}

void CreateRawVideoSrc(const Options& o, Element* e) {
  std::string path = o.Path("path");
  VideoSettings v = ReadVideoSettings(o, 0);
  FILE* f = OpenInput("rawvideosrc", path);
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint64_t frameBytes = VideoFrameBytes(v.format, v.width, v.height);
  std::string claim = std::to_string(v.width) + "x" + std::to_string(v.height) + " " + VideoFormatName(v.format) +
                      " (" + std::to_string(frameBytes) + " bytes a frame)";
  if (size < 0 || static_cast<uint64_t>(size) % frameBytes != 0) {
    fclose(f);
    Fail("rawvideosrc: '" + path + "' is not " + claim + " video: its " + std::to_string(size) +
         " bytes are not a whole number of frames");
  }
  uint64_t frames = static_cast<uint64_t>(size) / frameBytes;
  if (!o.Has("count")) v.count = frames;
  if (v.count > frames) {
    fclose(f);
    Fail("rawvideosrc: '" + path + "' holds " + std::to_string(frames) + " frames of " + claim +
         ", not count=" + std::to_string(v.count));
  }
  MakeSource(e, MakeRawVideoGenerator(f, v));
}

void CreateFileSrc(const Options& o, Element* e) {
  std::string path = o.Path("path");
  if (o.Has("stream") && !ParseStreamChoice(o.Text("stream", ""), &e->stream))
    o.Bad("stream", o.Text("stream", ""), "video, audio or a stream number from 0");
  FILE* f = OpenInput("filesrc", path);
  char header[12] = {};
  size_t n = fread(header, 1, 12, f);
  fclose(f);
  // A RIFF WAVE or AVI file keeps the platform's WAVE Parser or AVI Splitter, which describes its
  // streams sample for sample as it always has; other files go to the parser the platform chooses.
  if (n == 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WAVE", 4) == 0) {
    e->riffParser = kClsidWaveParser;
    e->riffParserName = "WAVE Parser";
  } else if (n == 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "AVI ", 4) == 0) {
    e->riffParser = CLSID_AviSplitter;
    e->riffParserName = "AVI Splitter";
  }
  wchar_t full[MAX_PATH];
  DWORD len = GetFullPathNameW(Widen(path).c_str(), MAX_PATH, full, nullptr);
  if (len == 0 || len >= MAX_PATH) Fail("filesrc: cannot resolve '" + path + "'");
  e->filePath = full;
  e->fileArgument = path;
  e->kind = Element::Kind::FileSource;
}

void CreateWavSink(const Options& o, Element* e) { MakeSink(e, MakeWavWriter(OpenOutput("wavsink", o.Path("path")))); }

void CreateRawSink(const Options& o, Element* e) {
  FILE* payload = o.Has("path") ? OpenOutput("rawsink", o.Path("path")) : nullptr;
  FILE* log = nullptr;
  if (o.Has("log")) {
    try {
      log = OpenOutput("rawsink", o.Path("log"));
    } catch (...) {
      if (payload) fclose(payload);
      throw;
    }
  }
  MakeSink(e, MakeRawWriter(payload, log));
}

void CreateY4mSink(const Options& o, Element* e) {
  Rational fps = o.Ratio("fps", Rational{0, 1}, false);
  MakeSink(e, MakeY4mWriter(OpenOutput("y4msink", o.Path("path")), fps));
}

void CreateNullSink(const Options&, Element* e) { MakeSink(e, MakeDiscard()); }

void CreateRender(const Options&, Element* e) { e->kind = Element::Kind::Render; }

struct Factory {
  const char* name;
  void (*create)(const Options&, Element*);
};
const Factory kFactories[] = {
    {"wavsrc", CreateWavSrc},           {"tonesrc", CreateToneSrc},
    {"rawvideosrc", CreateRawVideoSrc}, {"testvideosrc", CreateTestVideoSrc},
    {"filesrc", CreateFileSrc},         {"wavsink", CreateWavSink},
    {"rawsink", CreateRawSink},         {"y4msink", CreateY4mSink},
    {"nullsink", CreateNullSink},       {"render", CreateRender},
};

bool ParseBracedClsid(const std::string& text, CLSID* clsid) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  std::wstring wide = Widen(text);
  return SUCCEEDED(CLSIDFromString(wide.c_str(), clsid));
}

void CreateFilterElement(const ElementSpec& spec, Element* e) {
  e->kind = Element::Kind::Filter;
  e->description = FindFilter(spec.name);
  if (e->description) {
    e->clsid = *e->description->clsid;
  } else if (ParseBracedClsid(spec.name, &e->clsid)) {
    e->description = FindFilter(e->clsid);
    e->namedByClsid = true;
  } else {
    std::string names;
    for (int i = 0; i < kFilterCatalogSize; ++i) names += std::string(" ") + kFilterCatalog[i]->shortName;
    for (int i = 0; i < kHostElementCount; ++i) names += std::string(" ") + kHostElements[i].name;
    FailUsage("unknown element '" + spec.name + "' (known:" + names + ", or a braced CLSID)");
  }
  if (e->description) e->label = e->description->shortName;
  HRESULT hr = CreateLibraryObject(e->clsid, IID_IBaseFilter, e->input.ReleaseAndGetVoidAddress(), &e->createdThrough);
  if (FAILED(hr)) {
    std::string text = HresultText(hr);
    Fail(e->label + ": cannot create " + GuidString(e->clsid) + ": " + HresultName(hr) +
         (text.empty() ? "" : " " + text));
  }
  e->output = e->input;
  for (const auto& kv : spec.settings) {
    if (!e->description)
      FailUsage(e->label + ": unknown setting '" + kv.first + "' (a filter outside the catalog has none)");
    // A delivery priority needs the worker thread, which exists only while the graph runs.
    if (IsAppliedWhileRunning(*e->description, kv.first)) {
      e->settingsWhileRunning.push_back(kv);
    } else {
      ApplyFilterSetting(*e->description, e->input.Get(), kv.first, kv.second);
    }
  }
}

}  // namespace

bool IsAppliedWhileRunning(const mivo::FilterDescription& d, const std::string& key) {
  for (int i = 0; i < d.settingCount; ++i)
    if (Lower(key) == Lower(d.settings[i].name)) return d.settings[i].type == mivo::SettingType::Priority;
  return false;
}

ElementStats* Element::Stats() {
  if (source) return &source->stats;
  if (sink) return &sink->stats;
  return nullptr;
}

void ApplyFilterSetting(const mivo::FilterDescription& d, IUnknown* filter, const std::string& key,
                        const std::string& value) {
  const mivo::FilterSetting* setting = nullptr;
  for (int i = 0; i < d.settingCount; ++i)
    if (Lower(key) == Lower(d.settings[i].name)) setting = &d.settings[i];
  if (!setting) {
    std::string names;
    for (int i = 0; i < d.settingCount; ++i) names += std::string(" ") + d.settings[i].name;
    FailUsage(std::string(d.shortName) + ": unknown setting '" + key + "' (it has:" + names + ")");
  }
  if (!setting->set) FailUsage(std::string(d.shortName) + ": " + setting->name + " is read-only");
  mivo::SettingValue v;
  std::string why;
  if (!ParseSettingValue(setting->type, value, &v, &why))
    FailUsage(std::string(d.shortName) + ": " + setting->name + "='" + value + "' is not " + why);
  HRESULT hr = setting->set(filter, v);
  if (FAILED(hr))
    Fail(std::string(d.shortName) + ": " + setting->method + " refused " + setting->name + "=" + value + ": " +
         HresultName(hr));
}

void CreateElement(const ElementSpec& spec, Element* e) {
  e->label = spec.name;
  std::string name = Lower(spec.name);
  for (int i = 0; i < kHostElementCount; ++i) {
    if (name == kHostElements[i].name) {
      e->label = kHostElements[i].name;
      Options options(spec, kHostElements[i]);
      for (const Factory& f : kFactories)
        if (Lower(f.name) == name) f.create(options, e);
      return;
    }
  }
  CreateFilterElement(spec, e);
}

}  // namespace mivograph
