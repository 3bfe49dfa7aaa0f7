// The time offset filter's hostile input: PCM, and the good sample's bytes pass unchanged.
#include "hostile_own.h"

#include "time_offset_record.h"
#include "streams.h"

namespace mivo_test {

HostileOwn HostileOwnRows_timeoffset() { return {mivo::kTimeOffsetRecord.clsid, {MEDIASUBTYPE_PCM}, Unchanged}; }

}  // namespace mivo_test
