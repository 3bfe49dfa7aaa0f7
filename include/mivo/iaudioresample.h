// IAudioResample: the control interface of "Mivo AudioResample", for C++ hosts.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "mivo_clsids.h"

// {0FD4AF20-F42D-48C1-8D10-472CCEA16283}
static const IID IID_IAudioResample = {0x0fd4af20, 0xf42d, 0x48c1, {0x8d, 0x10, 0x47, 0x2c, 0xce, 0xa1, 0x62, 0x83}};

// Formats are (rate in Hz, channels, bits per sample). Setters store their values unchecked; the
// three-value getters fill every non-null pointer and answer E_POINTER if any was null.
struct IAudioResample : public IUnknown {
  // The format the conversion assumes for its input; does not restart the stream.
  virtual HRESULT STDMETHODCALLTYPE SetInputFormat(int rate, int channels, int bits) = 0;
  // The converted format (default 32000 Hz, 1 channel, 16 bits); restarts the stream at its next sample.
  virtual HRESULT STDMETHODCALLTYPE SetOutputFormat(int rate, int channels, int bits) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputFormat(int* pRate, int* pChannels, int* pBits) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputFormat(int* pRate, int* pChannels, int* pBits) = 0;
  // Drift compensation against the input's time stamps (default off); restarts the stream.
  virtual HRESULT STDMETHODCALLTYPE SetCompensate(BOOL compensate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCompensate(BOOL* pCompensate) = 0;
  // Off: the input bytes are copied unchanged (default on).
  virtual HRESULT STDMETHODCALLTYPE SetResample(BOOL resample) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResample(BOOL* pResample) = 0;
};
