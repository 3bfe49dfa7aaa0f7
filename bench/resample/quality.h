#pragma once
#include "engines.h"

struct Quality {
  double ripple_db;    // max - min gain from 100 Hz to 0.8 x the lower Nyquist frequency
  double stopband_db;  // weakest rejection of what must not appear beyond 1.05 x the lower Nyquist
  double thd_n_db;     // 1 kHz at -6 dBFS: everything but the tone, relative to it
};

// Measured on one channel (the filters are per channel; stereo to mono uses the left one).
Quality measure_quality(EngineKind kind, const Conversion& c);
