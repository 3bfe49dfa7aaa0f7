// A value that writers change one step at a time and any thread reads as one consistent copy
// without waiting on them: a sequence lock over relaxed atomic words. Free of any platform type.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace mivo {

template <typename T>
class SnapshotCell {
  static_assert(std::is_trivially_copyable<T>::value, "copied word by word");
  static_assert(sizeof(T) % sizeof(uint32_t) == 0, "copied word by word");
  static constexpr size_t kWords = sizeof(T) / sizeof(uint32_t);

 public:
  SnapshotCell() : m_value{} {
    for (auto& word : m_words) word.store(0, std::memory_order_relaxed);
  }
  SnapshotCell(const SnapshotCell&) = delete;
  SnapshotCell& operator=(const SnapshotCell&) = delete;

  // change(T&) edits the writers' copy, which is then published whole. Writers take turns on a
  // spin flag held only for the change and one copy, so a writer never waits behind a reader and
  // only briefly behind another writer; change must not block.
  template <typename Change>
  void Update(Change&& change) {
    while (m_writing.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    change(m_value);
    Publish(m_value);
    m_writing.clear(std::memory_order_release);
  }

  // The value as one writer's step left it, never a mix of two steps. Retries while a writer is
  // in the middle of publishing, which takes a copy's time.
  T Read() const {
    uint32_t words[kWords];
    for (unsigned attempt = 0;; ++attempt) {
      const uint32_t before = m_sequence.load(std::memory_order_acquire);
      if ((before & 1) == 0) {
        for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == before) break;
      }
      // A writer preempted mid-copy gets the processor back sooner.
      if (attempt >= 16) std::this_thread::yield();
    }
    T value;
    memcpy(&value, words, sizeof value);
    return value;
  }

 private:
  void Publish(const T& value) {
    uint32_t words[kWords];
    memcpy(words, &value, sizeof words);
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i) m_words[i].store(words[i], std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
  }

  std::atomic_flag m_writing = ATOMIC_FLAG_INIT;  // held by one writer for a change and its copy
  T m_value;                                      // the writers' copy, under m_writing
  std::atomic<uint32_t> m_sequence{0};            // odd while a copy is being published
  std::atomic<uint32_t> m_words[kWords];          // the published copy
};

}  // namespace mivo
