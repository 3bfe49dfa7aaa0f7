/*
 * Prints what can be learned from live COM objects: interfaces, pins, settings, statistics and
 * property pages. A lone braced CLSID that is no filter is created and queried directly; anything
 * else becomes a PipelineGraph. With several elements the graph is connected and paused before
 * printing, so that pins show their negotiated types and counters hold real values; a single
 * element is shown unconnected. InspectElement then picks the sections that suit each kind of
 * element.
 */
#include "streams.h"

#include <ocidl.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "errors.h"
#include "file_source.h"
#include "filter_catalog.h"
#include "filter_statistics.h"
#include "hresult_names.h"
#include "known_classes.h"
#include "media_format.h"
#include "pipeline_graph.h"
#include "setting_values.h"

namespace mivograph {

namespace {

std::string PinName(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return "?";
  // QueryPinInfo hands back a counted reference to the owning filter; adopting it releases it on
  // return, otherwise each printed name would keep the filter alive.
  auto owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  return Narrow(info.achName);
}

// Asks the object for each interface in the known list, so only interfaces in that list can
// appear. The reference gained by each successful query is dropped by the ComPtr.
void PrintInterfaces(IUnknown* object) {
  std::string names;
  for (const KnownInterface& known : KnownInterfaces()) {
    ComPtr<IUnknown> probe;
    if (SUCCEEDED(object->QueryInterface(*known.iid, probe.ReleaseAndGetVoidAddress())) && probe)
      names += std::string(" ") + known.name;
  }
  printf("  interfaces%s\n", names.c_str());
}

// numberStreams: output pins are filesrc's streams, numbered from 0 as stream= counts them.
void PrintPins(IBaseFilter* filter, bool numberStreams = false) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return;
  printf("  pins\n");
  ComPtr<IPin> pin;
  int stream = 0;
  // Each pass releases the previous pin before fetching the next, and any result other than S_OK
  // ends the listing.
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    std::string kind = dir == PINDIR_INPUT ? "input" : "output";
    // The number advances on output pins only, so an input pin among them does not shift the
    // stream numbers.
    if (dir == PINDIR_OUTPUT && numberStreams) kind += ", stream " + std::to_string(stream++);
    std::string line = "    " + PinName(pin.Get()) + " (" + kind + "): ";
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK && peer) {
      AM_MEDIA_TYPE mt = {};
      PIN_INFO peerInfo = {};
      std::string peerName = "?";
      if (SUCCEEDED(peer->QueryPinInfo(&peerInfo)) && peerInfo.pFilter) {
        // As in PinName, the peer's filter comes with a reference that has to be released.
        auto peerFilter = ComPtr<IBaseFilter>::Adopt(peerInfo.pFilter);
        peerName = FilterName(peerFilter.Get()) + " / " + Narrow(peerInfo.achName);
      }
      line += "connected to " + peerName;
      // The type is a copy whose format block belongs to the caller, hence FreeMediaType once it
      // has been described.
      if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
        line += ", " + DescribeMediaType(mt);
        FreeMediaType(mt);
      }
    } else {
      line += "not connected, offers " + OfferedTypes(pin.Get());
    }
    printf("%s\n", line.c_str());
  }
}

// "File Source (Async) {E436EBB5-...}": the source's class by its registered name.
std::string SourceDescription(IBaseFilter* filter) {
  CLSID clsid = GUID_NULL;
  ComPtr<IPersist> persist;
  // A filter that cannot tell its class is shown by its name in the graph instead.
  if (FAILED(filter->QueryInterface(IID_IPersist, persist.ReleaseAndGetVoidAddress())) ||
      FAILED(persist->GetClassID(&clsid)))
    return FilterName(filter);
  std::wstring key = L"CLSID\\" + Widen(GuidString(clsid));
  wchar_t name[256] = {};
  // RegGetValueW counts in bytes, not characters, so the size is that of the whole array. If the
  // class has no registered name, or one too long for the buffer, the CLSID is printed alone.
  DWORD size = sizeof name;
  std::string text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS &&
      name[0])
    text = Narrow(name) + " ";
  return text + GuidString(clsid);
}

void PrintSettings(const mivo::FilterDescription& d, IUnknown* filter) {
  printf("  settings\n");
  for (int i = 0; i < d.settingCount; ++i) {
    const mivo::FilterSetting& s = d.settings[i];
    mivo::SettingValue value;
    // The value is read from the live filter through the record's getter, so it can differ from
    // the default printed below it. A getter that fails costs only its own line, which shows the
    // error in place of the value.
    HRESULT hr = s.get(filter, &value);
    std::string current = SUCCEEDED(hr) ? FormatSettingValue(s.type, value) : "unreadable: " + HresultName(hr);
    printf("    %s = %s\n", s.name, current.c_str());
    printf("      %s%s%s, default %s, %s%s; %s\n", SettingTypeName(s.type), *s.unit ? " in " : "", s.unit,
           s.defaultValue, s.method, s.set ? "" : " (read-only)", s.meaning);
  }
}

void PrintStatistics(IUnknown* filter) {
  MIVO_STATISTICS s;
  // When no statistics can be read, the heading is left out as well.
  if (!ReadStatistics(filter, &s)) return;
  printf("  statistics\n");
  PrintStatisticsBlock(stdout, "    ", s);
}

