// What reaches the end of a real-media graph, kept small: the platform's Sample Grabber with a
// callback that logs each sample's times, flags and length, and keeps its bytes only when asked
// (a few seconds of decoded HD video would not fit a 32-bit test's memory).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <qedit.h>

#include "streams.h"

namespace mivo_test {

struct LoggedSample {
  HRESULT timeResult = E_FAIL;
  REFERENCE_TIME start = 0, stop = 0;
  bool preroll = false;
  long length = 0;
  uint64_t hash = 0;              // of the payload, so copies can be compared without keeping them
  std::vector<uint8_t> payload;  // only with KeepPayloads
};

// Rows of a picture to hash, the bytes between them left out: the platform's decoder leaves the
// padding at the end of its rows unwritten, different from one run to the next.
struct HashedRows {
  size_t offset, rowBytes, stride, rows;
};

// Lives as long as its grabber's graph; the grabber's references to it are not counted.
class SampleLog : public ISampleGrabberCB {
 public:
  SampleLog() = default;
  SampleLog(const SampleLog&) = delete;
  SampleLog& operator=(const SampleLog&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double time, IMediaSample* sample) override;
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  // Keeps the bytes of the first count samples (before the graph runs).
  void KeepPayloads(size_t count = SIZE_MAX) { m_keep = count; }
  // Hashes only these rows of each payload (before the graph runs); the whole payload without.
  void HashOnly(std::vector<HashedRows> rows) { m_rows = std::move(rows); }
  std::vector<LoggedSample> Samples();
  int64_t Bytes();

 private:
  size_t m_keep = 0;  // set before the graph runs
  std::vector<HashedRows> m_rows;  // likewise
  std::mutex m_mutex;   // guards m_samples; taken only for the copy in or out
  std::vector<LoggedSample> m_samples;
};

uint64_t PayloadHash(const uint8_t* data, size_t length);

// The platform's Sample Grabber calling log for every sample, taking only type when it is
// given (major type, subtype or both; GUID_NULL fields take any); referenced.
HRESULT CreateLoggingGrabber(SampleLog* log, const AM_MEDIA_TYPE* type, IBaseFilter** grabber);

}  // namespace mivo_test
