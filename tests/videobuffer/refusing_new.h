// A replaced global operator new that refuses every block above a limit, as in a process whose
// address space cannot hold it. Code linked into the program (a filter's own objects) allocates
// through it; mivo.ax keeps its own. Link refusing_new.cpp into one program only.
#pragma once

#include <cstddef>

namespace mivo_test {

namespace refusing_new {

// Blocks of more than `bytes` fail from now on (0: none does).
void RefuseAbove(size_t bytes);
long Refused();  // blocks refused since the last RefuseAbove

}  // namespace refusing_new

}  // namespace mivo_test
