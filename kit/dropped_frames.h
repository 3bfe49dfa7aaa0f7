// IAMDroppedFrames answered from a pacing filter's statistics: frames dropped (every media
// sample not delivered, whatever the reason) and frames delivered since the filter left Stop.
#pragma once
#include <strmif.h>

#include "stream_statistics.h"

class CDroppedFramesReport : public IAMDroppedFrames {
 public:
  explicit CDroppedFramesReport(const CStreamStatistics& statistics) : m_statistics(statistics) {}
  virtual ~CDroppedFramesReport() = default;

  STDMETHODIMP GetNumDropped(long* plDropped) override;
  STDMETHODIMP GetNumNotDropped(long* plNotDropped) override;
  // The input frame numbers (from 0 since the start) of the first frames the pacer dropped, up to
  // MIVO_DROPPED_FRAMES_KEPT of them.
  STDMETHODIMP GetDroppedInfo(long lSize, long* plArray, long* plNumCopied) override;
  // Bytes delivered per frame delivered, 0 before the first.
  STDMETHODIMP GetAverageFrameSize(long* plAverageSize) override;

 private:
  const CStreamStatistics& m_statistics;
};
