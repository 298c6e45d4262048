/*
 * Recycles pixel buffers: a block given back is parked in the calling thread's list and serves
 * that thread's next request for exactly as many bytes. The list is thread_local, so no lock is
 * needed, and a block joins the list of the thread that returns it, whichever took it. Callers
 * must give back the size they asked for, since it is both the key for reuse and the amount
 * counted in the total.
 */
#include "pipeline/pixel_memory.h"

#include <algorithm>
#include <array>
#include <new>

namespace tessary::pipeline {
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

  // False when the block is not to be kept.
  bool keep(void* memory, std::size_t bytes) noexcept {
    if (bytes < kSmallestKeptBlock || bytes > kLargestKeptBlock) return false;
    // Frees the oldest blocks until both the count and the byte total leave room for this one.
    while (count_ > 0 && (count_ == kKeptBlocks || total_ + bytes > kKeptBytes)) {
      ::operator delete(blocks_[0].memory);
      remove(0);
    }
    blocks_[count_++] = {memory, bytes};
    total_ += bytes;
    return true;
  }

  std::size_t total() const noexcept { return total_; }

 private:
  struct Block {
    void* memory = nullptr;
    std::size_t bytes = 0;
  };

  void remove(size_t i) noexcept {
    total_ -= blocks_[i].bytes;
    // Closes the gap without disturbing the age order: removing 1 of 0 to 3 moves 2 and 3 down one
    // place.
    std::copy(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              blocks_.begin() + static_cast<std::ptrdiff_t>(count_), blocks_.begin() + static_cast<std::ptrdiff_t>(i));
    --count_;
  }

  std::array<Block, kKeptBlocks> blocks_{};
  size_t count_ = 0;
  std::size_t total_ = 0;
};

KeptBlocks& kept() noexcept {
  thread_local KeptBlocks blocks;
  return blocks;
}

}  // namespace

void* take_pixel_memory(std::size_t bytes) {
  if (bytes >= kSmallestKeptBlock && bytes <= kLargestKeptBlock) {
    if (void* memory = kept().take(bytes)) return memory;
  }
  return ::operator new(std::max<std::size_t>(bytes, 1));
}

void give_back_pixel_memory(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!kept().keep(block, bytes)) ::operator delete(block);
}

std::size_t kept_pixel_memory() noexcept { return kept().total(); }

}  // namespace tessary::pipeline
