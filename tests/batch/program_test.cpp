// The real tessary-batch.exe (built beside the tests' folder), started as a user starts it: its command line,
// what it prints and its exit status.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "batch_fixtures.h"
#include "pipeline/bmp.h"
#include "pipeline/files.h"
#include "pipeline/language.h"
#include "support/pinned_language.h"
#include "win/kernel.h"

namespace tessary::test {
namespace {

struct Finished {
  DWORD status = 0xFFFFFFFF;
  std::string out;  // the bytes written to standard output
  std::string err;
};

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// Runs the program with the arguments (already quoted where needed), standard output and error going to files.
Finished run_program(const std::wstring& arguments) {
  const std::wstring program = batch::full_path(pipeline::program_folder() + L"..\\tessary-batch.exe");
  EXPECT_TRUE(exists(program)) << "tessary-batch.exe is missing: " << to_utf8(program);
  TempFolder streams;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const std::wstring out_path = streams.path(L"out.txt"), err_path = streams.path(L"err.txt");
  win::KernelHandle out(
      CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  win::KernelHandle err(
      CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  std::wstring command = quoted(program) + L" " + arguments;
  PROCESS_INFORMATION process{};
  Finished finished;
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                     &startup, &process)) {
    const win::KernelHandle child(process.hProcess), child_thread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(child.get(), &finished.status);
  } else {
    ADD_FAILURE() << "cannot start tessary-batch.exe: " << GetLastError();
  }
  out.reset();
  err.reset();
  finished.out = read_file(out_path);
  finished.err = read_file(err_path);
  return finished;
}

struct UsageCase {
  const wchar_t* arguments;
  DWORD status;
  const char* out_starts;  // nullptr: nothing on standard output
  const char* err;         // nullptr: nothing on standard error
};

const UsageCase kUsage[] = {
    {L"", 2, nullptr, "tessary-batch: no pictures given\nTry 'tessary-batch --help'.\n"},
    {L"--bogus a.jpg", 2, nullptr, "tessary-batch: unknown option --bogus\nTry 'tessary-batch --help'.\n"},
    {L"a.jpg --out", 2, nullptr, "tessary-batch: --out needs a folder\nTry 'tessary-batch --help'.\n"},
    {L"--help", 0, "Usage: tessary-batch [--no-badges] [--fit squash|crop] [--format bmp|jpeg] [--out FOLDER] PICTURE...\n", nullptr},
    {L"--version", 0, "tessary-batch 1.0 (Tessary 汐镶格)\n", nullptr},
};

TEST(BatchProgram, UsageErrorsHelpAndVersion) {
  for (const UsageCase& c : kUsage) {
    const Finished f = run_program(c.arguments);
    const std::string name = to_utf8(c.arguments);
    EXPECT_EQ(f.status, c.status) << name;
    if (c.out_starts) {
      EXPECT_TRUE(f.out.starts_with(c.out_starts)) << name << ": " << f.out;
    } else {
      EXPECT_EQ(f.out, "") << name;
    }
    EXPECT_EQ(f.err, c.err ? c.err : "") << name;
  }
}

// Unicode arguments in, UTF-8 lines out, one damaged picture among good ones: exit status 1.
TEST(BatchProgram, DamagedPictureAmongNonAsciiPaths) {
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"好.bmp"), batch_pattern(320, 480));
  write_damaged_jpeg(pictures.path(L"坏.jpg"));
  write_placeholder_jpeg(pictures.path(L"照片 1.jpg"));
  const std::wstring sets = out.path(L"成品");
  const Finished f = run_program(L"--no-badges --out " + quoted(sets) + L" " + quoted(pictures.path(L"好.bmp")) +
                                 L" " + quoted(pictures.path(L"坏.jpg")) + L" " +
                                 quoted(pictures.path(L"照片 1.jpg")));
  EXPECT_EQ(f.status, 1u) << f.out << f.err;
  EXPECT_EQ(f.err, "");
  const std::wstring text = from_utf8(f.out);
  EXPECT_TRUE(text.starts_with(L"[1/3] 好.bmp \u2192 " + sets + L"\\好.bmp\\\n[2/3] 坏.jpg failed: The picture file \"" +
                               pictures.path(L"坏.jpg") + L"\" is damaged or not a JPEG picture."))
      << f.out;
  EXPECT_NE(text.find(L"\n[3/3] 照片 1.jpg is 88x49, stretched to 320x480\n[3/3] 照片 1.jpg \u2192 " + sets +
                      L"\\照片 1.jpg\\\nMade 2, failed 1, "),
            std::wstring::npos)
      << f.out;
  for (const std::wstring& name : set_file_names()) {
    EXPECT_TRUE(exists(sets + L"\\好.bmp\\" + name)) << to_utf8(name);
    EXPECT_TRUE(exists(sets + L"\\照片 1.jpg\\" + name)) << to_utf8(name);
  }
  EXPECT_FALSE(exists(sets + L"\\坏.jpg"));
}

