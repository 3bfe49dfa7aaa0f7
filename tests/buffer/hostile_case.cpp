// The buffer filter's hostile input: PCM, and the good sample's bytes pass unchanged.
#include "hostile_own.h"

#include "buffer_filter_record.h"
#include "streams.h"

namespace mivo_test {

HostileOwn HostileOwnRows_buffer() { return {mivo::kBufferFilterRecord.clsid, {MEDIASUBTYPE_PCM}, Unchanged}; }

}  // namespace mivo_test
