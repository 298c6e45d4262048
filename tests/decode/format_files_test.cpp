// PNG, WebP and GIF files made at build time by Debian's own tools (make_format_files.py), each read as the
// program opens it and compared with what Pillow reads from it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/normalise.h"
#include "decode/decode.h"
#include "decode/kinds/heic.h"
#include "decode/hostile_refusals.h"
#include "decode/library_reader_fixtures.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

std::wstring format_folder() { return from_utf8(test::built_folder("format_files")); }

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
  return test::read_expected(test::built_folder("format_files") + f.name() + ".pixels");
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

using HostileFormatFile = test::HostileFile;

std::wstring too_large(std::uint64_t w, std::uint64_t h) {
  return L"\" is too large (" + std::to_wstring(w) + L" x " + std::to_wstring(h) + L" pixels; at most 200 million)";
}

// Each refused with its own message in the decoder process, which goes on to read the next picture.
TEST(FormatFiles, HostileFilesAreRefusedAndTheNextPictureIsRead) {
  const std::wstring webp = L"\" is damaged or not a WebP picture. ";
  const std::wstring gif = L"\" is damaged or not a GIF picture. ";
  const std::wstring heic = L"\" is damaged or not a HEIC picture. ";
  const HostileFormatFile cases[] = {
      {L"webp-cut.webp", webp + L"The file ends too early."},
      {L"webp-16384-square.webp", too_large(16384, 16384)},
      {L"webp-canvas-20000-square.webp", too_large(20000, 20000)},
      {L"webp-lossless-at-limit.webp", webp + L"..."},
      {L"webp-lossless-past-limit.webp",
       L"\" is a lossless or transparent WebP picture of 10000 x 8001 pixels; pictures of that kind are read up to 80 "
       L"million pixels"},
      {L"webp-frame-outside.webp",
       webp + L"Its first frame (30 x 20 at 200, 0) lies outside its canvas of 30 x 20 pixels."},
      {L"gif-cut.gif", gif + L"The file ends too early."},
      {L"gif-screen-20000-square.gif", too_large(20000, 20000)},
      {L"gif-frame-60000-by-4000.gif", too_large(60000, 4000)},
      {L"gif-no-frame.gif", gif + L"It holds no picture."},
      {L"heic-cut.heic", heic + L"The file ends too early."},
      {L"heic-cut-in-meta.heic", heic + L"..."},
      {L"heic-30000-square.heic", too_large(30000, 30000)},
      {L"heic-9000-by-8000.heic",
       L"\" is a HEIC picture of 9000 x 8000 pixels coded in one piece; such pictures are read up to 64 million "
       L"pixels (pictures in tiles, up to 200 million)"},
      {L"heic-grid-lies.heic", too_large(20000, 20000)},
      {L"heic-10000-tiles.heic", heic + L"Its grid has 10000 tiles (at most 4096)."},
      {L"heic-grid-tile-says-larger.heic", heic + L"Its tile 3 is 128 x 128 pixels, not the grid's 64 x 64."},
      {L"heic-grid-tile-coded-larger.heic", heic + L"Its tile 3 is 128 x 128 pixels, not the grid's 64 x 64."},
      {L"heic-grid-row-too-large.heic",
       heic + L"Its rows of tiles, 16000 x 8000 pixels each, are larger than this program reads (64 million pixels a row at most)."},
      {L"heic-grid-not-covered.heic", heic + L"Its grid's 3 x 2 tiles of 64 x 64 pixels do not cover its 200 x 100 pixels."},
      {L"heic-4096-tiles.heic", L"\" is a HEIC picture of too many tiles or too complex for this program"},
      {L"heic-grid-of-grids.heic", L"\" is a HEIC picture of too many tiles or too complex for this program"},
      {L"heic-overlay-canvas-20000-square.heic", L"\" is a HEIC picture of too many tiles or too complex for this program"},
      {L"heic-grid-of-overlay.heic", L"\" is a HEIC picture of too many tiles or too complex for this program"},
  };
  test::expect_each_refused(format_folder() + L"hostile/", cases, format_folder() + L"png-rgb.png", PictureFormat::Png);
}

// A picture coded in one piece whose ispe says another size, smaller or larger: the coded picture, whole and the
// same as the file that tells the truth (its colours made from planes of the coded size).
TEST(FormatFiles, HeicSizesThatLieInIspeGiveTheCodedPicture) {
  const Image coded = decode_picture_file(format_folder() + L"heic-plain.heic", PictureFormat::Heic);
  for (const wchar_t* file : {L"heic-ispe-too-small.heic", L"heic-ispe-too-large.heic"}) {
    SCOPED_TRACE(to_utf8(file));
    const Image lying = decode_picture_file(format_folder() + L"hostile/" + file, PictureFormat::Heic);
    EXPECT_EQ(lying.size(), coded.size());
    EXPECT_TRUE(lying == coded);
  }
}

// The most tiles a HEIC grid may have, and one more: the header check takes the one and refuses the other before
// libheif sees either.
TEST(FormatFiles, HeicGridsAreTakenUpToTheirMostTiles) {
  struct Case {
    const wchar_t* file;
    HeaderCheck::Verdict verdict;
  };
  for (const Case& c : {Case{L"heic-4096-tiles.heic", HeaderCheck::Verdict::Fits},
                        Case{L"heic-4097-tiles.heic", HeaderCheck::Verdict::Refused}}) {
    SCOPED_TRACE(to_utf8(c.file));
    const std::vector<std::uint8_t> file = test::read_bytes(format_folder() + L"hostile/" + c.file);
    const HeaderCheck check = check_heic_header(file);
    EXPECT_EQ(check.verdict, c.verdict);
    if (c.verdict == HeaderCheck::Verdict::Fits) {
      EXPECT_EQ(check.width, 64u * 64);
      EXPECT_EQ(check.height, 64u * 64);
    } else {
      ASSERT_TRUE(check.reason.has_value());
      EXPECT_EQ(check.reason->english(), L"Its grid has 4097 tiles (at most 4096).");
    }
  }
}

}  // namespace
}  // namespace tessary::decode
