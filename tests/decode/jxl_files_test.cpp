// JPEG XL files made at build time by Debian's cjxl (make_jxl_files.py), each read as the program reads it and
// compared with djxl's decoding of it; and the files made to break the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "pixels/normalise.h"
#include "decode/decode.h"
#include "decode/kinds/jxl.h"
#include "decode/hostile_refusals.h"
#include "decode/library_reader_fixtures.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

std::wstring jxl_folder() { return from_utf8(test::built_folder("jxl_files")); }

struct JxlFile {
  std::string file;  // NAME.jxl
  double mean = 0;   // the most the channels may differ from djxl's on average
  int most = 0;      // and at most
  std::string name() const { return file.substr(0, file.find('.')); }
};

std::vector<JxlFile> jxl_files() {
  const std::vector<std::uint8_t> list = test::read_bytes(jxl_folder() + L"list.txt");
  std::istringstream lines(std::string(list.begin(), list.end()));
  std::vector<JxlFile> files;
  for (JxlFile f; lines >> f.file >> f.mean >> f.most;) files.push_back(f);
  return files;
}

// How far got is from want: the mean and the largest difference over every channel of every pixel.
::testing::AssertionResult near_pixels(const std::vector<Pixel>& got, std::int32_t width, std::int32_t height,
                                       const test::ExpectedPixels& want, double mean, int most) {
  if (width != want.width || height != want.height)
    return ::testing::AssertionFailure() << "size " << width << "x" << height << ", expected " << want.width << "x"
                                         << want.height;
  double sum = 0;
  int largest = 0;
  size_t worst = 0;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    if (got[i] >> 24) return ::testing::AssertionFailure() << "pixel " << i << " has a fourth byte";
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = std::abs(static_cast<int>((got[i] >> shift) & 0xFF) -
                             static_cast<int>((want.pixels[i] >> shift) & 0xFF));
      sum += d;
      if (d > largest) largest = d, worst = i;
    }
  }
  const double average = sum / (3.0 * static_cast<double>(want.pixels.size()));
  char text[160];
  std::snprintf(text, sizeof text, "mean difference %.3f (at most %.3f), largest %d (at most %d) at (%d, %d): %06X, "
                "expected %06X", average, mean, largest, most, static_cast<int>(worst % width),
                static_cast<int>(worst / width), got[worst], want.pixels[worst]);
  if (average > mean || largest > most) return ::testing::AssertionFailure() << text;
  return ::testing::AssertionSuccess() << text;
}

// Each band as the recorder takes it, and whether it came on the decoding thread itself.
class ThreadNotingSink final : public PixelSink {
 public:
  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    recorder.begin(width, height, orientation);
  }
  Pixel* band(std::int32_t y, std::int32_t count) override {
    if (std::this_thread::get_id() == caller_) ++on_caller;
    return recorder.band(y, count);
  }
  void band_done(std::int32_t y, std::int32_t count) override { recorder.band_done(y, count); }

  test::BandRecorder recorder;
  int on_caller = 0;

 private:
  const std::thread::id caller_ = std::this_thread::get_id();
};

// Through the reader's own bands (in order, each once, each done before the next: the recorder checks; and none
// kept back until the whole picture is in), as djxl decodes each file; an animation's first frame; P3 pictures
// converted to sRGB.
TEST(JxlFiles, EachGivesDjxlsPixels) {
  const std::vector<JxlFile> files = jxl_files();
  ASSERT_GE(files.size(), 16u) << "make_jxl_files.py made too little";
  for (const JxlFile& f : files) {
    SCOPED_TRACE(f.file);
    const std::vector<std::uint8_t> bytes = test::read_bytes(jxl_folder() + from_utf8(f.file));
    ThreadNotingSink sink;
    jxl_decode(bytes, from_utf8(f.file), sink);
    const test::BandRecorder& recorder = sink.recorder;
    // Every band is handed on by libjxl's threads as soon as it is complete, none held to the end.
    EXPECT_EQ(sink.on_caller, 0);
    EXPECT_EQ(recorder.next_row, recorder.height) << "not every row handed on";
    EXPECT_EQ(recorder.orientation, 1);
    const test::ExpectedPixels want = test::read_expected(test::built_folder("jxl_files") + f.name() + ".pixels");
    const ::testing::AssertionResult compared =
        near_pixels(recorder.pixels, recorder.width, recorder.height, want, f.mean, f.most);
    EXPECT_TRUE(compared);
    std::printf("%s: %s\n", f.file.c_str(), compared.message());
  }
}

double mean_difference(const Pixel* a, const std::vector<Pixel>& b) {
  double sum = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8)
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
  }
  return sum / (3.0 * static_cast<double>(b.size()));
}

