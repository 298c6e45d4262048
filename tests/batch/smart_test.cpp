// --fit smart and --region: the frame placed on the subject (or given by hand), its set exactly --fit crop's of
// that region cut out by hand, and the report line saying what decided the frame and where it is.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch_fixtures.h"
#include "base/files.h"
#include "decode/decode.h"
#include "pipeline/bmp.h"
#include "pixels/normalise.h"

namespace tessary::test {
namespace {

using batch::Options;

const std::wstring kFaces = [] {
  const std::string folder = std::string(TESSARY_DLIB_SOURCE) + "/examples/faces/";
  return std::wstring(folder.begin(), folder.end());
}();

// A landscape group photo of dlib's examples: three faces side by side in 500 x 375.
const std::wstring kGroup = L"2008_002506.jpg";

std::vector<std::wstring> run_lines(const Options& options, const batch::Setup& setup, int* status = nullptr) {
  std::vector<std::wstring> lines;
  const int made = batch::run_batch(options, setup, [&](const std::wstring& block) {
    size_t start = 0;
    for (size_t end = block.find(L'\n'); end != std::wstring::npos; end = block.find(L'\n', start = end + 1))
      lines.push_back(block.substr(start, end - start));
  });
  if (status) *status = made;
  return lines;
}

std::string joined(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const std::wstring& line : lines) all += line + L"\n";
  return to_utf8(all);
}

// The region a made line reports after the words that say what decided it.
std::optional<Rect> reported_region(const std::wstring& line, const std::wstring& decided_by) {
  const std::wregex pattern(L"\\(" + decided_by + L"(\\d+),(\\d+) (\\d+)x(\\d+)\\)$");
  std::wsmatch m;
  if (!std::regex_search(line, m, pattern)) return std::nullopt;
  const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
  return Rect{x, y, x + w, y + h};
}

Image cut(const Image& picture, Rect r) {
  Image out(r.width(), r.height());
  for (std::int32_t y = 0; y < r.height(); ++y)
    for (std::int32_t x = 0; x < r.width(); ++x) out.at(x, y) = picture.at(r.left + x, r.top + y);
  return out;
}

void expect_same_sets(const std::wstring& a, const std::wstring& b, const std::vector<std::wstring>& files) {
  for (const std::wstring& file : files) {
    EXPECT_EQ(read_file(a + L"\\" + file), read_file(b + L"\\" + file)) << to_utf8(file);
  }
}

std::vector<std::wstring> nine_file_names() {
  std::vector<std::wstring> names;
  for (int k = 1; k <= 9; ++k) names.push_back(std::to_wstring(k) + L".jpg");
  return names;
}

// On the group photo, the wall (badges on) and the nine-grid: the frame holds the three faces, and the set is
// byte for byte the one --fit crop makes of that region cut out by hand; --region of the reported region makes
// it again.
TEST(BatchSmart, TheSetIsFitCropOfItsFrameCutOutByHand) {
  struct Case {
    const char* name;
    pipeline::LayoutKind layout;
    std::vector<std::wstring> files;
    int whole;  // faces the frame holds: the wall's 250 x 375 frame is narrower than the three
  };
  const Case cases[] = {{"wall", pipeline::LayoutKind::Wall, set_file_names(), 2},
                        {"nine", pipeline::LayoutKind::Nine, nine_file_names(), 3}};
  const Image photo = decode::decode_picture_file(kFaces + kGroup, decode::PictureFormat::Jpeg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder program, pictures, smart, by_hand, given;
    const batch::Setup setup = batch_setup(program);
    const std::wstring path = pictures.path(L"group.jpg");
    write_file(path, read_file(kFaces + kGroup));
    Options options;
    options.layout = c.layout;
    options.fit = batch::Fit::Smart;
    options.out_folder = smart.folder();
    options.pictures = {path};
    const std::vector<std::wstring> lines = run_lines(options, setup);
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    const std::optional<Rect> region =
        reported_region(lines[0], std::to_wstring(c.whole) + L" faces, region ");
    ASSERT_TRUE(region) << joined(lines);
    // So many of the faces (the hand-drawn boxes of testing.xml) lie in the frame.
    int inside = 0;
    for (const Rect face : {Rect{329, 78, 438, 187}, Rect{224, 95, 315, 186}, Rect{125, 65, 215, 156}})
      inside += region->left <= face.left && face.right <= region->right;
    EXPECT_EQ(inside, c.whole);
    EXPECT_EQ(region->height(), 375);  // the largest frame the photo allows keeps them all
    if (c.layout == pipeline::LayoutKind::Nine) EXPECT_EQ(region->width(), 375);
    else EXPECT_EQ(region->width(), 250);

    const std::wstring cut_path = pictures.path(L"cut.bmp");
    pipeline::write_bmp_file(cut_path, cut(photo, *region));
    Options crop = options;
    crop.fit = batch::Fit::Crop;
    crop.out_folder = by_hand.folder();
    crop.pictures = {cut_path};
    ASSERT_EQ(run_lines(crop, setup).size(), 2u);
    expect_same_sets(smart.path(L"group.jpg"), by_hand.path(L"cut.bmp"), c.files);

    Options again = options;
    again.fit = batch::Fit::Squash;
    again.region = region;
    again.region_given = L"(as reported)";
    again.out_folder = given.folder();
    const std::vector<std::wstring> redone = run_lines(again, setup);
    ASSERT_EQ(redone.size(), 2u) << joined(redone);
    EXPECT_EQ(reported_region(redone[0], L"region given, "), region) << joined(redone);
    expect_same_sets(smart.path(L"group.jpg"), given.path(L"group.jpg"), c.files);
  }
}

// What decided the frame, in both languages: faces, the attention map's subject without faces, or nothing
// found (the centred frame).
TEST(BatchSmart, TheLineSaysWhatDecidedTheFrame) {
  TempFolder program, pictures, out;
  batch::Setup setup = batch_setup(program);
  write_file(pictures.path(L"group.jpg"), read_file(kFaces + kGroup));
  write_file(pictures.path(L"dogs.jpg"), read_file(kFaces + L"dogs.jpg"));
  Image flat(600, 300);
  for (std::int32_t y = 0; y < 300; ++y)
    for (std::int32_t x = 0; x < 600; ++x) flat.at(x, y) = rgb(90, 90, 90);
  pipeline::write_bmp_file(pictures.path(L"flat.bmp"), flat);
  Options options;
  options.fit = batch::Fit::Smart;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"group.jpg"), pictures.path(L"dogs.jpg"), pictures.path(L"flat.bmp")};
  const std::vector<std::wstring> english = run_lines(options, setup);
  ASSERT_EQ(english.size(), 4u) << joined(english);
  EXPECT_TRUE(reported_region(english[0], L"2 faces, region ")) << joined(english);
  EXPECT_TRUE(reported_region(english[1], L"no face, the subject, region ")) << joined(english);
  // Nothing scores in a flat picture: the centred largest 2:3 frame, columns 200..399.
  EXPECT_TRUE(english[2].ends_with(L"flat.bmp\\ (no subject found, centred region 200,0 200x300)")) << joined(english);

  setup.language = Language::Chinese;
  const std::vector<std::wstring> chinese = run_lines(options, setup);
  ASSERT_EQ(chinese.size(), 4u) << joined(chinese);
  const std::wregex faces(L"group\\.jpg\\\\（2 张人脸，区域 \\d+,0 250x375）$");
  EXPECT_TRUE(std::regex_search(chinese[0], faces)) << joined(chinese);
  EXPECT_NE(chinese[1].find(L"（无人脸，按主体，区域 "), std::wstring::npos) << joined(chinese);
  EXPECT_TRUE(chinese[2].ends_with(L"（未找到主体，居中区域 200,0 200x300）")) << joined(chinese);
}

