// The BMP suite (Pillow's Tests/images/bmp): every good file, every questionable one that Pillow or ImageMagick
// reads, each equal to theirs; the rest and every bad file refused with the reason that is true of it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "decode/kinds/bmp.h"
#include "decode/reader_fixtures.h"

namespace tessary::test {
namespace {

// Which reading a picture is held to.
enum class By {
  Pillow,       // Debian's Pillow
  ImageMagick,  // Pillow refuses it, or (run-length coding) Pillow 9.4 puts its pixels in the wrong places
  Suite,        // neither reads it: the suite's own rendering (bmp/html/<also>) or another file's (<also>)
};

struct ReadCase {
  const char* file;
  By by;
  const char* also = nullptr;
  int tolerance = 0;  // per channel: 0, or 1 where the suite's rendering rounds a narrow bit field
};

std::string reference_path(const ReadCase& c) {
  switch (c.by) {
    case By::Pillow: return pillow_reference(std::string("bmp/") + c.file);
    case By::ImageMagick: return imagemagick_reference(std::string("bmp/") + (c.also ? c.also : c.file));
    case By::Suite: return pillow_reference(std::string("bmp/") + c.also);
  }
  return "";
}

std::string within(const KeptPicture& got, const Reference& want, int tolerance) {
  if (tolerance == 0 || got.width != want.width || got.height != want.height) return first_difference(got, want);
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = (got.pixels[i] >> shift) & 0xFF, b = (want.pixels[i] >> shift) & 0xFF;
      if (std::abs(a - b) > tolerance) return first_difference(got, want);
    }
  }
  return "";
}

void expect_read(const ReadCase& c) {
  SCOPED_TRACE(c.file);
  const std::vector<std::uint8_t> bytes = read_all(pillow_picture(std::string("bmp/") + c.file));
  ASSERT_FALSE(bytes.empty()) << "missing: run scripts/test.sh, whose tessary_test_pictures fetches the pictures";
  const Reference want = read_ppm(reference_path(c));
  ASSERT_GT(want.width, 0) << "no reference " << reference_path(c);
  KeptPicture kept;
  EXPECT_EQ(narrow(refusal(decode::bmp_decode, bytes, kept)), "");
  EXPECT_EQ(kept.faults, "");
  EXPECT_TRUE(kept.complete());
  EXPECT_EQ(within(kept, want, c.tolerance), "");
}

TEST(BmpSuite, EveryGoodFileAsPillowReadsIt) {
  const ReadCase cases[] = {
      {"g/pal1.bmp", By::Pillow},          {"g/pal1bg.bmp", By::Pillow},        {"g/pal1wb.bmp", By::Pillow},
      {"g/pal4.bmp", By::Pillow},          {"g/pal8-0.bmp", By::Pillow},        {"g/pal8.bmp", By::Pillow},
      {"g/pal8nonsquare.bmp", By::Pillow}, {"g/pal8os2.bmp", By::Pillow},       {"g/pal8topdown.bmp", By::Pillow},
      {"g/pal8v4.bmp", By::Pillow},        {"g/pal8v5.bmp", By::Pillow},        {"g/pal8w124.bmp", By::Pillow},
      {"g/pal8w125.bmp", By::Pillow},      {"g/pal8w126.bmp", By::Pillow},      {"g/rgb16-565.bmp", By::Pillow},
      {"g/rgb16-565pal.bmp", By::Pillow},  {"g/rgb16.bmp", By::Pillow},         {"g/rgb24.bmp", By::Pillow},
      {"g/rgb24pal.bmp", By::Pillow},      {"g/rgb32.bmp", By::Pillow},
      // Pillow 9.4 refuses bit fields in this order, and misplaces run-length coded pixels.
      {"g/rgb32bf.bmp", By::ImageMagick},  {"g/pal4rle.bmp", By::ImageMagick},  {"g/pal8rle.bmp", By::ImageMagick},
  };
  for (const ReadCase& c : cases) expect_read(c);
}

TEST(BmpSuite, QuestionableFilesThatAreReadAsOthersReadThem) {
  const ReadCase cases[] = {
      {"q/pal1p1.bmp", By::Pillow},
      {"q/pal8offs.bmp", By::Pillow},  // pixel data after a gap
      {"q/pal8os2sp.bmp", By::Pillow},  // a core header with a short table
      {"q/pal8os2v2.bmp", By::Pillow},
      {"q/rgb24largepal.bmp", By::Pillow},
      {"q/rgb24lprof.bmp", By::Pillow},
      {"q/rgb24prof.bmp", By::Pillow},
      {"q/rgb32bf-xbgr.bmp", By::Pillow},
      {"q/rgb32fakealpha.bmp", By::Pillow},  // plain 32 bits: the fourth byte is not alpha
      {"q/pal8os2v2-16.bmp", By::ImageMagick},
      {"q/rgba32.bmp", By::ImageMagick},
      // Deltas and an early end: unwritten pixels take colour 0 (ImageMagick agrees; Pillow misplaces the rest).
      {"q/pal4rletrns.bmp", By::ImageMagick},
      {"q/pal8rletrns.bmp", By::ImageMagick},
      // Read by neither: held to the suite's rendering, or to the same picture in another layout.
      {"q/pal2.bmp", By::Suite, "html/pal2.png"},
      {"q/pal8oversizepal.bmp", By::Suite, "g/pal8.bmp"},
      {"q/rgba32abf.bmp", By::ImageMagick, "q/rgba32.bmp"},
      {"q/rgba16-4444.bmp", By::Suite, "html/rgba16-4444.png"},
      // Narrow and wide bit fields: the suite's rendering rounds where v * 255 / (2^n - 1) rounds down.
      {"q/rgb16-231.bmp", By::Suite, "html/rgb16-231.png", 1},
      {"q/rgb32-111110.bmp", By::Suite, "html/rgb24.png", 1},
  };
  for (const ReadCase& c : cases) expect_read(c);
}

