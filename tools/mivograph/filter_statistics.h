// A library filter's IMivoStatistics as mivograph prints it: a block for the summary and
// inspect, a compact line for --stats. Reading takes no filter lock, so it can run at any time.
#pragma once
#include <windows.h>

#include <mivo/imivostatistics.h>

#include <cstdio>
#include <string>

namespace mivograph {

// False when the filter has no IMivoStatistics or its GetStatistics fails.
bool ReadStatistics(IUnknown* filter, MIVO_STATISTICS* statistics);

// One line per group the filter fills, each "group name=value ...", with the struct's names.
void PrintStatisticsBlock(FILE* out, const char* indent, const MIVO_STATISTICS& s);

// The main counters of every group the filter fills, on one line.
std::string StatisticsLine(const MIVO_STATISTICS& s);

}  // namespace mivograph
