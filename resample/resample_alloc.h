#pragma once
// Every allocation of the resampler goes through here, so tests can make any one of them fail.
#include <cstddef>

void* resample_alloc(std::size_t bytes);
void resample_free(void* block);

// Test hook: the allocation after `successes` more successful ones fails (once); -1 disarms.
void resample_fail_allocation_after(int successes);