// Under the Chinese interface the tool's lines and messages are Chinese, one closing mark after the system's reason.
TEST(BatchProgram, LinesReadInChineseUnderTheChineseInterface) {
  TempFolder pictures, out;
  const std::wstring missing = pictures.path(L"不在.jpg");
  Finished f;
  {
    PinnedLanguage chinese(L"zh");
    f = run_program(L"--out " + quoted(out.path(L"sets")) + L" " + quoted(missing) + L" --bogus");
    EXPECT_EQ(f.status, 2u);
    EXPECT_EQ(from_utf8(f.err), L"tessary-batch：未知选项 --bogus\n用“tessary-batch --help”查看用法。\n");
    f = run_program(L"--out " + quoted(out.path(L"sets")) + L" " + quoted(missing));
  }
  EXPECT_EQ(f.status, 1u) << f.out << f.err;
  const std::wstring reason = system_message(ERROR_FILE_NOT_FOUND);
  const std::wstring text = from_utf8(f.out);
  EXPECT_TRUE(text.starts_with(L"[1/1] 不在.jpg 失败：无法打开文件“" + missing + L"”。" + reason + L"\n完成 0 个，失败 1 个，用时 "))
      << f.out;
}

TEST(BatchProgram, AllMadeExitsWithZeroAndRelativePathsWork) {
  TempFolder pictures;
  write_placeholder_jpeg(pictures.path(L"p.jpg"));
  // Relative to the current folder, written with forward slashes as a Unix shell user would.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(pictures.folder().c_str());
  const Finished f = run_program(L"--out sets ./p.jpg");
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(f.status, 0u) << f.out << f.err;
  EXPECT_TRUE(exists(pictures.path(L"sets\\p.jpg\\bottom8.jpg"))) << f.out;
}

// A set whose file another program holds open without sharing: that picture fails with the system's reason,
// its old set stays byte for byte with nothing left beside it, the next picture is made, exit status 1.
TEST(BatchProgram, ASetThatCannotBeReplacedIsKeptAndReported) {
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480, 1));
  pipeline::write_bmp_file(pictures.path(L"b.bmp"), batch_pattern(320, 480, 2));
  const std::wstring arguments = L"--out " + quoted(out.path(L"sets")) + L" " + quoted(pictures.path(L"a.bmp")) +
                                 L" " + quoted(pictures.path(L"b.bmp"));
  ASSERT_EQ(run_program(arguments).status, 0u);
  const auto before = folder_files(out.path(L"sets\\a.bmp"));
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480, 3));
  const std::wstring held_path = out.path(L"sets\\a.bmp\\bottom3.jpg");
  win::KernelHandle held( CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  const Finished f = run_program(L"--no-badges " + arguments);
  held.reset();
  EXPECT_EQ(f.status, 1u) << f.out << f.err;
  EXPECT_TRUE(from_utf8(f.out).starts_with(L"[1/2] a.bmp failed: " +
                                           file_replace_error(held_path, ERROR_SHARING_VIOLATION).message() + L"\n"))
      << f.out;
  EXPECT_NE(f.out.find("\nMade 1, failed 1, "), std::string::npos) << f.out;
  EXPECT_TRUE(same_files(folder_files(out.path(L"sets\\a.bmp")), before));
}

}  // namespace
}  // namespace tessary::test
