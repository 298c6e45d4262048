/*
 * Checks how freed pixel blocks are kept for reuse, judged by block addresses and by the byte
 * count from kept_pixel_memory. The first case goes through Image lifetimes, while the others call
 * take_pixel_memory and give_back_pixel_memory directly, with the same byte count for both. Counts
 * are exact, so they hold only on a thread with nothing kept yet.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pipeline/image.h"
#include "pipeline/pixel_memory.h"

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
      // The inner scope destroys this image before the count is read, leaving 320 * 480 * 4 =
      // 614400 bytes kept.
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
    // All twelve are held at once, since giving each back before the next take would reuse one
    // block and never fill the store.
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
    // Runs while the outer thread still keeps its block, so a store shared between threads would
    // give a nonzero count here.
    on_new_thread([] { EXPECT_EQ(kept_pixel_memory(), 0u); });
    EXPECT_EQ(kept_pixel_memory(), kSmallestKeptBlock);
  });
}

}  // namespace
}  // namespace tessary::pipeline