void PrintPages(IUnknown* object) {
  ComPtr<ISpecifyPropertyPages> specify;
  // An object without ISpecifyPropertyPages gets no pages section, whereas a failing GetPages is
  // reported.
  if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress()))) return;
  CAUUID pages = {};
  HRESULT hr = specify->GetPages(&pages);
  specify.Reset();
  if (FAILED(hr)) {
    printf("  pages: GetPages failed, %s\n", HresultName(hr).c_str());
    return;
  }
  printf("  pages\n");
  for (ULONG i = 0; i < pages.cElems; ++i) {
    const wchar_t* name = LibraryClassName(pages.pElems[i]);
    printf("    %s %s\n", GuidString(pages.pElems[i]).c_str(), name ? Narrow(name).c_str() : "");
  }
  // GetPages allocates the array with the COM task allocator and leaves it to the caller to free.
  CoTaskMemFree(pages.pElems);
}

void PrintCreation(CreatedThrough how) {
  printf("  created    %s\n", how == CreatedThrough::Registration
                                  ? "through its COM registration"
                                  : ("from " + Narrow(LibraryPath()) + " (not registered)").c_str());
}

// The kind decides which members are used: a filter has a CLSID and a way it was created, a file
// source also has its reader and parser, and a render element has only the text of what it
// connected through. The sections after the first branch need e.input, which is why the render
// case returns early.
void InspectElement(Element& e) {
  if (e.kind == Element::Kind::Filter) {
    const wchar_t* name = LibraryClassName(e.clsid);
    printf("%s%s\n", e.label.c_str(), name ? (" (" + Narrow(name) + ")").c_str() : "");
    printf("  CLSID      %s\n", GuidString(e.clsid).c_str());
    PrintCreation(e.createdThrough);
  } else if (e.kind == Element::Kind::Render) {
    printf("render (the graph manager's intelligent connect)\n  through    %s\n",
           e.through.empty() ? "(not connected)" : e.through.c_str());
    return;
  } else {
    printf("%s (mivograph's own element)\n", e.label.c_str());
  }
  PrintInterfaces(e.input.Get());
  if (e.kind == Element::Kind::FileSource) {
    printf("  source     %s\n", SourceDescription(e.reader.Get()).c_str());
    printf("  parser     %s\n", e.parserName.empty() ? "none: the source's pins are its streams" : e.parserName.c_str());
    if (e.streamIndex >= 0) printf("  uses       %s\n", FileSourceLine(e).c_str());
    // A file source lists the pins of the filter that delivers its streams, which are numbered;
    // the other kinds list those of their input filter.
    PrintPins(e.output.Get(), true);
  } else {
    PrintPins(e.input.Get());
  }
  // Without a description there is no table of settings to read, so both settings and statistics
  // are skipped.
  if (e.description) PrintSettings(*e.description, e.input.Get());
  if (e.description) PrintStatistics(e.input.Get());
  PrintPages(e.input.Get());
}

bool ParseBraced(const std::string& text, CLSID* clsid) {
  // A braced GUID is 38 characters: 36 for the digits and hyphens plus two braces. Checking this
  // first keeps CLSIDFromString from accepting a ProgID, which it would otherwise look up.
  return text.size() == 38 && text[0] == '{' && SUCCEEDED(CLSIDFromString(Widen(text).c_str(), clsid));
}

}  // namespace

int CommandInspect(const std::string& what) {
  const PipelineSpec specs = ParsePipeline(what);
  CLSID clsid;
  // A class that is no filter (a property page) is inspected as a plain object.
  if (specs.size() == 1 && specs[0].settings.empty() && ParseBraced(specs[0].name, &clsid) && !FindFilter(clsid)) {
    ComPtr<IUnknown> object;
    CreatedThrough how;
    HRESULT hr = CreateLibraryObject(clsid, IID_IUnknown, object.ReleaseAndGetVoidAddress(), &how);
    if (FAILED(hr)) Fail("cannot create " + specs[0].name + ": " + HresultName(hr) + " " + HresultText(hr));
    ComPtr<IBaseFilter> filter;
    // A class that does turn out to be a filter, though not in the catalog, falls through to the
    // graph below. This trial object is released at the end of the block, before the graph creates
    // its own.
    if (FAILED(object.As(IID_IBaseFilter, &filter))) {
      const wchar_t* name = LibraryClassName(clsid);
      printf("%s\n  CLSID      %s\n", name ? Narrow(name).c_str() : "(a class)", GuidString(clsid).c_str());
      PrintCreation(how);
      PrintInterfaces(object.Get());
      PrintPages(object.Get());
      return kExitOk;
    }
  }
  PipelineGraph graph;
  graph.Create(specs, specs.size() > 1);
  if (specs.size() > 1) {
    graph.Connect();
    // Paused, the buffering filters have their queues: their free-buffer counts mean something.
    graph.Pause();
    // Our sinks take samples while paused: wait for what the preroll brings, so the counters are whole.
    const DWORD kPrerollMs = 5000;
    // The wait applies only if the last element is a sink. Running out of time is no failure: the
    // note says the counters may be partial, and inspection goes on. With 5000 ms the message
    // reads "within 5 s".
    if (graph.Elements().back()->sink && !graph.WaitForEndOfStream(kPrerollMs))
      printf("(graph connected and paused; no end of stream within %lu s: the statistics are as they stood)\n\n",
             kPrerollMs / 1000);
    else
      printf("(graph connected and paused)\n\n");
  }
  for (size_t i = 0; i < graph.Elements().size(); ++i) {
    if (i) printf("\n");
    InspectElement(*graph.Elements()[i]);
  }
  return kExitOk;
}

}  // namespace mivograph
