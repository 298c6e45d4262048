// run_batch in this process, on a program folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch_fixtures.h"
#include "pipeline/bmp.h"
#include "base/files.h"

namespace tessary::test {
namespace {

using batch::Options;

struct Report {
  int status = -1;
  std::vector<std::wstring> blocks;  // one per report call
  std::vector<std::wstring> lines;   // every line up to the summary, without its line end
  std::vector<std::wstring> after;   // the lines after the summary: the list of the failed pictures
  std::vector<std::wstring> failures;  // what the failures' sink had, each with its line end
};

std::vector<std::wstring> lines_of(const std::wstring& block) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end = block.find(L'\n'); end != std::wstring::npos; end = block.find(L'\n', start = end + 1)) {
    lines.push_back(block.substr(start, end - start));
  }
  return lines;
}

Report run_with(const Options& options, batch::Setup setup) {
  Report result;
  setup.failures = [&](const std::wstring& line) { result.failures.push_back(line); };
  result.status = batch::run_batch(options, setup, [&](const std::wstring& block) {
    result.blocks.push_back(block);
    EXPECT_TRUE(block.ends_with(L"\n")) << to_utf8(block);
  });
  // The last block is the summary and what follows it.
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const std::vector<std::wstring> lines = lines_of(result.blocks[b]);
    const bool last = b + 1 == result.blocks.size();
    for (size_t i = 0; i < lines.size(); ++i) (last && i > 0 ? result.after : result.lines).push_back(lines[i]);
  }
  return result;
}

std::string joined(const std::vector<std::wstring>& lines) {
  std::wstring all;
  for (const std::wstring& line : lines) all += line + L"\n";
  return to_utf8(all);
}

