// Starts mivograph.exe from beside the test program and collects what it wrote: Wine's helper
// processes inherit standard handles, so output goes through files, never pipes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivo_test {

struct Result {
  unsigned long exitCode = 0;
  bool finished = false;  // false: still running after the bound, then killed
  std::string out;
  std::string err;
};

// whileRunning, when given, is called with the process id once mivograph has started.
Result RunMivograph(const std::vector<std::string>& args, unsigned long timeoutMs = 60000,
                    const std::function<void(unsigned long pid)>& whileRunning = nullptr);

// A fresh directory for one test program's files, and helpers on files in it.
std::string TempDir();
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<std::string> Lines(const std::string& text);

}  // namespace mivo_test
