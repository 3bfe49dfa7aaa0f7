// Guard pages, the tests' one way to catch a read or write past a buffer, natively and under
// Wine: GuardedBuffer, a buffer whose last byte sits just before an inaccessible page, so that
// reading or writing one byte past the end faults at once; InaccessiblePage, what a routine
// receives for a size it must refuse, so that touching even one byte of it ends the run. The
// guard-page allocator (guard_page_allocator.h) gives media samples built on GuardedBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size, uint8_t fill = 0) : size_(size) {
    const size_t page = PageSize();
    const size_t usable = (size + page - 1) / page * page;
    mapped_ = usable + page;
#if defined(_WIN32)
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, mapped_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old;
    if (base_ == nullptr || !VirtualProtect(base_ + usable, page, PAGE_NOACCESS, &old))
      throw std::runtime_error("guard page");
#else
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap");
    base_ = static_cast<uint8_t*>(p);
    if (mprotect(base_ + usable, page, PROT_NONE) != 0) throw std::runtime_error("mprotect");
#endif
    data_ = base_ + usable - size;
    std::memset(data_, fill, size);
  }
  ~GuardedBuffer() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mapped_);
#endif
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  bool operator==(const GuardedBuffer& o) const { return size_ == o.size_ && std::memcmp(data_, o.data_, size_) == 0; }

 private:
  static size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  size_t size_;
  size_t mapped_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

namespace mivo_test {

inline uint8_t* InaccessiblePage() {
  static uint8_t* page = [] {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    void* p = VirtualAlloc(nullptr, info.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) throw std::runtime_error("guard page");
#else
    void* p = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap");
#endif
    return static_cast<uint8_t*>(p);
  }();
  return page;
}

}  // namespace mivo_test
