// AVIF files made at build time by Debian's avifenc (make_avif_files.py), each read as the program opens it
// (libheif over dav1d) and compared with avifdec's decoding of it (libavif), converted to sRGB where the file says
// Display P3; and the hostile ones made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/normalise.h"
#include "decode/kinds/avif.h"
#include "decode/decode.h"
#include "decode/kinds/heic.h"
#include "decode/hostile_refusals.h"
#include "decode/library_reader_fixtures.h"
#include "decode/kinds/kind.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

std::wstring avif_folder() { return from_utf8(test::built_folder("avif_files")); }

struct AvifFile {
  std::string file;  // NAME.avif
  int most = 0;      // the largest difference of a channel taken
  std::string name() const { return file.substr(0, file.find('.')); }
};

std::vector<AvifFile> avif_files() {
  const std::vector<std::uint8_t> list = test::read_bytes(avif_folder() + L"list.txt");
  std::istringstream lines(std::string(list.begin(), list.end()));
  std::vector<AvifFile> files;
  for (AvifFile f; lines >> f.file >> f.most;) files.push_back(f);
  return files;
}

struct Difference {
  double mean = 0;  // over every channel of every pixel
  int largest = 0;
};

Difference difference(const Image& picture, const test::ExpectedPixels& want) {
  EXPECT_EQ(picture.width(), want.width);
  EXPECT_EQ(picture.height(), want.height);
  if (picture.width() != want.width || picture.height() != want.height) return {255, 255};
  double total = 0;
  int largest = 0;
  const size_t count = want.pixels.size();
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = std::abs(static_cast<int>((picture.data()[i] >> shift) & 0xFF) -
                             static_cast<int>((want.pixels[i] >> shift) & 0xFF));
      total += d;
      largest = std::max(largest, d);
    }
  }
  return {total / (3.0 * static_cast<double>(count)), largest};
}

// Within one level of avifdec's pixels on average, none more than f.most off.
::testing::AssertionResult close_to_avifdec(const Image& picture, const AvifFile& f) {
  const Difference d =
      difference(picture, test::read_expected(test::built_folder("avif_files") + f.name() + ".pixels"));
  if (d.mean > 1.0 || d.largest > f.most)
    return ::testing::AssertionFailure() << "mean difference " << d.mean << ", largest " << d.largest;
  return ::testing::AssertionSuccess() << "mean difference " << d.mean << ", largest " << d.largest;
}

TEST(AvifFiles, EachIsWithinOneLevelOfAvifdec) {
  const std::vector<AvifFile> files = avif_files();
  ASSERT_GE(files.size(), 17u) << "make_avif_files.py made too few files";
  for (const AvifFile& f : files) {
    SCOPED_TRACE(f.file);
    const std::wstring path = avif_folder() + from_utf8(f.file);
    ASSERT_EQ(format_for_path(path), PictureFormat::Avif);
    EXPECT_TRUE(close_to_avifdec(decode_picture_file(path, PictureFormat::Avif), f));
  }
}

// The Display P3 files are far from avifdec's pixels as they are coded (unconverted): the conversion is what
// brings them within a level of the reference.
TEST(AvifFiles, DisplayP3IsConverted) {
  for (const char* name : {"avif-p3-nclx", "avif-p3-nclx-420", "avif-p3-icc"}) {
    SCOPED_TRACE(name);
    const Image picture = decode_picture_file(avif_folder() + from_utf8(name) + L".avif", PictureFormat::Avif);
    const Difference d =
        difference(picture, test::read_expected(test::built_folder("avif_files") + name + ".unmanaged.pixels"));
    EXPECT_GT(d.mean, 3.0);
    EXPECT_GT(d.largest, 20);
  }
}

// Opened as the window opens it (in the decoder process, averaged while decoded): exactly the filter over the
// whole picture, under its own name and under a JPEG's name (read by its content).
TEST(AvifFiles, OpenedInTheDecoderProcessUnderAnyName) {
  test::TempFolder folder;
  for (const AvifFile& f : avif_files()) {
    SCOPED_TRACE(f.file);
    const std::wstring path = avif_folder() + from_utf8(f.file);
    const Image whole = decode_picture_file(path, PictureFormat::Avif);
    const Image made = normalise(whole, 320, 480);
    const NormalisedPicture opened = decode_normalised(path, PictureFormat::Avif);
    EXPECT_EQ(opened.size, whole.size());
    EXPECT_TRUE(opened.pixels == made);
    const std::wstring misnamed = folder.path(from_utf8(f.name()) + L".jpg");
    test::write_bytes(misnamed, test::read_bytes(path));
    EXPECT_TRUE(decode_normalised(misnamed, PictureFormat::Jpeg).pixels == made);
  }
}

std::wstring too_large(std::uint64_t w, std::uint64_t h) {
  return L"\" is too large (" + std::to_wstring(w) + L" x " + std::to_wstring(h) + L" pixels; at most 200 million)";
}

