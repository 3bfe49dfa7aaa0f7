// A host's graph over one real-media file: the platform's own source for the file
// (IGraphBuilder::AddSourceFilter), intelligent connect (IGraphBuilder::Connect) from it into our
// filter, so the platform inserts its parser and decoders, and our output into the platform's
// Sample Grabber, which logs what arrives, and Null Renderer. Without a filter it is the platform's
// decoding alone, into the grabber. It runs without a reference clock.
#pragma once
#include <string>

#include "media_files.h"
#include "mivo_module.h"
#include "sample_log.h"

namespace mivo_test {

// Where intelligent connect into our filter starts: the file's source (the graph manager puts the
// parser in), or the parser's pin of the stream (the platform's decoding first connected into a
// grabber that takes the stream's major type, which then steps aside).
enum class Route { FromSource, FromParser };

class HostGraph {
 public:
  HostGraph() = default;
  ~HostGraph() { Release(); }
  HostGraph(const HostGraph&) = delete;
  HostGraph& operator=(const HostGraph&) = delete;

  // filter may be null: the grabber then takes the stream's major type and connects in its place.
  // When intelligent connect from the source gives our filter another of the file's streams, its
  // input is connected again from the parser's pin of the chosen stream. sinkType: what the
  // grabber after our filter takes (null: anything); it connects to our output directly. On
  // failure *failure says which step failed.
  HRESULT Build(const MediaStream& s, IBaseFilter* filter, const AM_MEDIA_TYPE* sinkType, std::string* failure,
                Route route = Route::FromSource);
  // Runs to EC_COMPLETE: S_OK, E_ABORT when the bound ran out, or the abort's code; stops after.
  HRESULT RunToCompletion(DWORD timeoutMs);

  // The connection types on either side of our filter (without one: the grabber's input, twice).
  HRESULT InputType(CMediaType* type) const;
  HRESULT OutputType(CMediaType* type) const;
  // The filters the graph manager put in, by name, for the log.
  std::string Inserted() const;

  IGraphBuilder* Builder() const { return m_graph.graph.Get(); }
  SampleLog log;

  void Release();

 private:
  HRESULT ConnectStream(IPin* in, const GUID& major, std::string* failure);
  HRESULT ConnectFromParser(IPin* in, const GUID& major, std::string* failure);

  Graph m_graph;
  ComPtr<IBaseFilter> m_source;
  ComPtr<IBaseFilter> m_filter;
  ComPtr<IBaseFilter> m_grabber;
  ComPtr<IBaseFilter> m_renderer;
};

// "MEDIATYPE_Video/YV12 640x480" and the like, for the log and failure messages.
std::string Describe(const AM_MEDIA_TYPE& type);

}  // namespace mivo_test
