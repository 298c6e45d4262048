#include "pixels/pixel_memory.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <new>

namespace tessary {
namespace {

// The blocks one thread keeps, oldest first.
class KeptBlocks {
 public:
  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks() {
    for (size_t i = 0; i < count_; ++i) ::operator delete(blocks_[i].memory);
  }

  void* take(std::size_t bytes) noexcept {
    for (size_t i = count_; i-- > 0;) {  // the newest first: most likely still in the cache
      if (blocks_[i].bytes != bytes) continue;
      void* memory = blocks_[i].memory;
      remove(i);
      return memory;
    }
    return nullptr;
  }

  // A block of a kept size; the oldest go back to the system to make room.
  void keep(void* memory, std::size_t bytes) noexcept {
    while (count_ > 0 && (count_ == kKeptBlocks || total_ + bytes > kKeptBytes)) {
      ::operator delete(blocks_[0].memory);
      remove(0);
    }
    blocks_[count_++] = {memory, bytes};
    total_ += bytes;
  }

  std::size_t total() const noexcept { return total_; }

 private:
  struct Block {
    void* memory = nullptr;
    std::size_t bytes = 0;
  };

  void remove(size_t i) noexcept {
    total_ -= blocks_[i].bytes;
    std::copy(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              blocks_.begin() + static_cast<std::ptrdiff_t>(count_), blocks_.begin() + static_cast<std::ptrdiff_t>(i));
    --count_;
  }

  std::array<Block, kKeptBlocks> blocks_{};
  size_t count_ = 0;
  std::size_t total_ = 0;
};

#ifdef _WIN32
// Not a thread_local object: MinGW runs those objects' destructors through the threads library's key
// destructors, in no fixed order with the one that frees the thread's TLS storage the object lives in, so a
// thread's end could free the blocks of a store already freed (seen: a crash in free() as batch workers end).
// The store is made on the heap and found through the system's fiber-local storage, whose callback deletes it
// at the end of every thread, however the thread was started. The caller's last error is left as it was.
void WINAPI delete_store(void* store) { delete static_cast<KeptBlocks*>(store); }

// The calling thread's store, made on first use; null when the system cannot give it one (nothing is kept then).
KeptBlocks* kept() noexcept {
  static const DWORD index = FlsAlloc(&delete_store);
  if (index == FLS_OUT_OF_INDEXES) return nullptr;
  const DWORD last_error = GetLastError();
  auto* store = static_cast<KeptBlocks*>(FlsGetValue(index));
  if (store == nullptr) {
    store = new (std::nothrow) KeptBlocks;
    if (store != nullptr && !FlsSetValue(index, store)) {
      delete store;
      store = nullptr;
    }
  }
  SetLastError(last_error);
  return store;
}
#else
KeptBlocks* kept() noexcept {
  thread_local KeptBlocks store;
  return &store;
}
#endif

}  // namespace

void* take_pixel_memory(std::size_t bytes) {
  if (bytes >= kSmallestKeptBlock && bytes <= kLargestKeptBlock) {
    if (KeptBlocks* store = kept()) {
      if (void* memory = store->take(bytes)) return memory;
    }
  }
  return ::operator new(std::max<std::size_t>(bytes, 1));
}

void give_back_pixel_memory(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes >= kSmallestKeptBlock && bytes <= kLargestKeptBlock) {
    if (KeptBlocks* store = kept()) {
      store->keep(block, bytes);
      return;
    }
  }
  ::operator delete(block);
}

std::size_t kept_pixel_memory() noexcept {
  const KeptBlocks* store = kept();
  return store != nullptr ? store->total() : 0;
}

}  // namespace tessary
