// PNG, WebP and GIF files made at build time by Debian's own tools (make_format_files.py), each read as the
// program opens it and compared with what Pillow reads from it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/normalise.h"
#include "decode/decode.h"
#include "decode/library_reader_fixtures.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

std::wstring format_folder() { return test::built_folder("format_files"); }

struct FormatFile {
  std::string file;  // NAME.EXT
  int tolerance = 0;
  std::string name() const { return file.substr(0, file.find('.')); }
};

std::vector<FormatFile> format_files() {
  const std::vector<std::uint8_t> list = test::read_bytes(format_folder() + L"list.txt");
  std::istringstream lines(std::string(list.begin(), list.end()));
  std::vector<FormatFile> files;
  for (FormatFile f; lines >> f.file >> f.tolerance;) files.push_back(f);
  return files;
}

test::ExpectedPixels expected_of(const FormatFile& f) {
  return test::read_expected(format_folder() + from_utf8(f.name()) + L".pixels");
}

TEST(FormatFiles, EachGivesPillowsPixels) {
  const std::vector<FormatFile> files = format_files();
  ASSERT_FALSE(files.empty()) << "make_format_files.py made nothing";
  for (const FormatFile& f : files) {
    SCOPED_TRACE(f.file);
    const std::wstring path = format_folder() + from_utf8(f.file);
    const Image picture = decode_picture_file(path, format_for_path(path));
    EXPECT_TRUE(test::same_pixels(std::vector<Pixel>(picture.data(), picture.data() + static_cast<size_t>(picture.width()) * picture.height()),
                                  picture.width(), picture.height(), expected_of(f), f.tolerance));
  }
}

// Opened as the window opens it (in the decoder process, averaged while decoded): exactly the filter over the
// whole picture, under its own name and under the name of another kind.
TEST(FormatFiles, OpenedInTheDecoderProcessUnderAnyName) {
  test::TempFolder folder;
  for (const FormatFile& f : format_files()) {
    SCOPED_TRACE(f.file);
    const std::wstring path = format_folder() + from_utf8(f.file);
    const Image whole = decode_picture_file(path, format_for_path(path));
    const Image made = normalise(whole, 320, 480);
    const NormalisedPicture opened = decode_normalised(path, format_for_path(path));
    EXPECT_EQ(opened.size, whole.size());
    EXPECT_TRUE(opened.pixels == made);
    const std::wstring misnamed = folder.path(from_utf8(f.name()) + L".jpg");
    test::write_bytes(misnamed, test::read_bytes(path));
    EXPECT_TRUE(decode_normalised(misnamed, PictureFormat::Jpeg).pixels == made);
  }
}

}  // namespace
}  // namespace tessary::decode
