#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstring>
#include <thread>
#include <vector>

#include "pixels/image.h"
#include "pixels/pixel_memory.h"

namespace tessary::pipeline {
namespace {

// Each case starts from an empty store on a thread of its own.
template <typename Body>
void on_new_thread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(PixelMemory, AFreedSurfaceIsTheNextOneOfItsSize) {
  on_new_thread([] {
    const Pixel* first = nullptr;
    {
      const Image a(320, 480);
      first = a.data();
    }
    EXPECT_EQ(kept_pixel_memory(), 320u * 480 * 4);
    const Image b(320, 400);  // another size: fresh memory
    EXPECT_NE(b.data(), first);
    const Image c(320, 480);
    EXPECT_EQ(c.data(), first);
    EXPECT_EQ(c.at(319, 479), kWhite) << "a kept block is a new surface all the same";
    EXPECT_EQ(kept_pixel_memory(), 0u);
  });
}

TEST(PixelMemory, OnlyMiddleSizedBlocksAreKept) {
  struct Case {
    std::size_t bytes;
    bool kept;
  };
  for (const Case c : {Case{kSmallestKeptBlock - 1, false}, Case{kSmallestKeptBlock, true},
                       Case{kLargestKeptBlock, true}, Case{kLargestKeptBlock + 1, false}}) {
    on_new_thread([c] {
      give_back_pixel_memory(take_pixel_memory(c.bytes), c.bytes);
      EXPECT_EQ(kept_pixel_memory(), c.kept ? c.bytes : 0) << c.bytes;
    });
  }
}

TEST(PixelMemory, TheStoreIsBoundedAndKeepsTheNewest) {
  on_new_thread([] {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(take_pixel_memory(kMegabyte));
    for (void* block : blocks) give_back_pixel_memory(block, kMegabyte);
    EXPECT_EQ(kept_pixel_memory(), kKeptBlocks * kMegabyte);
    // A block of the largest kept size pushes out the oldest until it fits.
    give_back_pixel_memory(take_pixel_memory(kLargestKeptBlock), kLargestKeptBlock);
    EXPECT_EQ(kept_pixel_memory(), kKeptBytes);
    void* again = take_pixel_memory(kMegabyte);
    EXPECT_EQ(again, blocks.back()) << "the newest was kept";
    give_back_pixel_memory(again, kMegabyte);
  });
}

TEST(PixelMemory, EachThreadKeepsItsOwn) {
  on_new_thread([] {
    give_back_pixel_memory(take_pixel_memory(kSmallestKeptBlock), kSmallestKeptBlock);
    on_new_thread([] { EXPECT_EQ(kept_pixel_memory(), 0u); });
    EXPECT_EQ(kept_pixel_memory(), kSmallestKeptBlock);
  });
}

// The system's count of this process's resident memory.
std::size_t working_set() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.WorkingSetSize;
}

TEST(PixelMemory, AThreadsBlocksGoBackToTheSystemWhenItEnds) {
  constexpr std::size_t kMegabyte = 1024 * 1024;
  const std::size_t before = working_set();
  for (int i = 0; i < 20; ++i) {
    on_new_thread([] {
      std::vector<void*> blocks;
      for (int k = 0; k < 8; ++k) blocks.push_back(std::memset(take_pixel_memory(kMegabyte), 1, kMegabyte));
      for (void* block : blocks) give_back_pixel_memory(block, kMegabyte);
      EXPECT_EQ(kept_pixel_memory(), 8 * kMegabyte);
    });
  }
  EXPECT_LT(working_set(), before + 64 * kMegabyte) << "160 MB were kept by threads that have ended";
}

// Threads ending one after another with blocks kept: the store of each is freed once, after the thread's last
// use (a store freed with the thread's own local storage made the program crash at a worker's end, about one
// run of this test in five).
TEST(PixelMemory, ManyThreadsEndWithBlocksKept) {
  for (int round = 0; round < 100; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([] {
        std::vector<void*> blocks;
        for (std::size_t k = 1; k <= 8; ++k) blocks.push_back(take_pixel_memory(k * kSmallestKeptBlock));
        for (std::size_t k = 1; k <= 8; ++k) give_back_pixel_memory(blocks[k - 1], k * kSmallestKeptBlock);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
}

}  // namespace
}  // namespace tessary::pipeline
