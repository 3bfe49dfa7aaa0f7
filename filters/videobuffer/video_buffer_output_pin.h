// The video buffer filter's output pin: the buffering output pin of the buffer filter as it is,
// so frames reach downstream through the same delivery queue and worker.
#pragma once
#include "buffering_output_pin.h"

class CVideoBufferFilterOutputPin : public CBufferFilterOutputPin {
 public:
  CVideoBufferFilterOutputPin(CTransformFilter* pFilter, HRESULT* phr)
      : CBufferFilterOutputPin(L"Video buffer filter output pin", pFilter, phr, L"Output") {}
};