struct RefusalCase {
  const char* file;
  const char* message;  // after 'The picture file "x.bmp" '
};

void expect_refused(const RefusalCase& c) {
  SCOPED_TRACE(c.file);
  const std::vector<std::uint8_t> bytes = read_all(pillow_picture(std::string("bmp/") + c.file));
  ASSERT_FALSE(bytes.empty()) << "missing: run scripts/test.sh, whose tessary_test_pictures fetches the pictures";
  KeptPicture kept;
  EXPECT_EQ(narrow(refusal(decode::bmp_decode, bytes, kept)), std::string("The picture file \"x.bmp\" ") + c.message);
  EXPECT_FALSE(kept.begun) << "refused only after the sink was told of the picture";
}

TEST(BmpSuite, QuestionableFilesOfKindsNotReadAreSaidToBeSo) {
  const RefusalCase cases[] = {
      {"q/rgb24jpeg.bmp", "is a Windows bitmap of a kind this program does not read: its pixels are a JPEG picture."},
      {"q/rgb24png.bmp", "is a Windows bitmap of a kind this program does not read: its pixels are a PNG picture."},
  };
  for (const RefusalCase& c : cases) expect_refused(c);
}

TEST(BmpSuite, BadFilesAreRefusedForWhatIsWrongWithThem) {
  const std::string damaged = "is damaged or not a Windows bitmap. ";
  const std::string cases[][2] = {
      {"b/badbitcount.bmp", damaged + "Its 30000 bits per pixel are not a bitmap's."},
      {"b/badbitssize.bmp", damaged + "It declares 2129587950 bytes of pixel data, more than the file holds."},
      {"b/baddens1.bmp", damaged + "Its resolution (30000000 x 3 pixels per metre) is not a picture's."},
      {"b/baddens2.bmp", damaged + "Its resolution (3 x 30000000 pixels per metre) is not a picture's."},
      {"b/badfilesize.bmp", damaged + "It declares a file size of 2111692253 bytes, but the file has 1086."},
      {"b/badheadersize.bmp", damaged + "Its header size (66 bytes) is not one of a bitmap's."},
      {"b/badpalettesize.bmp", damaged + "Its colour table of 305402420 colours runs past the end of the file."},
      {"b/badplanes.bmp", damaged + "It has 30000 colour planes; a bitmap has 1."},
      {"b/badrle.bmp", damaged + "Its compressed rows run past the picture's right edge."},
      {"b/badwidth.bmp", damaged + "Its width is negative (-127)."},
      {"b/reallybig.bmp", "is too large (3000000 x 2000000 pixels; at most 200 million)"},
      {"b/rletopdown.bmp", damaged + "It is compressed and top-down, which a bitmap cannot be."},
      {"b/shortfile.bmp", damaged + "It declares 1024 bytes of pixel data, more than the file holds."},
  };
  for (const auto& c : cases) expect_refused({c[0].c_str(), c[1].c_str()});
}

// The suite counts indices past the colour table as bad; Windows reads them as black, and so does the program.
TEST(BmpSuite, IndicesPastTheColourTableAreBlack) {
  const std::vector<std::uint8_t> bytes = read_all(pillow_picture("bmp/b/pal8badindex.bmp"));
  ASSERT_FALSE(bytes.empty());
  const Reference pal8 = read_ppm(pillow_reference("bmp/g/pal8.bmp"));
  ASSERT_GT(pal8.width, 0);
  KeptPicture kept;
  ASSERT_EQ(narrow(refusal(decode::bmp_decode, bytes, kept)), "");
  // Its table has 101 colours; the pixels with indices past it are black, the others as in g/pal8.bmp.
  int black = 0;
  for (size_t i = 0; i < pal8.pixels.size(); ++i) {
    if (kept.pixels[i] == 0 && pal8.pixels[i] != 0) {
      ++black;
    } else {
      ASSERT_EQ(kept.pixels[i], pal8.pixels[i]) << "pixel " << i;
    }
  }
  EXPECT_GT(black, 0);
}

}  // namespace
}  // namespace tessary::test