// One worker a processor, fewer when memory (the machine's free memory at the whole cost, the tool's own
// allowance at its own cost) or the pictures would not take them, at least one; --jobs decides alone but for
// the pictures. The processors are shared out among the workers as their threads.
TEST(BatchRun, WorkersFollowTheProcessorsAndTheMemory) {
  constexpr std::uint64_t MB = 1ull << 20;
  const batch::WorkerCost wall{16 * MB, 2 * MB};       // about the wall's at x1
  const batch::WorkerCost large{60 * MB, 36 * MB};     // a large layout's
  struct Case {
    const char* name;
    batch::WorkerBudget budget;
    batch::WorkerPlan plan;
  };
  const Case cases[] = {
      {"4 processors", {4, 8000 * MB, wall, 40, 0}, {4, 1}},
      {"2 processors", {2, 8000 * MB, wall, 40, 0}, {2, 1}},
      {"15 processors", {15, 8000 * MB, wall, 40, 0}, {15, 1}},
      {"1 processor", {1, 8000 * MB, wall, 40, 0}, {1, 1}},
      {"no processor said", {0, 8000 * MB, wall, 40, 0}, {1, 1}},
      {"more processors than the most workers", {128, 80000 * MB, {16 * MB, MB}, 1000, 0}, {64, 2}},
      {"own allowance for 36 of 2 MB on 128", {128, 80000 * MB, wall, 1000, 0}, {36, 3}},
      {"fewer pictures than processors", {8, 8000 * MB, wall, 3, 0}, {3, 2}},
      {"one picture on 8", {8, 8000 * MB, wall, 1, 0}, {1, 8}},
      {"free memory for exactly 3", {8, 54 * MB, wall, 40, 0}, {3, 2}},
      {"free memory for one byte less than 3", {8, 54 * MB - 1, wall, 40, 0}, {2, 4}},
      {"free memory for none", {8, 10 * MB, wall, 40, 0}, {1, 8}},
      {"free memory not said", {8, 0, wall, 40, 0}, {8, 1}},
      {"own allowance for exactly 2", {8, 8000 * MB, {60 * MB, 36 * MB}, 40, 0}, {2, 4}},
      {"own allowance for one byte less", {8, 8000 * MB, {60 * MB, 36 * MB + 1}, 40, 0}, {1, 8}},
      {"own allowance for 2, on 3 processors", {3, 8000 * MB, large, 40, 0}, {2, 1}},
      {"--jobs 2 on 8", {8, 8000 * MB, wall, 40, 2}, {2, 4}},
      {"--jobs 6 on 4: more workers than processors", {4, 8000 * MB, wall, 40, 6}, {6, 1}},
      {"--jobs over the memory", {8, 10 * MB, wall, 40, 5}, {5, 1}},
      {"--jobs over the pictures", {8, 8000 * MB, wall, 2, 5}, {2, 4}},
      {"--jobs 64", {4, 8000 * MB, {16 * MB, MB}, 100, 64}, {64, 1}},
      {"--jobs over the own allowance", {4, 8000 * MB, wall, 100, 64}, {36, 1}},
      {"--jobs 3 of a large layout", {8, 8000 * MB, large, 40, 3}, {2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::plan_workers(c.budget), c.plan) << c.name;
}

// The memory each worker is counted at: the decoder process and the picture it answers with, and in the tool the
// answer, the composed picture and its sheets, or for a set made in bands what it holds of them; larger layouts
// cost more and keep the tool under its allowance.
TEST(BatchRun, WorkerCostFollowsTheLayout) {
  const batch::WorkerCost wall = batch::worker_cost(pipeline::kDesignedWall);
  const batch::WorkerCost nine3 = batch::worker_cost(*pipeline::layout_for(pipeline::LayoutKind::Nine, 3));
  EXPECT_EQ(wall.decoder, (14ull << 20) + 320 * 480 * 4);
  EXPECT_EQ(wall.own, (1ull << 20) + 2 * 320 * 480 * 4 + 320 * 560 * 4 + (320 * 400 + 320 * 160) * 4 + 320 * 560);
  // The nine-grid is made in bands: four bands of 60 rows read in place, the watermark's 120 rows copied, and the
  // coded files at a quarter of the square's pixel bytes.
  EXPECT_EQ(nine3.decoder, (14ull << 20) + 3240ull * 3240 * 4);
  EXPECT_EQ(nine3.own, (1ull << 20) + 4 * 60 * 3240ull * 4 + 120 * 3240ull * 4 + 3240ull * 3240 * 4 / 4);
  // On a machine of many processors, the workers keep the tool under 100 MB; four cores take four nine-grids.
  for (const batch::WorkerCost& cost : {wall, nine3}) {
    const batch::WorkerPlan many = batch::plan_workers({64, 64ull << 30, cost, 1000, 0});
    EXPECT_LT(batch::kOwnFootprint + many.workers * cost.own, 100ull << 20);
    EXPECT_EQ(many.workers, static_cast<int>(batch::kOwnAllowance / cost.own));
  }
  EXPECT_EQ(batch::plan_workers({64, 64ull << 30, nine3, 1000, 0}).workers, 4);
  EXPECT_EQ(batch::plan_workers({4, 64ull << 30, nine3, 1000, 0}).workers, 4);
}

// --fit crop on a 960x480 picture: the set is made from exactly its columns 320..639, and nothing is stretched.
TEST(BatchRun, FitCropUsesTheLargestCentredRegion) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  const tessary::Image wide = batch_pattern(960, 480, 4);
  pipeline::write_bmp_file(pictures.path(L"wide.bmp"), wide);
  Options options;
  options.badges = false;
  options.fit = batch::Fit::Crop;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"wide.bmp")};
  const Report r = run_with(options, setup);
  ASSERT_EQ(r.status, batch::kAllMade) << joined(r.lines);
  ASSERT_EQ(r.lines.size(), 2u) << joined(r.lines);  // made, summary: no "stretched" line
  const tessary::Image top = pipeline::read_bmp_file(out.path(L"wide.bmp\\top.jpg"));
  for (std::int32_t y = 80; y < 400; ++y)
    for (std::int32_t x = 0; x < 320; ++x) ASSERT_EQ(top.at(x, y), wide.at(320 + x, y - 80)) << x << "," << y;
  const tessary::Image tile = pipeline::read_bmp_file(out.path(L"wide.bmp\\bottom5.jpg"));
  for (std::int32_t y = 0; y < 80; ++y)
    for (std::int32_t x = 0; x < 80; ++x) ASSERT_EQ(tile.at(x, y), wide.at(320 + x, 400 + y)) << x << "," << y;
}

TEST(BatchRun, FormatJpegWritesJpegFilesAndSaysSo) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480, 2));
  Options options;
  options.format = pipeline::OutputFormat::Jpeg;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"a.bmp")};
  const Report r = run_with(options, setup);
  ASSERT_EQ(r.status, batch::kAllMade) << joined(r.lines);
  EXPECT_EQ(r.lines[0], L"[1/1] a.bmp \u2192 " + out.path(L"a.bmp") + L"\\ (JPEG files)");
  for (const std::wstring& name : set_file_names()) {
    EXPECT_EQ(read_file(out.path(L"a.bmp\\" + name)).substr(0, 3), "\xFF\xD8\xFF") << to_utf8(name);
  }
}

// A picture named as another kind (a PNG named .jpg) makes the same set as under its own name, beside it in one
// run: the decoder reads what the bytes are.
TEST(BatchRun, APictureNamedAsAnotherKindMakesTheSameSet) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  const std::wstring made = L"Z:" + from_utf8(TESSARY_BINARY_DIR) + L"/format_files/";
  Options options;
  options.out_folder = out.folder();
  const std::vector<std::pair<std::wstring, std::wstring>> pairs = {
      {L"png-rgba.png", L"png-rgba.jpg"}, {L"png-interlaced-rgba.png", L"png-interlaced-rgba.bmp"}};
  for (const auto& [own, other] : pairs) {
    const std::string bytes = read_file(made + own);
    ASSERT_FALSE(bytes.empty()) << to_utf8(own);
    write_file(pictures.path(own), bytes);
    write_file(pictures.path(other), bytes);
    options.pictures.push_back(pictures.path(own));
    options.pictures.push_back(pictures.path(other));
  }
  const Report r = run_with(options, setup);
  ASSERT_EQ(r.status, batch::kAllMade) << joined(r.lines);
  for (const auto& [own, other] : pairs) {
    for (const std::wstring& name : set_file_names()) {
      const std::string file = read_file(out.path(own + L"\\" + name));
      EXPECT_FALSE(file.empty()) << to_utf8(own + L"\\" + name);
      EXPECT_TRUE(file == read_file(out.path(other + L"\\" + name))) << to_utf8(other + L"\\" + name);
    }
  }
}

