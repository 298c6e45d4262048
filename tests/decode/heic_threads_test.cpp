// libheif's HEVC decoders (libde265) get the reader's threads, not the one worker thread libheif starts: a picture
// coded in one piece the decoder's whole share, each tile of a grid none of its own (the tile's thread decodes it,
// the tiles taking the share between them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/decode.h"
#include "decode/kinds/heic.h"
#include "decode/library_reader_fixtures.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

TEST(HeicThreads, HevcDecodersGetTheReadersThreads) {
  const struct {
    const char* file;
    int threads;
  } cases[] = {{"heic-plain.heic", static_cast<int>(heif_decoding_threads())}, {"heic-grid.heic", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    decode_picture_file(from_utf8(test::built_folder("format_files") + c.file), PictureFormat::Heic);  // in this process
    EXPECT_EQ(heif_last_hevc_threads(), c.threads);
  }
}

// A file whose brands say HEIC with a grid of AV1 tiles is read in tiles too: its dav1d decoders get one thread
// each, not dav1d's 0 (a thread for every processor) that the tiles' share of none would mean to it.
TEST(HeicThreads, Av1TilesOfAHeicGridGetOneThreadEach) {
  std::vector<std::uint8_t> bytes = test::read_bytes(from_utf8(test::built_folder("avif_files") + "avif-grid.avif"));
  ASSERT_GT(bytes.size(), 16u);
  const size_t ftyp = (size_t{bytes[0]} << 24) | (size_t{bytes[1]} << 16) | (size_t{bytes[2]} << 8) | bytes[3];
  ASSERT_LE(ftyp, bytes.size());
  for (size_t at = 8; at + 4 <= ftyp; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::string brand(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    if (at == 8 || brand == "avif" || brand == "avis") {
      const char* to = at == 8 ? "heic" : "mif1";
      std::copy(to, to + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  test::TempFolder folder;
  const std::wstring path = folder.path(L"av1-tiles.heic");
  test::write_bytes(path, bytes);
  ASSERT_EQ(format_for_path(path), PictureFormat::Heic);
  const Image heic = decode_picture_file(path, PictureFormat::Heic);
  EXPECT_EQ(heif_last_av1_settings().threads, 1);
  EXPECT_TRUE(heic == decode_picture_file(from_utf8(test::built_folder("avif_files") + "avif-grid.avif"), PictureFormat::Avif));
}

}  // namespace
}  // namespace tessary::decode
