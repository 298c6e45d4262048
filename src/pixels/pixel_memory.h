// Memory for picture surfaces, band buffers and encoded files.
//
// Fresh memory is dear on the machines the program runs on: every 4 KiB page faults when it is first touched
// (about 2 ms per MB, measured under Wine and natively), and the system heap hands a block of half a megabyte or
// more back to the system the moment it is freed, so the next one is fresh again. The road of a picture asks
// for the same few sizes over and over (the 320x480 surfaces, the tall picture, the decoder's bands, the
// bitmap files being written), so a freed block of 64 KiB or more is kept by the thread that freed it and
// handed to its next request of exactly that size. Each thread keeps at most kKeptBlocks blocks and kKeptBytes
// bytes, and never a block larger than kLargestKeptBlock (a whole decoded photo goes straight back); what a
// thread keeps goes back to the system when the thread ends. Nothing is shared between threads, so nothing is
// locked; a block freed on another thread than the one that took it simply joins that thread's store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary {

inline constexpr std::size_t kSmallestKeptBlock = 64 * 1024;
inline constexpr std::size_t kLargestKeptBlock = 4 * 1024 * 1024;
inline constexpr std::size_t kKeptBlocks = 8;
inline constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

// A block of `bytes` bytes (at least 1), aligned as operator new aligns; throws std::bad_alloc.
void* take_pixel_memory(std::size_t bytes);
// Gives back a block taken with take_pixel_memory(bytes).
void give_back_pixel_memory(void* block, std::size_t bytes) noexcept;
// How many bytes the calling thread keeps now.
std::size_t kept_pixel_memory() noexcept;

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(take_pixel_memory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { give_back_pixel_memory(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using PixelVector = std::vector<T, PixelAllocator<T>>;

}  // namespace tessary