TEST(BatchRun, DamagedPictureInTheMiddleIsReportedAndTheOthersAreMade) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480));
  write_damaged_jpeg(pictures.path(L"broken.jpg"));
  write_placeholder_jpeg(pictures.path(L"c.jpg"));
  // A set saved earlier for the damaged picture's name stays as it is.
  CreateDirectoryW(out.path(L"broken.jpg").c_str(), nullptr);
  write_file(out.path(L"broken.jpg\\top.jpg"), "earlier");

  Options options;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"a.bmp"), pictures.path(L"broken.jpg"), pictures.path(L"c.jpg")};
  const Report r = run_with(options, setup);

  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 5u) << joined(r.lines);
  EXPECT_EQ(r.lines[0], L"[1/3] a.bmp \u2192 " + out.path(L"a.bmp") + L"\\");
  EXPECT_TRUE(r.lines[1].starts_with(L"[2/3] broken.jpg failed: The picture file \"" + pictures.path(L"broken.jpg") +
                                     L"\" is damaged or not a JPEG picture."))
      << to_utf8(r.lines[1]);
  EXPECT_EQ(r.lines[2], L"[3/3] c.jpg is 88x49, stretched to 320x480");
  EXPECT_EQ(r.lines[3], L"[3/3] c.jpg \u2192 " + out.path(L"c.jpg") + L"\\");
  EXPECT_TRUE(r.lines[4].starts_with(L"Made 2, failed 1, ")) << to_utf8(r.lines[4]);
  EXPECT_TRUE(r.lines[4].ends_with(L" s")) << to_utf8(r.lines[4]);

  for (const std::wstring& name : set_file_names()) {
    EXPECT_EQ(read_file(out.path(L"a.bmp\\" + name)).size(), name == L"top.jpg" ? 512054u : 25654u) << to_utf8(name);
    EXPECT_TRUE(file_exists(out.path(L"c.jpg\\" + name))) << to_utf8(name);
    if (name != L"top.jpg") {
      EXPECT_FALSE(file_exists(out.path(L"broken.jpg\\" + name))) << to_utf8(name);
    }
  }
  EXPECT_EQ(read_file(out.path(L"broken.jpg\\top.jpg")), "earlier");
}

// The top piece of a 320x480 picture without badges: the logo pattern above the picture's first 320 rows.
TEST(BatchRun, SetHoldsTheHeaderStripAndThePicture) {
  TempFolder program, out;
  const batch::Setup setup = batch_setup(program, 1);
  const tessary::Image picture = batch_pattern(320, 480, 3);
  pipeline::write_bmp_file(program.path(L"p.bmp"), picture);
  Options options;
  options.badges = false;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"p.bmp")};
  ASSERT_EQ(run_with(options, setup).status, batch::kAllMade);

  const tessary::Image top = pipeline::read_bmp_file(out.path(L"p.bmp\\top.jpg"));
  const tessary::Image logo = test_logo();
  ASSERT_EQ(top.size(), (tessary::Size{320, 400}));
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) {
      const tessary::Pixel expected = y < 80 ? logo.at(x % 32, y % 16) : picture.at(x, y - 80);
      ASSERT_EQ(top.at(x, y), expected) << x << "," << y;
    }
  // Tile 2 is the picture's rows 320 to 399, columns 80 to 159 (the watermark sits in tile 8).
  const tessary::Image tile2 = pipeline::read_bmp_file(out.path(L"p.bmp\\bottom2.jpg"));
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(tile2.at(x, y), picture.at(80 + x, 320 + y)) << x << "," << y;
}

TEST(BatchRun, LinesComeWholeInThePicturesOrderWhateverFinishesFirst) {
  TempFolder program, out;
  const batch::Setup setup = batch_setup(program, 2);
  // The first picture takes far longer than the others, so the second worker finishes several before it.
  pipeline::write_bmp_file(program.path(L"big.bmp"), batch_pattern(2400, 1800));
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"big.bmp")};
  for (int i = 2; i <= 6; ++i) {
    const std::wstring name = L"small" + std::to_wstring(i) + L".bmp";
    pipeline::write_bmp_file(program.path(name), batch_pattern(320, 480, static_cast<unsigned>(i)));
    options.pictures.push_back(program.path(name));
  }
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kAllMade);
  ASSERT_EQ(r.blocks.size(), 7u) << joined(r.lines);
  EXPECT_EQ(r.blocks[0], L"[1/6] big.bmp is 2400x1800, stretched to 320x480\n[1/6] big.bmp \u2192 " +
                             out.path(L"big.bmp") + L"\\\n");
  for (size_t i = 2; i <= 6; ++i) {
    const std::wstring name = L"small" + std::to_wstring(i) + L".bmp";
    EXPECT_EQ(r.blocks[i - 1], L"[" + std::to_wstring(i) + L"/6] " + name + L" \u2192 " + out.path(name) + L"\\\n");
  }
  EXPECT_TRUE(r.blocks[6].starts_with(L"Made 6, failed 0, ")) << to_utf8(r.blocks[6]);
}

