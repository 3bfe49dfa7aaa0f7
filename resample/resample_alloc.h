#pragma once
// Every allocation of the resampler goes through here, so tests can make any one of them fail.
#include <cstddef>

void* resample_alloc(std::size_t bytes);
void resample_free(void* block);

// The channel layer's sample buffers (work, scratch and carry), with malloc's own alignment:
// their windows start at any sample anyway, and a 64-byte-aligned block costs the C library a
// split and, block after block, a consolidation of the pieces. Counted by the same test hook.
void* resample_alloc_samples(std::size_t bytes);
void resample_free_samples(void* block);

// Test hook: the allocation after `successes` more successful ones fails (once); -1 disarms.
void resample_fail_allocation_after(int successes);