// The P3 pictures' own pixels are far from their sRGB reference; the program's are close to it: the conversion
// is what makes them match.
TEST(JxlFiles, P3PicturesAreConvertedToSrgb) {
  for (const std::string name : {"jxl-p3", "jxl-p3-lossy"}) {
    SCOPED_TRACE(name);
    const Image picture = decode_picture_file(jxl_folder() + from_utf8(name) + L".jxl", PictureFormat::Jxl);
    const std::string folder = test::built_folder("jxl_files");
    const test::ExpectedPixels srgb = test::read_expected(folder + name + ".pixels");
    const test::ExpectedPixels p3 = test::read_expected(folder + name + ".unconverted.pixels");
    ASSERT_EQ(picture.size(), (Size{srgb.width, srgb.height}));
    EXPECT_GT(mean_difference(p3.pixels.data(), srgb.pixels), 4.0);
    EXPECT_LT(mean_difference(picture.data(), srgb.pixels), 1.0);
  }
}

// Opened as the window opens it (in the decoder process, averaged while decoded): exactly the filter over the
// whole picture, under its own name and under the name of another kind (read by its signature).
TEST(JxlFiles, OpenedInTheDecoderProcessUnderAnyName) {
  test::TempFolder folder;
  for (const JxlFile& f : jxl_files()) {
    SCOPED_TRACE(f.file);
    const std::wstring path = jxl_folder() + from_utf8(f.file);
    EXPECT_EQ(format_for_path(path), PictureFormat::Jxl);
    const Image whole = decode_picture_file(path, format_for_path(path));
    const Image made = normalise(whole, 320, 480);
    const NormalisedPicture opened = decode_normalised(path, PictureFormat::Jxl);
    EXPECT_EQ(opened.size, whole.size());
    EXPECT_TRUE(opened.pixels == made);
    const std::wstring misnamed = folder.path(from_utf8(f.name()) + L".jpg");
    test::write_bytes(misnamed, test::read_bytes(path));
    EXPECT_TRUE(decode_normalised(misnamed, PictureFormat::Jpeg).pixels == made);
  }
}

using HostileJxl = test::HostileFile;

// Each refused with its own message in the decoder process, which goes on to read the next picture.
TEST(JxlFiles, HostileFilesAreRefusedAndTheNextPictureIsRead) {
  const std::wstring jxl = L"\" is damaged or not a JPEG XL picture. ";
  const HostileJxl cases[] = {
      {L"jxl-cut.jxl", jxl + L"The file ends too early."},
      {L"jxl-cut-in-header.jxl", jxl + L"The file ends too early."},
      {L"jxl-signature-only.jxl", jxl + L"The file ends too early."},
      {L"jxl-damaged.jxl", jxl + L"Its data is damaged."},
      {L"jxl-30000-by-8192.jxl", L"\" is too large (30000 x 8192 pixels; at most 200 million)"},
      {L"jxl-lossless-8192-square.jxl",
       L"\" is a lossless JPEG XL picture of 8192 x 8192 pixels in 3 channels; pictures of that kind are read up to "
       L"100 million samples (33 million pixels in three channels)"},
      {L"jxl-lossless-at-limit.jxl", jxl + L"..."},
      {L"jxl-lossless-past-limit.jxl",
       L"\" is a lossless JPEG XL picture of 5000 x 6667 pixels in 3 channels; pictures of that kind are read up to "
       L"100 million samples (33 million pixels in three channels)"},
      {L"jxl-lossy-lies.jxl", jxl + L"..."},
      {L"jxl-lossy-at-limit.jxl", jxl + L"..."},
      {L"jxl-lossy-past-limit.jxl",
       L"\" is a lossy JPEG XL picture of 8000 x 6251 pixels in 3 channels; pictures of that kind are read up to "
       L"150 million samples (50 million pixels in three channels)"},
  };
  test::expect_each_refused(jxl_folder() + L"hostile/", cases, jxl_folder() + L"jxl-lossless.jxl", PictureFormat::Jxl);
}

// An animation of 65,535 frames gives its first frame, and only that frame is decoded (djxl decodes them all, for
// much longer than the decoder process may take).
TEST(JxlFiles, OnlyTheFirstOf65535FramesIsDecoded) {
  const std::wstring path = jxl_folder() + L"hostile/jxl-65535-frames.jxl";
  const NormalisedPicture opened = decode_normalised(path, PictureFormat::Jxl, {8, 8});
  const test::ExpectedPixels want = test::read_expected(test::built_folder("jxl_files") + "jxl-65535-frames.pixels");
  EXPECT_EQ(opened.size, (Size{8, 8}));
  EXPECT_TRUE(test::same_pixels(std::vector<Pixel>(opened.pixels.data(), opened.pixels.data() + 64), 8, 8, want));
}

}  // namespace
}  // namespace tessary::decode