TEST(BatchRun, NonAsciiPathsAndFolders) {
  TempFolder program, pictures, out;
  const batch::Setup setup = batch_setup(program);
  const std::wstring folder = pictures.path(L"假期 ü");
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring picture = folder + L"\\照片 №1.jpg";
  write_placeholder_jpeg(picture);
  Options options;
  options.out_folder = out.path(L"成品");  // missing: made by the run, given without a final backslash
  options.pictures = {picture};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kAllMade) << joined(r.lines);
  const std::wstring set = out.path(L"成品\\照片 №1.jpg");
  EXPECT_EQ(r.lines.at(1), L"[1/1] 照片 №1.jpg \u2192 " + set + L"\\");
  for (const std::wstring& name : set_file_names()) EXPECT_TRUE(file_exists(set + L"\\" + name)) << to_utf8(name);
}

TEST(BatchRun, SameNameTwiceKeepsTheFirstSet) {
  TempFolder program, first, second, out;
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(first.path(L"same.bmp"), batch_pattern(320, 480, 1));
  pipeline::write_bmp_file(second.path(L"SAME.bmp"), batch_pattern(320, 480, 2));
  Options options;
  options.badges = false;
  options.out_folder = out.folder();
  options.pictures = {first.path(L"same.bmp"), second.path(L"SAME.bmp")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 3u) << joined(r.lines);
  EXPECT_EQ(r.lines[1], L"[2/2] SAME.bmp failed: picture 1 of this run has the same name; its set in \"" +
                            out.path(L"SAME.bmp") + L"\\\" is kept");
  const tessary::Image top = pipeline::read_bmp_file(out.path(L"same.bmp\\top.jpg"));
  EXPECT_EQ(top.at(5, 80), batch_pattern(320, 480, 1).at(5, 0));
}

// A picture kept in the program folder stands where its set's folder would be: the set goes beside it, the line
// names that folder, and the picture is left as it was. A second run replaces that set and nothing else.
TEST(BatchRun, APictureInTheProgramFolderGetsItsSetBesideIt) {
  TempFolder program;
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(program.path(L"photo.bmp"), batch_pattern(320, 480, 3));
  const std::string picture = read_file(program.path(L"photo.bmp"));
  Options options;
  options.pictures = {program.path(L"photo.bmp")};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const Report r = run_with(options, setup);
    EXPECT_EQ(r.status, batch::kAllMade);
    ASSERT_EQ(r.lines.size(), 2u) << joined(r.lines);
    EXPECT_EQ(r.lines[0], L"[1/1] photo.bmp \u2192 " + program.path(L"photo.bmp 的拼图") + L"\\");
    EXPECT_EQ(folder_files(program.path(L"photo.bmp 的拼图")).size(), 9u);
    EXPECT_EQ(read_file(program.path(L"photo.bmp")), picture);
  }
}

TEST(BatchRun, MissingLogoEndsTheRunBeforeAnyPicture) {
  TempFolder program, out;
  batch::Setup setup = batch_setup(program);
  DeleteFileW(program.path(L"logo.bmp").c_str());
  write_placeholder_jpeg(program.path(L"p.jpg"));
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"p.jpg")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 2u) << joined(r.lines);
  EXPECT_TRUE(r.lines[0].starts_with(L"tessary-batch: Cannot open file \"" + program.path(L"logo.bmp") + L"\". "))
      << to_utf8(r.lines[0]);
  EXPECT_TRUE(r.lines[1].starts_with(L"Made 0, failed 1, ")) << to_utf8(r.lines[1]);
  EXPECT_FALSE(file_exists(out.path(L"p.jpg")));

  // The nine-grid has no header strip: it is made without logo.bmp.
  options.layout = pipeline::LayoutKind::Nine;
  const Report nine = run_with(options, setup);
  EXPECT_EQ(nine.status, batch::kAllMade) << joined(nine.lines);
  EXPECT_EQ(folder_files(out.path(L"p.jpg")).size(), 9u);
}

TEST(BatchRun, UnknownExtensionAndMissingFileAreReportedWithTheWindowsMessages) {
  TempFolder program, out;
  const batch::Setup setup = batch_setup(program);
  write_file(program.path(L"notes.txt"), "hello");
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"notes.txt"), program.path(L"missing.jpg")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 3u) << joined(r.lines);
  EXPECT_EQ(r.lines[0], L"[1/2] notes.txt failed: Unknown picture file extension (.txt)");
  EXPECT_TRUE(r.lines[1].starts_with(L"[2/2] missing.jpg failed: Cannot open file \"" +
                                     program.path(L"missing.jpg") + L"\". "))
      << to_utf8(r.lines[1]);
  EXPECT_TRUE(r.lines[2].starts_with(L"Made 0, failed 2, ")) << to_utf8(r.lines[2]);
}

