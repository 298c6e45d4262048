// The batch tool's nine files against the window's: the same picture, badge choice and logo.bmp make the same
// bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "app/form_fixture.h"
#include "batch_fixtures.h"
#include "pipeline/bmp.h"

namespace tessary::test {
namespace {

struct MatchCase {
  const wchar_t* file;
  std::function<void(const std::wstring& path)> write;
};

const MatchCase kPictures[] = {
    // A real JPEG of another size: the window asks and stretches, the tool stretches without asking.
    {L"相片 88x49.jpg", write_placeholder_jpeg},
    // Already 320x480: used as it is.
    {L"pattern.bmp", [](const std::wstring& path) { pipeline::write_bmp_file(path, batch_pattern(320, 480, 7)); }},
};

class BatchMatchesWindow : public FormTest {};

TEST_F(BatchMatchesWindow, SameNineFilesWithAndWithoutBadges) {
  pipeline::write_bmp_file(folder_.path(L"logo.bmp"), test_logo());
  TempFolder pictures;  // not the program folder: there a picture's file would stand where its set goes
  for (const MatchCase& c : kPictures) {
    const std::wstring picture = pictures.path(c.file);
    c.write(picture);
    std::map<bool, std::string> tops;
    for (const bool badges : {true, false}) {
      const std::string name = to_utf8(c.file) + (badges ? " with badges" : " without badges");
      errors_.clear();
      run([&] { form_->OpenPicture(picture); });
      form_->CheckBox1->set_checked(badges);
      run([&] { form_->Button3Click(); });
      ASSERT_TRUE(errors_.empty()) << name << ": " << to_utf8(errors_.front());

      TempFolder out;
      batch::Options options;
      options.badges = badges;
      options.out_folder = out.folder();
      options.pictures = {picture};
      batch::Setup setup;
      setup.program_folder = folder_.folder();
      batch::load_built_in_badges(setup);
      ASSERT_EQ(batch::run_batch(options, setup, nullptr), batch::kAllMade) << name;

      for (const std::wstring& file : set_file_names()) {
        const std::string window_bytes = read_file(folder_.path(std::wstring(c.file) + L"\\" + file));
        const std::string batch_bytes = read_file(out.path(std::wstring(c.file) + L"\\" + file));
        ASSERT_EQ(window_bytes.size(), file == L"top.jpg" ? 512054u : 25654u) << name << " " << to_utf8(file);
        EXPECT_TRUE(window_bytes == batch_bytes) << name << " " << to_utf8(file);
      }
      tops[badges] = read_file(out.path(std::wstring(c.file) + L"\\top.jpg"));
    }
    EXPECT_NE(tops[true], tops[false]) << to_utf8(c.file) << ": the badge choice changed nothing";
  }
}

}  // namespace
}  // namespace tessary::test
