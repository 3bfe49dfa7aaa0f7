// One element of a pipeline once created: the host's own source or sink, the platform's file
// source with the filter that splits the file, `render` (the platform's renderer, found by the graph manager), or a
// filter by class identifier (the library's, with its settings table). An element is made in two
// steps: CheckElement reads and checks every setting of it and creates nothing; BuildElement then
// opens its files and creates its filter, so a mistake in any element's settings stops a pipeline
// before anything of it exists.
#pragma once
#include "streams.h"

#include <memory>
#include <string>
#include <vector>

#include <filter_record.h>

#include "element_settings.h"
#include "element_stats.h"
#include "host_source.h"
#include "library_filters.h"
#include "pipeline_parse.h"
#include "sink_filter.h"
#include "stream_choice.h"

namespace mivograph {

struct HostElementDescription;

// A library filter's setting as given, its value read and checked against the filter's table.
struct CheckedFilterSetting {
  const mivo::FilterSetting* setting;
  mivo::SettingValue value;
  std::string text;  // as written, for messages
};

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
  const HostElementDescription* host = nullptr;          // one of mivograph's own elements
  std::unique_ptr<HostSettings> hostSettings;            // its settings, checked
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
  // A library filter's settings, checked, in the order given: those applied as it is built, and
  // those applied once the graph runs.
  std::vector<CheckedFilterSetting> settingsAtBuild;
  std::vector<CheckedFilterSetting> settingsWhileRunning;

  ElementStats* Stats();  // the host's own counts, or null for others' filters
  bool IsSource() const { return kind == Kind::HostSource || kind == Kind::FileSource; }
  bool IsSink() const { return kind == Kind::HostSink || kind == Kind::Render; }
  bool CanEnd() const { return IsSink() || (kind == Kind::Filter && namedByClsid); }
};

// One of mivograph's own elements: all there is to know of it. A new element is one row of
// kHostElements (host_elements.cpp): its settings table, a check across settings if it needs one,
// and its build.
struct HostElementDescription {
  const char* name;
  Element::Kind kind;
  const char* summary;
  const HostSetting* settings;
  int settingCount;
  // Checks that take more than one setting (a size for a pixel format); runs before anything is
  // built. May be null.
  void (*check)(const HostSettings& settings);
  // Opens the element's files and creates its filter; throws a runtime Failure.
  void (*build)(const HostSettings& settings, Element* element);
  // A sink with a new input pin for each branch that goes into it (avisink).
  bool oneInputPerStream = false;
};
extern const HostElementDescription kHostElements[];
extern const int kHostElementCount;

// Finds the element's description and reads and checks every setting it is given; creates and
// opens nothing. Throws a usage Failure naming the element and the setting.
void CheckElement(const ElementSpec& spec, Element* element);
// Builds a checked element: opens its files, creates its filter and applies its settings, but
// those applied while running. Throws a runtime Failure.
void BuildElement(Element* element);
// Hands one checked setting to the library filter; throws a runtime Failure when it refuses.
void ApplyFilterSetting(const mivo::FilterDescription& description, IUnknown* filter,
                        const CheckedFilterSetting& setting);

}  // namespace mivograph