// Each refused with its own message in the decoder process, which goes on to read the next picture; the sequence
// of 2,000 frames gives its first.
TEST(AvifFiles, HostileFilesAreRefusedAndTheNextPictureIsRead) {
  const std::wstring avif = L"\" is damaged or not an AVIF picture. ";
  const test::HostileFile cases[] = {
      {L"avif-cut.avif", avif + L"The file ends too early."},
      {L"avif-cut-in-meta.avif", avif + L"..."},
      {L"avif-30000-square.avif", too_large(30000, 30000)},
      {L"avif-9000-by-8000.avif",
       L"\" is an AVIF picture of 9000 x 8000 pixels; pictures of that kind are read up to 64 million pixels"},
      {L"avif-10000-tiles.avif", avif + L"Its grid has 10000 tiles (at most 4096)."},
      {L"avif-not-avif.avif", avif + L"..."},
      {L"avif-empty-data.avif", avif + L"..."},
  };
  test::expect_each_refused(avif_folder() + L"hostile/", cases, avif_folder() + L"avif-444.avif", PictureFormat::Avif);
  const NormalisedPicture first = decode_normalised(avif_folder() + L"hostile/avif-2000-frames.avif", PictureFormat::Avif);
  EXPECT_EQ(first.size, (Size{16, 16}));
  // An ispe of 16 x 16 or of 640 x 480 for a picture coded at 37 x 23: the coded picture, whole (dav1d holds it to
  // kMaxHeicPixels), its colours made from planes of the coded size.
  const Image coded = decode_picture_file(avif_folder() + L"avif-420.avif", PictureFormat::Avif);
  for (const wchar_t* file : {L"hostile/avif-ispe-too-small.avif", L"hostile/avif-ispe-too-large.avif"}) {
    SCOPED_TRACE(to_utf8(file));
    const Image lying = decode_picture_file(avif_folder() + file, PictureFormat::Avif);
    EXPECT_TRUE(lying == coded);
  }
}

// The most tiles an AVIF grid may have: taken (its tiles reported for the threads), and 10,000 refused.
TEST(AvifFiles, GridsAreTakenUpToTheirMostTiles) {
  const std::vector<std::uint8_t> most = test::read_bytes(avif_folder() + L"hostile/avif-4096-tiles.avif");
  const HeaderCheck fits = check_avif_header(most);
  EXPECT_EQ(fits.verdict, HeaderCheck::Verdict::Fits);
  EXPECT_EQ(fits.width, 64u * 64);
  EXPECT_EQ(fits.tiles, 4096u);
  const std::vector<std::uint8_t> grid = test::read_bytes(avif_folder() + L"avif-grid.avif");
  EXPECT_EQ(check_avif_header(grid).tiles, 6u);
  EXPECT_EQ(check_avif_header(test::read_bytes(avif_folder() + L"avif-444.avif")).tiles, 0u);
  const HeaderCheck refused = check_avif_header(test::read_bytes(avif_folder() + L"hostile/avif-10000-tiles.avif"));
  EXPECT_EQ(refused.verdict, HeaderCheck::Verdict::Refused);
  EXPECT_EQ(refused.tiles, 10000u);
}

// A grid's tiles and each tile's AV1 threads share the decoder's threads: never more than it has, never none.
TEST(AvifFiles, ThreadsStayWithinTheDecodersShare) {
  const struct {
    unsigned threads;
    std::size_t tiles;
    HeifThreads expected;
  } cases[] = {
      {8, 0, {1, 8}},  {8, 1, {1, 8}},  {8, 6, {4, 2}},  {8, 2, {2, 4}},   {8, 4096, {4, 2}},
      {3, 6, {3, 1}},  {1, 6, {1, 1}},  {0, 0, {1, 1}},  {5, 4, {4, 1}},   {2, 0, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.tiles) + " tiles");
    const HeifThreads got = heif_threads(c.threads, c.tiles);
    EXPECT_EQ(got.tiles_at_once, c.expected.tiles_at_once);
    EXPECT_EQ(got.decoder_threads, c.expected.decoder_threads);
    EXPECT_LE(got.tiles_at_once * got.decoder_threads, std::max(c.threads, 1u));
  }
  EXPECT_GE(heif_decoding_threads(), 1u);
  EXPECT_LE(heif_decoding_threads(), kMaxHeifThreads);
}

// libheif's dav1d decoders are opened with the reader's settings, not dav1d's own defaults (a thread for every
// processor, frame threads): a single picture with the whole share, each of a grid's tiles with its part of it.
TEST(AvifFiles, Av1DecodersGetTheReadersSettings) {
  const struct {
    const wchar_t* file;
    std::size_t tiles;
  } cases[] = {{L"avif-444.avif", 0}, {L"avif-grid.avif", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.file));
    decode_picture_file(avif_folder() + c.file, PictureFormat::Avif);  // in this process
    const Av1Settings used = heif_last_av1_settings();
    EXPECT_EQ(used.threads, static_cast<int>(heif_threads(heif_decoding_threads(), c.tiles).decoder_threads));
    EXPECT_EQ(used.frame_threads, 1);
  }
}

}  // namespace
}  // namespace tessary::decode
