// IVideoFrameEater: the control interface of "Mivo VideoFrameEater", for C++ hosts.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "mivo_clsids.h"

// {60C35FE0-0569-4497-9A92-21D12F4040D3}
static const IID IID_IVideoFrameEater = {0x60c35fe0, 0x0569, 0x4497, {0x9a, 0x92, 0x21, 0xd1, 0x2f, 0x40, 0x40, 0xd3}};

// Makes a video stream follow a target frame rate by dropping or repeating whole frames.
// Clients reach the methods by slot, so the two reserved slots stay where they are.
struct IVideoFrameEater : public IUnknown {
  // Target output rate in frames per second (default 29.97).
  virtual HRESULT STDMETHODCALLTYPE GetFrameRate(double* pRate) = 0;
  // Stored as given; the next frame starts a new pacing schedule. A rate that is not positive
  // and finite (or above 10 000 000) leaves frames unpaced, one copy each, until a usable one.
  virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double rate) = 0;
  // Always 0.0.
  virtual HRESULT STDMETHODCALLTYPE GetReserved1(double* pValue) = 0;
  // Checks the pointer only; writes nothing.
  virtual HRESULT STDMETHODCALLTYPE GetReserved2(void* pValue) = 0;
  // Non-zero: drop and repeat frames to follow the rate (default TRUE); zero: one copy per frame.
  virtual HRESULT STDMETHODCALLTYPE GetCompensate(BOOL* pOn) = 0;
  // Stored unchanged (any non-zero value is on); the next frame starts a new pacing schedule.
  virtual HRESULT STDMETHODCALLTYPE SetCompensate(BOOL on) = 0;
};
