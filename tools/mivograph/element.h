// One element of a pipeline once created: the host's own source or sink, the platform's file
// source with the filter that splits the file, `render` (the platform's renderer, found by the graph manager), or a
// filter by class identifier (the library's, with its settings table).
#pragma once
#include "streams.h"

#include <string>
#include <vector>

#include <filter_record.h>

#include "element_stats.h"
#include "host_source.h"
#include "library_filters.h"
#include "pipeline_parse.h"
#include "sink_filter.h"
#include "stream_choice.h"

namespace mivograph {

struct Element {
  enum class Kind { HostSource, HostSink, FileSource, Render, Filter };

  Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  std::string label;  // as the user wrote the name
  Kind kind = Kind::Filter;
  ComPtr<IBaseFilter> input;   // the filter whose input pin the upstream element connects to; null for render
  ComPtr<IBaseFilter> output;  // the filter whose output pin feeds the next element
  ComPtr<IBaseFilter> reader;  // filesrc: the platform's source for the file (AddSourceFilter)
  ComPtr<CHostSource> source;
  ComPtr<mivo::CSinkFilter> sink;
  std::wstring filePath;   // filesrc: the file, absolute
  std::string fileArgument;  // filesrc: the file as the user wrote it, for messages
  std::string parserName;        // filesrc: the name in the graph of the filter that splits the file (`output`)
  CLSID riffParser = GUID_NULL;  // filesrc: the WAVE Parser or AVI Splitter, for a RIFF WAVE or AVI file
  std::string riffParserName;    // "WAVE Parser" or "AVI Splitter"
  bool usingRiffParser = false;  // filesrc: `output` is that parser
  StreamChoice stream;       // filesrc: which stream feeds the next element
  int streamIndex = -1;      // filesrc: the stream connected, once connected
  int streamCount = 0;       // filesrc: the splitter's output pins
  std::string streamType;    // filesrc: the connected stream's type, described
  const mivo::FilterDescription* description = nullptr;  // a library filter's settings table
  CLSID clsid = GUID_NULL;
  bool namedByClsid = false;               // a filter given as {CLSID}: it may end a pipeline
  // render: what the graph manager inserted; filesrc: what the platform inserted between its
  // splitter and the next element.
  std::vector<ComPtr<IBaseFilter>> added;
  // render: the platform's filters it is made of; filesrc: the splitter and what the platform
  // inserted after it, in stream order.
  std::string through;
  CreatedThrough createdThrough = CreatedThrough::Registration;
  // Settings given now but applied once the graph runs (key, value as written).
  std::vector<std::pair<std::string, std::string>> settingsWhileRunning;

  ElementStats* Stats();  // the host's own counts, or null for others' filters
  bool IsSource() const { return kind == Kind::HostSource || kind == Kind::FileSource; }
  bool IsSink() const { return kind == Kind::HostSink || kind == Kind::Render; }
  bool CanEnd() const { return IsSink() || (kind == Kind::Filter && namedByClsid); }
};

// Creates one element from its spec; throws a Failure (usage for unknown names, settings and
// values; runtime for files and creation).
void CreateElement(const ElementSpec& spec, Element* element);

// The host's elements, for help and the reference.
struct HostSetting {
  const char* name;
  const char* type;
  const char* defaultValue;
  const char* meaning;
};
struct HostElementInfo {
  const char* name;
  bool source;
  const char* summary;
  const HostSetting* settings;
  int settingCount;
};
extern const HostElementInfo kHostElements[];
extern const int kHostElementCount;

// Applies one setting through the filter's settings table; throws on unknown names and bad values.
// Priority settings reach a worker thread that exists only while the graph runs.
bool IsAppliedWhileRunning(const mivo::FilterDescription& description, const std::string& key);
void ApplyFilterSetting(const mivo::FilterDescription& description, IUnknown* filter, const std::string& key,
                        const std::string& value);

}  // namespace mivograph
