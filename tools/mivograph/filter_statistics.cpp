/*
 * Turns the counters a filter reports through IMivoStatistics into name=value text. ReadStatistics
 * fills a MIVO_STATISTICS, which then goes to PrintStatisticsBlock for several indented lines or
 * to StatisticsLine for a single one. Both build their text from Pair, which puts a space before
 * each name, so pairs can be strung together without separators. The stream counters are printed
 * for every filter, the other groups only when their bit in `parts` is set. Nothing is kept
 * between calls.
 */
#include "filter_statistics.h"

#include <string>

#include "streams.h"

namespace mivograph {

namespace {

// Entry r labels notDelivered[r], so the order here must follow the numbering of the reasons. The
// assertion below compares only the number of names.
const char* const kReasonNames[] = {"notStreaming",      "rejected",  "noBuffer",
                                    "refusedDownstream", "discarded", "dropped"};
static_assert(sizeof(kReasonNames) / sizeof(kReasonNames[0]) == MIVO_REASON_COUNT, "a name per reason");

std::string Pair(const char* name, long long value) { return std::string(" ") + name + "=" + std::to_string(value); }

// Three decimals, so 1.5 under the name x gives " x=1.500". snprintf cuts text that would not fit
// the buffer.
std::string Pair(const char* name, double value) {
  char text[64];
  snprintf(text, sizeof text, " %s=%.3f", name, value);
  return text;
}

// A time the sample did not carry shows as "-".
std::string TimePair(const char* name, DWORD flags, DWORD flag, long long value) {
  // The flag decides, not the value, because 0 is a valid time and must print as 0.
  return (flags & flag) ? Pair(name, value) : std::string(" ") + name + "=-";
}

// One sum over all reasons for the compact line; the block prints the same counters one by one.
long long NotDeliveredTotal(const MIVO_STREAM_STATISTICS& s) {
  long long total = 0;
  for (LONGLONG n : s.notDelivered) total += n;
  return total;
}

std::string DroppedFrameNumbers(const MIVO_PACER_STATISTICS& p) {
  // At most MIVO_DROPPED_FRAMES_KEPT numbers are listed, so after more drops than that the list is
  // shorter than framesDropped. Drops of frames 4, 9 and 12 print as "4,9,12", none as "-".
  long long kept = p.framesDropped < MIVO_DROPPED_FRAMES_KEPT ? p.framesDropped : MIVO_DROPPED_FRAMES_KEPT;
  std::string text;
  for (long long i = 0; i < kept; ++i) text += (i ? "," : "") + std::to_string(p.droppedFrameNumbers[i]);
  return " droppedFrameNumbers=" + (text.empty() ? std::string("-") : text);
}

}  // namespace

bool ReadStatistics(IUnknown* filter, MIVO_STATISTICS* statistics) {
  ComPtr<IMivoStatistics> source;
  // When this test fails *statistics is left as the caller had it.
  if (!filter || FAILED(filter->QueryInterface(IID_IMivoStatistics, source.ReleaseAndGetVoidAddress())) || !source)
    return false;
  *statistics = {};
  // Set after the clearing above, which would wipe it, and before the call that receives the
  // struct.
  statistics->cbSize = sizeof(MIVO_STATISTICS);
  // The struct is meaningful only when this is true: after a failed call it may hold just zeros
  // and the size.
  return SUCCEEDED(source->GetStatistics(statistics));
}

void PrintStatisticsBlock(FILE* out, const char* indent, const MIVO_STATISTICS& s) {
  const MIVO_STREAM_STATISTICS& st = s.stream;
  // The strings behind the c_str() pointers are temporaries that live until the whole fprintf
  // statement ends, so they may be passed this way but not stored.
  fprintf(out, "%sstream%s%s%s%s%s%s\n", indent, Pair("samplesIn", st.samplesIn).c_str(),
          Pair("samplesOut", st.samplesOut).c_str(), Pair("bytesIn", st.bytesIn).c_str(),
          Pair("bytesOut", st.bytesOut).c_str(), Pair("discontinuities", st.discontinuities).c_str(),
          Pair("bufferWaitTime", st.bufferWaitTime).c_str());
  std::string reasons;
  for (int r = 0; r < MIVO_REASON_COUNT; ++r) reasons += Pair(kReasonNames[r], st.notDelivered[r]);
  fprintf(out, "%snotDelivered%s\n", indent, reasons.c_str());
  fprintf(out, "%stimes%s%s%s%s\n", indent,
          TimePair("lastStartIn", st.lastTimesIn, MIVO_TIME_START, st.lastStartIn).c_str(),
          TimePair("lastStopIn", st.lastTimesIn, MIVO_TIME_STOP, st.lastStopIn).c_str(),
          TimePair("lastStartOut", st.lastTimesOut, MIVO_TIME_START, st.lastStartOut).c_str(),
          TimePair("lastStopOut", st.lastTimesOut, MIVO_TIME_STOP, st.lastStopOut).c_str());
  // A group without its bit gets no line at all, which tells "not kept by this filter" apart from
  // counters that are zero.
  if (s.parts & MIVO_PART_TIME_OFFSET)
    fprintf(out, "%stimeOffset%s%s\n", indent, Pair("samplesCut", s.timeOffset.samplesCut).c_str(),
            Pair("samplesEmptied", s.timeOffset.samplesEmptied).c_str());
  if (s.parts & MIVO_PART_BUFFERING)
    fprintf(out, "%sbuffering%s%s%s\n", indent, Pair("queuedNow", s.buffering.queuedNow).c_str(),
            Pair("mostQueued", s.buffering.mostQueued).c_str(),
            Pair("samplesSkipped", s.buffering.samplesSkipped).c_str());
  if (s.parts & MIVO_PART_AUDIO_RESAMPLE) {
    const MIVO_AUDIO_RESAMPLE_STATISTICS& a = s.audioResample;
    fprintf(out, "%saudioResample%s%s%s%s%s%s%s%s\n", indent, Pair("inputFrames", a.inputFrames).c_str(),
            Pair("outputFrames", a.outputFrames).c_str(), Pair("silenceFrames", a.silenceFrames).c_str(),
            Pair("skippedInputFrames", a.skippedInputFrames).c_str(),
            Pair("lastDriftFrames", a.lastDriftFrames).c_str(), Pair("correctionsSpread", a.correctionsSpread).c_str(),
            Pair("correctionsAtOnce", a.correctionsAtOnce).c_str(), Pair("audioRateErrorPpm", s.audioRateErrorPpm).c_str());
  }
  if (s.parts & MIVO_PART_PACER) {
    const MIVO_PACER_STATISTICS& p = s.pacer;
    fprintf(out, "%spacer%s%s%s%s%s\n", indent, Pair("framesPaced", p.framesPaced).c_str(),
            Pair("framesDropped", p.framesDropped).c_str(), Pair("framesRepeated", p.framesRepeated).c_str(),
            Pair("lastOffset", p.lastOffset).c_str(), DroppedFrameNumbers(p).c_str());
  }
}

std::string StatisticsLine(const MIVO_STATISTICS& s) {
  const MIVO_STREAM_STATISTICS& st = s.stream;
  std::string line = Pair("samplesIn", st.samplesIn) + Pair("samplesOut", st.samplesOut) +
                     Pair("bytesOut", st.bytesOut) + Pair("notDelivered", NotDeliveredTotal(st));
  if (s.parts & MIVO_PART_TIME_OFFSET)
    line += Pair("samplesCut", s.timeOffset.samplesCut) + Pair("samplesEmptied", s.timeOffset.samplesEmptied);
  if (s.parts & MIVO_PART_BUFFERING)
    line += Pair("queuedNow", s.buffering.queuedNow) + Pair("mostQueued", s.buffering.mostQueued) +
            Pair("samplesSkipped", s.buffering.samplesSkipped);
  if (s.parts & MIVO_PART_AUDIO_RESAMPLE)
    line += Pair("silenceFrames", s.audioResample.silenceFrames) +
            Pair("skippedInputFrames", s.audioResample.skippedInputFrames) +
            Pair("lastDriftFrames", s.audioResample.lastDriftFrames);
  if (s.parts & MIVO_PART_PACER)
    line += Pair("framesDropped", s.pacer.framesDropped) + Pair("framesRepeated", s.pacer.framesRepeated) +
            Pair("lastOffset", s.pacer.lastOffset);
  // Drops the space the first Pair put in front. The line is not empty here, since the samplesIn
  // pair is added unconditionally.
  return line.substr(1);
}

}  // namespace mivograph