// The report in Chinese is worded from the same messages: a missing file with the system's reason, the JPEG
// reader's reason as the decoder process gave it back with libjpeg's own words, a declared size over the limit,
// the made and the summary lines.
TEST(BatchRun, LinesReadInTheRunsLanguage) {
  TempFolder program, pictures, out;
  batch::Setup setup = batch_setup(program);
  setup.language = Language::Chinese;
  write_file(pictures.path(L"半张.jpg"), built_in_jpeg(IDR_PLACEHOLDER).substr(0, 200));
  pipeline::write_bmp_file(pictures.path(L"大.bmp"), batch_pattern(4, 2));
  std::string big = read_file(pictures.path(L"大.bmp"));
  big.replace(18, 8, std::string("\x20\x4E\0\0\x11\x27\0\0", 8));  // 20000 x 10001
  write_file(pictures.path(L"大.bmp"), big);
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480));
  Options options;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"不在.jpg"), pictures.path(L"半张.jpg"), pictures.path(L"大.bmp"),
                      pictures.path(L"a.bmp")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 5u) << joined(r.lines);
  EXPECT_EQ(r.lines[0], L"[1/4] 不在.jpg 失败：无法打开文件“" + pictures.path(L"不在.jpg") + L"”。" +
                            system_message(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(r.lines[1], L"[2/4] 半张.jpg 失败：图像文件“" + pictures.path(L"半张.jpg") +
                            L"”已损坏或不是JPEG 图像。文件过早结束。");
  EXPECT_EQ(r.lines[2], L"[3/4] 大.bmp 失败：图像文件“" + pictures.path(L"大.bmp") +
                            L"”太大（20000 x 10001 像素，最多 2 亿像素）");
  EXPECT_EQ(r.lines[3], L"[4/4] a.bmp \u2192 " + out.path(L"a.bmp") + L"\\");
  EXPECT_TRUE(r.lines[4].starts_with(L"完成 1 个，失败 3 个，用时 ")) << to_utf8(r.lines[4]);
  EXPECT_TRUE(r.lines[4].ends_with(L" 秒")) << to_utf8(r.lines[4]);
}

// Names Windows cannot use: the line names the picture as it was given and says what is wrong with the name (the
// full path would have dropped the dot or the space, or named the device).
TEST(BatchRun, NamesWindowsCannotUseAreReportedAsSuch) {
  TempFolder program, out;
  const batch::Setup setup = batch_setup(program);
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"CON.jpg"), program.path(L"photo.jpg."), program.path(L"photo.jpg ")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 4u) << joined(r.lines);
  EXPECT_EQ(r.lines[0], L"[1/3] CON.jpg failed: The name \"CON.jpg\" is taken by the Windows device CON; Windows "
                        L"cannot use it for a file or folder. Rename the file.");
  EXPECT_EQ(r.lines[1], L"[2/3] photo.jpg. failed: The name \"photo.jpg.\" ends in a dot or a space, which Windows "
                        L"drops from file and folder names. Rename the file.");
  EXPECT_EQ(r.lines[2], L"[3/3] photo.jpg  failed: The name \"photo.jpg \" ends in a dot or a space, which Windows "
                        L"drops from file and folder names. Rename the file.");
  EXPECT_TRUE(folder_files(out.folder()).empty());
}

struct Unexpected {
  const char* what;
  void (*fail)();
  const wchar_t* message;  // the failed line's text after "failed: "
};

// A worker meets what the pipeline never throws: that picture is reported, the others are made, the summary
// line ends the report and the status says not all were made. Each row with one worker and with two.
TEST(BatchRun, AnUnexpectedFailureInAWorkerIsThatPicturesAlone) {
  const Unexpected cases[] = {
      {"an exception of no standard type", [] { throw 42; }, L"an unexpected failure stopped this picture"},
      {"out of memory", [] { throw std::bad_alloc(); }, L"Not enough memory for this picture"},
      {"a standard exception", [] { throw std::runtime_error("vector too long"); }, L"vector too long"},
      {"an access violation",
       [] {
         volatile int* volatile nowhere = nullptr;
         *nowhere = 1;
       },
       L"the program stopped on this picture (exception 0xC0000005)"},
  };
  for (const Unexpected& c : cases) {
    for (int workers = 1; workers <= 2; ++workers) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      TempFolder program, out;
      batch::Setup setup = batch_setup(program, workers);
      setup.before_picture = [&c](size_t index) {
        if (index == 2) c.fail();
      };
      Options options;
      options.out_folder = out.folder();
      for (const wchar_t* name : {L"a.bmp", L"b.bmp", L"c.bmp"}) {
        pipeline::write_bmp_file(program.path(name), batch_pattern(320, 480));
        options.pictures.push_back(program.path(name));
      }
      const Report r = run_with(options, setup);
      EXPECT_EQ(r.status, batch::kSomeFailed);
      ASSERT_EQ(r.lines.size(), 4u) << joined(r.lines);
      EXPECT_EQ(r.lines[0], L"[1/3] a.bmp \u2192 " + out.path(L"a.bmp") + L"\\");
      EXPECT_EQ(r.lines[1], std::wstring(L"[2/3] b.bmp failed: ") + c.message) << to_utf8(r.lines[1]);
      EXPECT_FALSE(file_exists(out.path(L"b.bmp")));
      EXPECT_EQ(r.lines[2], L"[3/3] c.bmp \u2192 " + out.path(L"c.bmp") + L"\\");
      EXPECT_TRUE(r.lines[3].starts_with(L"Made 2, failed 1, ")) << to_utf8(r.lines[3]);
    }
  }
}