// A region the picture does not hold fails that picture, in the user's own words of it; the others are made.
TEST(BatchSmart, ARegionOutsideThePictureIsRefusedByItsValue) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(pictures.path(L"small.bmp"), batch_pattern(200, 300, 3));
  pipeline::write_bmp_file(pictures.path(L"large.bmp"), batch_pattern(500, 300, 5));
  Options options;
  options.badges = false;
  options.region = Rect{100, 0, 300, 300};
  options.region_given = L"100,0,200,300";
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"small.bmp"), pictures.path(L"large.bmp")};
  int status = -1;
  const std::vector<std::wstring> lines = run_lines(options, setup, &status);
  EXPECT_EQ(status, batch::kSomeFailed);
  // The two lines, the summary, and the failed picture listed after it.
  ASSERT_EQ(lines.size(), 5u) << joined(lines);
  EXPECT_EQ(lines[0], L"[1/2] small.bmp failed: --region 100,0,200,300 is not inside the 200x300 picture");
  EXPECT_EQ(lines[3], L"Failed pictures (1):");
  EXPECT_TRUE(lines[4].ends_with(L"\\small.bmp")) << joined(lines);
  EXPECT_TRUE(lines[1].ends_with(L"large.bmp\\ (region given, 100,0 200x300)")) << joined(lines);
  // The set is that region's, pixel for pixel.
  const Image top = pipeline::read_bmp_file(out.path(L"large.bmp\\top.jpg"));
  const Image source = normalise_region(batch_pattern(500, 300, 5), {100, 0, 300, 300}, {320, 480});
  for (std::int32_t y = 80; y < 400; ++y)
    for (std::int32_t x = 0; x < 320; ++x) ASSERT_EQ(top.at(x, y), source.at(x, y - 80)) << x << "," << y;
}

}  // namespace
}  // namespace tessary::test
