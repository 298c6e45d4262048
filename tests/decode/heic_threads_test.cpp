// libheif's HEVC decoders (libde265) get the reader's threads, not the one worker thread libheif starts: a picture
// coded in one piece the decoder's whole share, each tile of a grid none of its own (the tile's thread decodes it,
// the tiles taking the share between them).
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "decode/decode.h"
#include "decode/kinds/heic.h"
#include "decode/library_reader_fixtures.h"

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

}  // namespace
}  // namespace tessary::decode
