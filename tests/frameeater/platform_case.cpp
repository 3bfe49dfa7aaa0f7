// The frame eater in the platform graph cases: paced to 15 fps, each kept frame as it came.
#include "platform_case_rows.h"

#include "frame_eater_record.h"

namespace mivo_test {

namespace {

const CaseSetting kPacedTo15[] = {{"rate", {0, 15.0}}};

}  // namespace

OwnOutput OwnOutputRows_frameeater() { return {mivo::kFrameEaterRecord.clsid, Output::Paced, kPacedTo15, 1}; }

}  // namespace mivo_test
