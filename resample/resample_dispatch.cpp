// The resampler's names for its family's choice (cpu/isa.h).
#include "resample2.h"
#include "resample_kernels.h"

bool resample_isa_supported(ResampleIsa isa) { return mivo::ResampleIsaFamily().Runs(isa); }

ResampleIsa resample_isa() { return mivo::ResampleIsaFamily().Active(); }

bool resample_set_isa(ResampleIsa isa) { return mivo::ResampleIsaFamily().Force(isa); }

const char* resample_isa_name(ResampleIsa isa) { return mivo::IsaName(isa); }
