// filesrc: the platform's own source for a file (IGraphBuilder::AddSourceFilter), the filter that
// splits the file into streams, and one of those streams connected into the next element through
// the graph manager's intelligent connect, which inserts the platform's decoders.
//
// The splitter: for a RIFF WAVE or AVI file the WAVE Parser or AVI Splitter, as long as it
// describes every stream of the file; otherwise, and when the stream it gives cannot be connected
// to the next element, the parser that the graph manager's intelligent connect chooses (under
// Wine with GStreamer, its "GStreamer splitter filter", which parses and decodes everything).
#pragma once
#include "streams.h"

#include "element.h"

namespace mivograph {

// Adds the source and the splitter to the graph; the source is named `name`.
void OpenFileSource(IGraphBuilder* graph, Element& e, const std::wstring& name);
// Connects the stream `e.stream` chooses into `to` (IGraphBuilder::Connect, or Render for
// `render`) and records what the platform inserted; fails with one line naming the streams.
void ConnectFileSource(IGraphBuilder* graph, Element& e, Element& to);
// "stream 1 of 2 (Audio PCM 44100 Hz 2 ch 16 bit ...), through GStreamer splitter filter".
std::string FileSourceLine(const Element& e);

}  // namespace mivograph
