// The first failure of a filter's streaming thread, kept for whoever asks after the run: the
// first cause, since what follows it is usually its consequence.
#pragma once
#include <string>

#include "streams.h"

namespace mivo {

class FirstError {
 public:
  void Set(const std::string& error) {
    CAutoLock lock(&m_cs);
    if (m_error.empty()) m_error = error;
  }
  std::string Get() {
    CAutoLock lock(&m_cs);
    return m_error;
  }

 private:
  CCritSec m_cs;  // guards m_error only; innermost
  std::string m_error MIVO_GUARDED_BY(m_cs);
};

}  // namespace mivo
