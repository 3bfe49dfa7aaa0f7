// The time offset filter in the platform graph cases: set kOffset later, so its samples come out
// shifted by it, their bytes unchanged.
#include "platform_case_rows.h"

#include "time_offset_record.h"

namespace mivo_test {

namespace {

const CaseSetting kShifted[] = {{"offset", {kOffset, 0.0}}};

}  // namespace

OwnOutput OwnOutputRows_timeoffset() { return {mivo::kTimeOffsetRecord.clsid, Output::TimesShifted, kShifted, 1}; }

}  // namespace mivo_test