// The disk fills up while a picture's new set is written: its old set stays byte for byte, nothing is left
// beside it, and the line says the disk is full.
TEST(BatchRun, AFullDiskKeepsTheOldSet) {
  TempFolder program, out;
  const batch::Setup setup = batch_setup(program, 1);
  pipeline::write_bmp_file(program.path(L"p.bmp"), batch_pattern(320, 480, 1));
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"p.bmp")};
  ASSERT_EQ(run_with(options, setup).status, batch::kAllMade);
  const auto before = folder_files(out.path(L"p.bmp"));

  options.badges = false;  // a different set
  tessary::limit_disk_space_for_tests(600000);
  const Report r = run_with(options, setup);
  tessary::limit_disk_space_for_tests(std::nullopt);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.lines.size(), 2u) << joined(r.lines);
  // 600,000 bytes hold top.jpg (512,054) and three tiles (25,654 each) but not the fourth.
  EXPECT_EQ(r.lines[0], L"[1/1] p.bmp failed: " +
                            file_write_error(out.path(L"p.bmp\\bottom4.jpg"), ERROR_DISK_FULL).message());
  EXPECT_TRUE(same_files(folder_files(out.path(L"p.bmp")), before));
}

// The failure lines go to the failures' sink as well (tessary-batch writes them to standard error), in the
// report's order, and the failed pictures are listed after the summary by the path to try again with, or by the
// argument as written when it names no file.
TEST(BatchRun, FailuresGoToTheirSinkAndAreListedAfterTheSummary) {
  TempFolder program, pictures, out;
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480));
  write_damaged_jpeg(pictures.path(L"坏.jpg"));
  CreateDirectoryW(pictures.path(L"other").c_str(), nullptr);
  pipeline::write_bmp_file(pictures.path(L"other\\a.bmp"), batch_pattern(320, 480, 1));
  const std::wstring none = pictures.path(L"*.png");
  const std::wstring missing = pictures.path(L"不在.jpg");
  struct Case {
    const char* name;
    std::vector<std::wstring> pictures;
    Language language;
    std::vector<std::wstring> after;  // the lines after the summary
  };
  const Case cases[] = {
      {"all made", {pictures.path(L"a.bmp")}, Language::English, {}},
      {"three kinds of failure among made sets",
       {pictures.path(L"坏.jpg"), pictures.path(L"a.bmp"), none, missing, pictures.path(L"other\\a.bmp")},
       Language::English,
       {L"Failed pictures (4):", pictures.path(L"坏.jpg"), none, missing, pictures.path(L"other\\a.bmp")}},
      {"in Chinese", {missing, pictures.path(L"a.bmp")}, Language::Chinese, {L"失败的图像（1 个）：", missing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batch::Setup setup = batch_setup(program);
    setup.language = c.language;
    Options options;
    options.out_folder = out.folder();
    options.pictures = c.pictures;
    const Report r = run_with(options, setup);
    EXPECT_EQ(r.after, c.after) << joined(r.after);
    std::vector<std::wstring> failed_lines;
    for (const std::wstring& line : r.lines) {
      if (line.find(c.language == Language::Chinese ? L" 失败：" : L" failed: ") != std::wstring::npos)
        failed_lines.push_back(line + L"\n");
    }
    EXPECT_EQ(r.failures, failed_lines);
    EXPECT_EQ(r.failures.size(), c.after.empty() ? 0 : c.after.size() - 1);
  }
}

// The list after the summary names at most kMaxFailedListed pictures, then says how many more there are.
TEST(BatchRun, TheFailedListStopsAtItsLimit) {
  TempFolder program, empty, out;
  const batch::Setup setup = batch_setup(program);
  for (const size_t failing : {batch::kMaxFailedListed, batch::kMaxFailedListed + 2}) {
    SCOPED_TRACE(failing);
    Options options;
    options.out_folder = out.folder();
    for (size_t i = 0; i < failing; ++i) options.pictures.push_back(empty.path(std::to_wstring(i) + L"*.jpg"));
    const Report r = run_with(options, setup);
    EXPECT_EQ(r.failures.size(), failing);
    ASSERT_EQ(r.after.size(), 1 + batch::kMaxFailedListed + (failing > batch::kMaxFailedListed ? 1 : 0));
    EXPECT_EQ(r.after.front(), L"Failed pictures (" + std::to_wstring(failing) + L"):");
    EXPECT_EQ(r.after[batch::kMaxFailedListed], options.pictures[batch::kMaxFailedListed - 1]);
    if (failing > batch::kMaxFailedListed) {
      EXPECT_EQ(r.after.back(), L"... and 2 more, named in their lines above");
    }
  }
}

// An error before any picture is a failure line of its own, and every picture of the run is listed as failed.
TEST(BatchRun, AnErrorBeforeAnyPictureIsAFailureLineAndListsEveryPicture) {
  TempFolder program, out;
  batch::Setup setup = batch_setup(program);
  DeleteFileW(program.path(L"logo.bmp").c_str());
  Options options;
  options.out_folder = out.folder();
  options.pictures = {program.path(L"p.jpg"), program.path(L"*.gif")};
  const Report r = run_with(options, setup);
  EXPECT_EQ(r.status, batch::kSomeFailed);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_TRUE(r.failures[0].starts_with(L"tessary-batch: Cannot open file \"" + program.path(L"logo.bmp")))
      << to_utf8(r.failures[0]);
  EXPECT_EQ(r.after, (std::vector<std::wstring>{L"Failed pictures (2):", program.path(L"p.jpg"), program.path(L"*.gif")}));
}

// The summary counts the files the wildcards and folders left out for their kind, in both languages.
TEST(BatchRun, TheSummaryCountsTheFilesLeftOut) {
  TempFolder program, pictures, out;
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480));
  write_file(pictures.path(L"notes.txt"), "x");
  write_file(pictures.path(L"drawing.wmf"), "x");
  write_file(pictures.path(L"README"), "x");
  struct Case {
    std::vector<std::wstring> pictures;
    Language language;
    const wchar_t* summary_ends;  // nullptr: nothing left out, the summary ends with the time
  };
  const Case cases[] = {
      {{pictures.folder()}, Language::English, L" s; 3 files left out: not picture kinds"},
      {{pictures.path(L"*.txt"), pictures.path(L"a.bmp")}, Language::English, L" s; 1 file left out: not a picture kind"},
      {{pictures.path(L"*.*")}, Language::Chinese, L" 秒；略过 3 个文件：不是图像类型"},
      {{pictures.path(L"*.bmp"), pictures.path(L"notes.txt")}, Language::English, nullptr},  // named: tried
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary_ends ? to_utf8(c.summary_ends) : "nothing left out");
    batch::Setup setup = batch_setup(program);
    setup.language = c.language;
    Options options;
    options.out_folder = out.folder();
    options.pictures = c.pictures;
    const Report r = run_with(options, setup);
    ASSERT_FALSE(r.lines.empty());
    const std::wstring& summary = r.lines.back();
    if (!c.summary_ends) {
      EXPECT_TRUE(summary.starts_with(L"Made 1, failed 1, ")) << to_utf8(summary);
      EXPECT_TRUE(summary.ends_with(L" s")) << to_utf8(summary);
    } else {
      EXPECT_TRUE(summary.ends_with(c.summary_ends)) << to_utf8(summary);
    }
  }
}

