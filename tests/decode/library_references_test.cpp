// The field's own test pictures read by png_decode and tiff_decode: Pillow's TIFF and PNG files and libtiff's,
// from Debian's source packages, against what Debian's Pillow reads from them laid over white (or, for those
// Pillow refuses, ImageMagick), made at build time by pillow_reference.py (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decode/library_reader_fixtures.h"
#include "decode/kinds/png.h"
#include "decode/kinds/tiff.h"
#include "decode/decode.h"
#include "pipeline/fixtures.h"
#include "base/error.h"

namespace tessary::decode {
namespace {

namespace fs = std::filesystem;
using test::BandRecorder;
using test::ExpectedPixels;

struct Collection {
  const char* name;     // its folder under library_reference/
  std::string root;     // where its pictures are
};

std::vector<Collection> collections() {
  return {{"pillow", std::string(TESSARY_BINARY_DIR) + "/test_pictures/pillow/Tests/images"},
          {"libtiff", std::string(TESSARY_TIFF_SOURCE_DIR) + "/test/images"}};
}

fs::path windows_path(const std::string& unix_path) { return fs::path(L"Z:" + from_utf8(unix_path)); }

// A binary P6 file as 0x00RRGGBB pixels.
ExpectedPixels read_ppm(const fs::path& path) {
  ExpectedPixels out;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int top = 0;
  in >> magic >> out.width >> out.height >> top;
  in.get();
  std::vector<unsigned char> bytes(static_cast<size_t>(out.width) * out.height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(magic, "P6");
  EXPECT_TRUE(in) << path.string();
  out.pixels.resize(bytes.size() / 3);
  for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  return out;
}

bool is_png(const std::string& name) { return fs::path(name).extension() == ".png"; }

void decode(const std::string& root, const std::string& name, BandRecorder& sink) {
  const std::vector<std::uint8_t> bytes = test::read_bytes((windows_path(root) / fs::path(name)).wstring());
  if (is_png(name))
    png_decode(bytes, from_utf8(name), sink);
  else
    tiff_decode(bytes, from_utf8(name), sink);
}

// The decoded picture turned upright, as Pillow gives the pictures libtiff reads for it.
std::vector<Pixel> upright(const BandRecorder& sink, std::int32_t& width, std::int32_t& height) {
  Image picture(sink.width, sink.height);
  for (std::int32_t y = 0; y < sink.height; ++y)
    std::copy_n(sink.pixels.data() + static_cast<size_t>(y) * sink.width, sink.width, picture.row(y));
  picture = apply_orientation(std::move(picture), sink.orientation);
  width = picture.width();
  height = picture.height();
  std::vector<Pixel> out;
  for (std::int32_t y = 0; y < height; ++y) out.insert(out.end(), picture.row(y), picture.row(y) + width);
  return out;
}

// Valid pictures of kinds the program does not read, which Pillow reads: refused as such, never as damaged.
const std::map<std::string, const char*>& kinds_not_read() {
  static const std::map<std::string, const char*> kinds = {
      {"10ct_32bit_128.tiff", "floating-point"},
      {"12bit.cropped.tif", "12-bit"},
      {"16bit.s.tif", "signed"},
      {"hopper_lzma.tif", "LZMA"},
      {"hopper_webp.tif", "WEBP"},
  };
  return kinds;
}

// Files whose chain of directories loops: refused by the structure check in front of libtiff, although Pillow
// reads their first picture.
const std::map<std::string, const char*>& refused_by_the_structure_check() {
  static const std::map<std::string, const char*> files = {
      {"multipage_multiple_frame_loop.tiff", "loops back"},
      {"multipage_single_frame_loop.tiff", "points to itself"},
      {"test_ifd_loop_to_first.tif", "loops back"},
      {"test_ifd_loop_to_self.tif", "points to itself"},
  };
  return files;
}

// Where the references are not the picture, checked by hand against the file's samples instead.
const std::map<std::string, const char*>& references_not_the_picture() {
  static const std::map<std::string, const char*> files = {
      // Grey and associated alpha in separate planes: ImageMagick ignores the alpha plane (0 in the top-left
      // corner, where the grey is 0 too: white over white).
      {"minisblack-2c-8b-alpha.tiff", "alpha plane"},
      // 16-bit grey marked linear (gAMA 1): ImageMagick turns it into sRGB, Pillow cuts the integers at 255; the
      // program applies no gamma: 64873 at (0, 1) is (64873 + 128) / 257 = 252.
      {"16_bit_binary_pgm.png", "gamma"},
  };
  return files;
}

// Where the pixels may differ from the reference by one: the reference rounds otherwise (Pillow takes the high
// byte of 16-bit samples, or turns premultiplied colour back to straight colour before it is laid over white).
int tolerance_for(const std::string& name) {
  // CIE L*a*b*: LittleCMS's sRGB (pillow_reference.py) is built from its own fixed-point primaries and D50; on
  // hopper.Lab.tif 128 of 16384 pixels lie one the other side of a rounding step.
  static const char* const kLab[] = {"hopper.Lab.tif", "lab.tif", "lab-green.tif", "lab-red.tif"};
  for (const char* lab : kLab)
    if (name == lab) return 1;
  // pil136.tiff has associated alpha too.
  static const char* const kRounding[] = {"16", "RGBa", "12bit", "12in16", "CMYK", "cmyk", "ycbcr", "jpg", "jpeg",
                                          "pil136"};
  for (const char* part : kRounding)
    if (name.find(part) != std::string::npos) return 1;
  return 0;
}

std::vector<std::string> references_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    fs::path relative = fs::relative(entry.path(), folder);
    if (entry.path().extension() != ".ppm" || *relative.begin() == "imagemagick") continue;
    names.push_back(relative.replace_extension().generic_string());
  }
  return names;
}

TEST(LibraryReferences, EveryPictureTheReferenceReadsGivesItsPixels) {
  std::vector<std::string> wrong;
  int checked = 0;
  for (const Collection& c : collections()) {
    const fs::path references = windows_path(TESSARY_BINARY_DIR) / "library_reference" / c.name;
    for (const std::string& name : references_in(references)) {
      ++checked;
      BandRecorder sink;
      try {
        decode(c.root, name, sink);
      } catch (const Error& e) {
        const std::string m = to_utf8(e.message());
        const auto kind = kinds_not_read().find(name);
        const auto loop = refused_by_the_structure_check().find(name);
        if (kind != kinds_not_read().end()) {
          if (m.find("of a kind this program does not read") == std::string::npos || m.find(kind->second) == std::string::npos)
            wrong.push_back(name + ": refused for the wrong reason: " + m);
        } else if (loop != refused_by_the_structure_check().end()) {
          if (m.find(loop->second) == std::string::npos) wrong.push_back(name + ": refused for the wrong reason: " + m);
        } else {
          wrong.push_back(name + ": refused: " + m);
        }
        continue;
      }
      if (kinds_not_read().contains(name) || refused_by_the_structure_check().contains(name)) {
        wrong.push_back(name + ": read, though it should be refused");
        continue;
      }
      if (references_not_the_picture().contains(name)) continue;
      // 16-bit grey and premultiplied 16-bit colour: ImageMagick's 16-bit samples laid over white and rounded to
      // 8 bits once, as the program does: exact.
      const fs::path scaled = windows_path(TESSARY_BINARY_DIR) / "library_reference" / "scaled" / (name + ".ppm");
      std::int32_t width = 0, height = 0;
      const std::vector<Pixel> pixels = upright(sink, width, height);
      const auto result = test::same_pixels(pixels, width, height,
                                            read_ppm(fs::exists(scaled) ? scaled : references / (name + ".ppm")),
                                            fs::exists(scaled) ? 0 : tolerance_for(name));
      if (!result) wrong.push_back(name + ": " + result.message());
    }
  }
  EXPECT_GT(checked, 0) << "no references: were the test pictures fetched (scripts/lib.sh tessary_test_pictures)?";
  for (const std::string& w : wrong) ADD_FAILURE() << w;
}

TEST(LibraryReferences, PicturesTheReferenceRefusesAreRefusedClearlyOrReadAsImageMagickReadsThem) {
  std::vector<std::string> wrong;
  for (const Collection& c : collections()) {
    const fs::path references = windows_path(TESSARY_BINARY_DIR) / "library_reference" / c.name;
    std::ifstream list(references / "refused.txt");
    for (std::string line; std::getline(list, line);) {
      const std::string name = line.substr(0, line.find('\t'));
      BandRecorder sink(true);
      try {
        decode(c.root, name, sink);
      } catch (const Error& e) {
        const std::wstring& m = e.message();
        if (!m.starts_with(L"The picture file \"" + from_utf8(name) + L"\" "))
          wrong.push_back(name + ": unclear refusal: " + to_utf8(m));
        else
          std::printf("  %s: %s\n", name.c_str(), to_utf8(m).c_str());
        continue;
      }
      const fs::path magick = references / "imagemagick" / (name + ".ppm");
      if (!fs::exists(magick)) {
        wrong.push_back(name + ": read, but neither Pillow nor ImageMagick reads it");
        continue;
      }
      if (references_not_the_picture().contains(name)) continue;
      std::int32_t width = 0, height = 0;
      const std::vector<Pixel> pixels = upright(sink, width, height);
      const auto result = test::same_pixels(pixels, width, height, read_ppm(magick), tolerance_for(name));
      if (!result) wrong.push_back(name + " (ImageMagick): " + result.message());
    }
  }
  for (const std::string& w : wrong) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace tessary::decode
