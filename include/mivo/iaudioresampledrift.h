// IAudioResampleDrift: the drift estimate of "Mivo AudioResample", for C++ hosts. Answered by the
// filter beside IAudioResample, which it leaves as it is.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "mivo_clsids.h"

// {C10A0D91-814C-491E-BC60-342DBF63AB12}
static const IID IID_IAudioResampleDrift = {
    0xc10a0d91, 0x814c, 0x491e, {0xbc, 0x60, 0x34, 0x2d, 0xbf, 0x63, 0xab, 0x12}};

struct IAudioResampleDrift : public IUnknown {
  // On (default off): with Compensate on, the filter corrects only the drift it estimates from
  // the input clock's rate and offset against the time stamps of the last few seconds, instead
  // of every difference between the stamps and its output, so the stamps' jitter does not reach
  // the output's rate. Without Compensate it does nothing. Takes effect at the next sample and
  // does not restart the stream.
  virtual HRESULT STDMETHODCALLTYPE SetSmoothDrift(BOOL smooth) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSmoothDrift(BOOL* pSmooth) = 0;
  // The input clock's estimated rate error in ppm (positive: it delivers more frames per second
  // of time stamps than its nominal rate); 0 while nothing is estimated (smooth or Compensate
  // off, or no stamped sample since the stream started).
  virtual HRESULT STDMETHODCALLTYPE GetRateError(double* pPpm) = 0;
};