// A stop asked for while the run goes: the sets begun are made and saved whole, no picture is begun after it (the
// one a worker had already handed to its decoder neither), and every picture not begun is reported as not made.
// The progress comes as it happens: begun, then made, failed or not made. So for the wall, whose sets are handed
// on as they are made, and for the nine-grid made in bands as its decoder answers (nothing handed on).
TEST(BatchRun, AStopMakesTheSetsBegunAndReportsTheRestAsNotMade) {
  TempFolder program, out;
  for (const pipeline::LayoutKind kind : {pipeline::LayoutKind::Wall, pipeline::LayoutKind::Nine}) {
    const pipeline::Layout layout = *pipeline::layout_for(kind, 1);
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(testing::Message() << to_utf8(layout.option_name) << ", workers " << workers);
      TempFolder run_out;
      batch::Setup setup = batch_setup(program, workers);
      std::atomic<bool> stop{false};
      std::vector<batch::PictureProgress> seen;
      std::vector<std::wstring> made_folders;
      setup.stop = &stop;
      // Stopped when the second set is made (whichever picture's it is): at most one picture a worker is in
      // progress then, so some are never begun.
      size_t made_so_far = 0;
      setup.progress = [&](const batch::PictureProgress& p) {
        seen.push_back(p);
        if (p.state == batch::PictureState::Made && ++made_so_far == 2) stop = true;
        if (kind == pipeline::LayoutKind::Nine && p.state == batch::PictureState::Made)
        made_folders.push_back(p.folder);
      };
      if (kind == pipeline::LayoutKind::Wall) {
        setup.made = [&](const std::wstring& folder, const pipeline::SetOnSheets& set) {
          EXPECT_EQ(set.layout.piece_count, 9);
          made_folders.push_back(folder);
        };
      }
      Options options;
      options.layout = kind;
      options.out_folder = run_out.folder();
      for (int i = 1; i <= 9; ++i) {
        const std::wstring name = L"p" + std::to_wstring(i) + L".bmp";
        pipeline::write_bmp_file(program.path(name), batch_pattern(320, 480, static_cast<unsigned>(i)));
        options.pictures.push_back(program.path(name));
      }
      const Report r = run_with(options, setup);
      EXPECT_EQ(r.status, batch::kSomeFailed);

      // Each picture: at most one Begun, then exactly one end; a picture begun is never "not made".
      std::vector<int> begun(10, 0), ends(10, 0);
      size_t made = 0, not_made = 0;
      for (const batch::PictureProgress& p : seen) {
        ASSERT_GE(p.index, 1u);
        ASSERT_LE(p.index, 9u);
        EXPECT_EQ(p.count, 9u);
        EXPECT_EQ(p.name, L"p" + std::to_wstring(p.index) + L".bmp");
        EXPECT_EQ(p.folder, run_out.path(p.name));
        if (p.state == batch::PictureState::Begun) {
          EXPECT_EQ(ends[p.index], 0) << p.index;
          ++begun[p.index];
          continue;
        }
        ++ends[p.index];
        if (p.state == batch::PictureState::Made) {
          ++made;
          EXPECT_EQ(begun[p.index], 1) << p.index;
          EXPECT_TRUE(p.reason.empty());
        } else {
          ASSERT_EQ(p.state, batch::PictureState::NotMade) << p.index;
          ++not_made;
          EXPECT_EQ(begun[p.index], 0) << p.index;
          EXPECT_EQ(p.reason, L"not made: the run was cancelled");
        }
      }
      for (int i = 1; i <= 9; ++i) EXPECT_EQ(ends[i], 1) << i;
      EXPECT_EQ(made + not_made, 9u);
      EXPECT_GE(made, 2u);
      EXPECT_LT(made, 9u);
      if (workers == 1) {
        EXPECT_EQ(made, 2u);  // picture 3, handed to the decoder already, is not begun
      }
      EXPECT_EQ(made_folders.size(), made);
      // Whole sets only: a picture's folder holds its nine files, or is not there.
      size_t folders = 0;
      for (int i = 1; i <= 9; ++i) {
        const std::wstring folder = run_out.path(L"p" + std::to_wstring(i) + L".bmp");
        if (!file_exists(folder)) continue;
        ++folders;
        for (const pipeline::LayoutPiece& piece : layout.piece_list())
          EXPECT_TRUE(file_exists(folder + L"\\" + piece.file_name)) << i;
      }
      EXPECT_EQ(folders, made);
      ASSERT_FALSE(r.lines.empty());
      EXPECT_TRUE(r.lines.back().starts_with(L"Made " + std::to_wstring(made) + L", failed " +
                                             std::to_wstring(not_made) + L", "))
          << to_utf8(r.lines.back());
      size_t not_made_lines = 0;
      for (const std::wstring& line : r.lines)
        not_made_lines += line.ends_with(L" failed: not made: the run was cancelled");
      EXPECT_EQ(not_made_lines, not_made);
    }
  }
}

