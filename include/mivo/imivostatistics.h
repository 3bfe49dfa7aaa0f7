// IMivoStatistics: what every Mivo filter has done since it last started from Stop, for C++
// hosts, graph tools and the filters' own pages.
#pragma once
#include <windows.h>
#include <unknwn.h>

// {77BCEB45-253C-4541-98D4-D37C1CF2D3EB}
static const IID IID_IMivoStatistics = {0x77bceb45, 0x253c, 0x4541, {0x98, 0xd4, 0xd3, 0x7c, 0x1c, 0xf2, 0xd3, 0xeb}};

// Why a media sample went no further than the filter.
enum MIVO_NOT_DELIVERED_REASON {
  MIVO_NOT_STREAMING = 0,       // refused on arrival: stopped, flushing, or no longer connected
  MIVO_REJECTED = 1,            // a sample the filter cannot take (a length beyond its buffer, no data)
  MIVO_NO_BUFFER = 2,           // no output buffer: the allocator failed, or a flush began during the wait
  MIVO_REFUSED_DOWNSTREAM = 3,  // downstream's Receive answered other than S_OK
  MIVO_DISCARDED = 4,           // queued for delivery, then thrown away by a flush or a stop; also a
                                // frame's later copies left untried after one failed
  MIVO_DROPPED = 5,             // by the filter's own rule: skip setting, pacing, the copy switch at 0
  MIVO_REASON_COUNT = 6
};

// MIVO_STREAM_STATISTICS::lastTimesIn and lastTimesOut: which of the last times were on the sample.
enum MIVO_TIME_FLAGS { MIVO_TIME_START = 1, MIVO_TIME_STOP = 2 };

// Counted by every filter. A sample is counted in when its Receive is called (one refused at once
// without its bytes and times, and under notDelivered), out when downstream accepted it;
// stream-control samples count too.
struct MIVO_STREAM_STATISTICS {
  LONGLONG samplesIn;
  LONGLONG samplesOut;
  LONGLONG bytesIn;  // actual data lengths, as far as each buffer really holds
  LONGLONG bytesOut;
  LONGLONG notDelivered[MIVO_REASON_COUNT];  // media samples, indexed by MIVO_NOT_DELIVERED_REASON
  LONGLONG discontinuities;                  // received samples flagged as a discontinuity
  LONGLONG bufferWaitTime;                   // 100-ns units the streaming thread spent waiting for free output buffers
  DWORD lastTimesIn;                         // MIVO_TIME_FLAGS of the last received sample
  DWORD lastTimesOut;                        // ... and of the last delivered one
  LONGLONG lastStartIn;                      // REFERENCE_TIME values; 0 where the flags say the time was not set
  LONGLONG lastStopIn;
  LONGLONG lastStartOut;
  LONGLONG lastStopOut;
};

// "Mivo TimeOffset".
struct MIVO_TIME_OFFSET_STATISTICS {
  LONGLONG samplesCut;      // PCM samples cut at zero
  LONGLONG samplesEmptied;  // samples starting before zero emptied and marked preroll
};

// "Mivo BufferFilter" and "Mivo VideoBufferFilter": the delivery queue.
struct MIVO_BUFFERING_STATISTICS {
  LONGLONG queuedNow;       // samples waiting for the delivery worker
  LONGLONG mostQueued;      // the most that waited at once since the start
  LONGLONG samplesSkipped;  // dropped by the skip-first-frames setting
};

// "Mivo AudioResample".
struct MIVO_AUDIO_RESAMPLE_STATISTICS {
  LONGLONG inputFrames;         // PCM frames received
  LONGLONG outputFrames;        // PCM frames written into output samples
  LONGLONG silenceFrames;       // input frames of silence put before blocks to catch up
  LONGLONG skippedInputFrames;  // input frames left out to fall back
  LONGLONG lastDriftFrames;     // the last drift measured, in input frames (positive: output behind)
  LONGLONG correctionsSpread;   // drifts corrected gradually by the resampler
  LONGLONG correctionsAtOnce;   // drifts corrected by silence or skipping within one block
};

// "Mivo VideoFrameEater" and "Mivo VideoBufferFilter": the frame pacer.
#define MIVO_DROPPED_FRAMES_KEPT 16
struct MIVO_PACER_STATISTICS {
  LONGLONG framesPaced;     // input frames the pacer decided on
  LONGLONG framesDropped;   // input frames given no copy
  LONGLONG framesRepeated;  // copies beyond the first of a frame
  double lastOffset;        // the pacer's last lag in output periods (positive: output behind)
  LONG droppedFrameNumbers[MIVO_DROPPED_FRAMES_KEPT];  // input frame numbers (from 0) of the first drops
};

// Which groups of MIVO_STATISTICS a filter fills; the others are zero.
enum MIVO_STATISTICS_PARTS {
  MIVO_PART_STREAM = 1,
  MIVO_PART_TIME_OFFSET = 2,
  MIVO_PART_BUFFERING = 4,
  MIVO_PART_AUDIO_RESAMPLE = 8,
  MIVO_PART_PACER = 16
};

struct MIVO_STATISTICS {
  DWORD cbSize;  // set by the caller to sizeof(MIVO_STATISTICS), or to MIVO_STATISTICS_SIZE_1
  DWORD parts;   // MIVO_STATISTICS_PARTS
  MIVO_STREAM_STATISTICS stream;
  MIVO_TIME_OFFSET_STATISTICS timeOffset;
  MIVO_BUFFERING_STATISTICS buffering;
  MIVO_AUDIO_RESAMPLE_STATISTICS audioResample;
  MIVO_PACER_STATISTICS pacer;
  // Added after the first release; hosts built before it pass MIVO_STATISTICS_SIZE_1.
  double audioRateErrorPpm;  // "Mivo AudioResample": the input clock's estimated rate error in ppm
                             // (IAudioResampleDrift::GetRateError); 0 while nothing is estimated
};

// The size of MIVO_STATISTICS up to its pacer group, as hosts built against the first header
// pass it: they are given every field up to there, and nothing is written beyond.
#define MIVO_STATISTICS_SIZE_1 FIELD_OFFSET(MIVO_STATISTICS, audioRateErrorPpm)

// Callable on any thread at any time, also while the filter streams, stops or flushes: neither
// method waits on a lock the streaming thread holds. Counters start from zero each time the
// filter leaves Stop, and keep their values after it stops.
struct IMivoStatistics : public IUnknown {
  // One consistent snapshot of as many fields as cbSize holds. E_POINTER for null, E_INVALIDARG when
  // cbSize is neither sizeof(MIVO_STATISTICS) nor MIVO_STATISTICS_SIZE_1.
  virtual HRESULT STDMETHODCALLTYPE GetStatistics(MIVO_STATISTICS* pStatistics) = 0;
  // Every counter to zero now, also while streaming (queuedNow keeps the queue's count).
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
};