// A picture that names no file ends without being begun; one that fails is begun, then failed with its reason.
TEST(BatchRun, ProgressOfFailuresCarriesTheirReasons) {
  TempFolder program, pictures, out;
  batch::Setup setup = batch_setup(program, 2);
  std::vector<batch::PictureProgress> ends;
  std::vector<size_t> begun;
  setup.progress = [&](const batch::PictureProgress& p) {
    if (p.state == batch::PictureState::Begun) {
      begun.push_back(p.index);
    } else {
      ends.push_back(p);
    }
  };
  write_damaged_jpeg(pictures.path(L"broken.jpg"));
  Options options;
  options.out_folder = out.folder();
  options.pictures = {pictures.path(L"broken.jpg"), pictures.path(L"none*.jpg")};
  EXPECT_EQ(run_with(options, setup).status, batch::kSomeFailed);
  ASSERT_EQ(ends.size(), 2u);
  std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  EXPECT_EQ(begun, std::vector<size_t>{1});
  EXPECT_EQ(ends[0].state, batch::PictureState::Failed);
  EXPECT_TRUE(ends[0].reason.starts_with(L"The picture file \"" + pictures.path(L"broken.jpg") + L"\" is damaged"))
      << to_utf8(ends[0].reason);
  EXPECT_EQ(ends[0].folder, out.path(L"broken.jpg"));
  EXPECT_EQ(ends[1].state, batch::PictureState::Failed);
  EXPECT_EQ(ends[1].reason, L"No picture matches \"" + pictures.path(L"none*.jpg") + L"\"");
  EXPECT_TRUE(ends[1].folder.empty());
}

}  // namespace
}  // namespace tessary::test
