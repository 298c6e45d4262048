// The real tessary-batch.exe (built beside the tests' folder), started as a user starts it: its command line,
// what it prints and its exit status.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "batch_fixtures.h"
#include "pipeline/bmp.h"
#include "base/files.h"
#include "base/language.h"
#include "decode/decode.h"
#include "pipeline/built_in.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/layout.h"
#include "pipeline/photo_wall.h"
#include "support/pinned_language.h"
#include "support/set_pieces.h"
#include "win/kernel.h"

namespace tessary::test {
namespace {

// Output to a file is written in the console's code page, under Wine with LANG=zh_CN.UTF-8 (as the tests run)
// code page 936, GBK, what a Chinese Windows' cmd and Notepad read.
constexpr unsigned kChineseCodePage = 936;

// Bytes of redirected output as text: every line end must be CRLF; the text has "\n" alone.
std::wstring text_of(const std::string& bytes, unsigned code_page = kChineseCodePage) {
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\r') {
      ADD_FAILURE() << "a line end without CR at byte " << at;
      break;
    }
  }
  std::wstring text;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  EXPECT_TRUE(length > 0 || size == 0) << "not text of code page " << code_page;
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  if (length > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
  std::wstring lines;
  for (const wchar_t c : text)
    if (c != L'\r') lines += c;
  return lines;
}

struct Finished {
  DWORD status = 0xFFFFFFFF;
  std::string out_bytes;  // the bytes written to standard output
  std::string err_bytes;
  std::wstring out;  // the same read as text (code page 936 unless asked otherwise), line ends as "\n"
  std::wstring err;
};

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// Runs the program with the arguments (already quoted where needed), standard output and error going to files,
// standard input read from a file holding `input`; the output is read in code_page.
Finished run_program(const std::wstring& arguments, const std::string& input = {},
                     unsigned code_page = kChineseCodePage) {
  const std::wstring program = batch::full_path(tessary::program_folder() + L"..\\tessary-batch.exe");
  EXPECT_TRUE(file_exists(program)) << "tessary-batch.exe is missing: " << to_utf8(program);
  TempFolder streams;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const std::wstring out_path = streams.path(L"out.txt"), err_path = streams.path(L"err.txt");
  const std::wstring in_path = streams.path(L"in.txt");
  write_file(in_path, input);
  win::KernelHandle in(
      CreateFileW(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr));
  win::KernelHandle out(
      CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  win::KernelHandle err(
      CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  std::wstring command = quoted(program) + L" " + arguments;
  PROCESS_INFORMATION process{};
  Finished finished;
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                     &startup, &process)) {
    const win::KernelHandle child(process.hProcess), child_thread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(child.get(), 120000), WAIT_OBJECT_0);
    GetExitCodeProcess(child.get(), &finished.status);
  } else {
    ADD_FAILURE() << "cannot start tessary-batch.exe: " << GetLastError();
  }
  in.reset();
  out.reset();
  err.reset();
  finished.out_bytes = read_file(out_path);
  finished.err_bytes = read_file(err_path);
  finished.out = text_of(finished.out_bytes, code_page);
  finished.err = text_of(finished.err_bytes, code_page);
  return finished;
}

struct UsageCase {
  const wchar_t* arguments;
  DWORD status;
  const wchar_t* out_starts;  // nullptr: nothing on standard output
  const wchar_t* err;         // nullptr: nothing on standard error
};

const UsageCase kUsage[] = {
    {L"", 2, nullptr, L"tessary-batch: no pictures given\nTry 'tessary-batch --help'.\n"},
    {L"--bogus a.jpg", 2, nullptr, L"tessary-batch: unknown option --bogus\nTry 'tessary-batch --help'.\n"},
    {L"a.jpg --out", 2, nullptr, L"tessary-batch: --out needs a folder\nTry 'tessary-batch --help'.\n"},
    {L"--help", 0, L"Usage: tessary-batch [--no-badges] [--fit squash|crop] [--format bmp|jpeg] [--out FOLDER] [--utf8] PICTURE...\n", nullptr},
    {L"--version", 0, L"tessary-batch 1.0 (Tessary 汐镶格)\n", nullptr},
};

TEST(BatchProgram, UsageErrorsHelpAndVersion) {
  for (const UsageCase& c : kUsage) {
    const Finished f = run_program(c.arguments);
    const std::string name = to_utf8(c.arguments);
    EXPECT_EQ(f.status, c.status) << name;
    if (c.out_starts) {
      EXPECT_TRUE(f.out.starts_with(c.out_starts)) << name << ": " << to_utf8(f.out);
    } else {
      EXPECT_EQ(f.out, L"") << name;
    }
    EXPECT_EQ(f.err, c.err ? c.err : L"") << name;
  }
}

// Unicode arguments in, lines out in the code page, one damaged picture among good ones: exit status 1.
TEST(BatchProgram, DamagedPictureAmongNonAsciiPaths) {
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"好.bmp"), batch_pattern(320, 480));
  write_damaged_jpeg(pictures.path(L"坏.jpg"));
  write_placeholder_jpeg(pictures.path(L"照片 1.jpg"));
  const std::wstring sets = out.path(L"成品");
  const Finished f = run_program(L"--no-badges --out " + quoted(sets) + L" " + quoted(pictures.path(L"好.bmp")) +
                                 L" " + quoted(pictures.path(L"坏.jpg")) + L" " +
                                 quoted(pictures.path(L"照片 1.jpg")));
  EXPECT_EQ(f.status, 1u) << to_utf8(f.out + f.err);
  EXPECT_EQ(f.err, L"");
  const std::wstring& text = f.out;
  EXPECT_TRUE(text.starts_with(L"[1/3] 好.bmp \u2192 " + sets + L"\\好.bmp\\\n[2/3] 坏.jpg failed: The picture file \"" +
                               pictures.path(L"坏.jpg") + L"\" is damaged or not a JPEG picture."))
      << to_utf8(f.out);
  EXPECT_NE(text.find(L"\n[3/3] 照片 1.jpg is 88x49, stretched to 320x480\n[3/3] 照片 1.jpg \u2192 " + sets +
                      L"\\照片 1.jpg\\\nMade 2, failed 1, "),
            std::wstring::npos)
      << to_utf8(f.out);
  for (const std::wstring& name : set_file_names()) {
    EXPECT_TRUE(file_exists(sets + L"\\好.bmp\\" + name)) << to_utf8(name);
    EXPECT_TRUE(file_exists(sets + L"\\照片 1.jpg\\" + name)) << to_utf8(name);
  }
  EXPECT_FALSE(file_exists(sets + L"\\坏.jpg"));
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
    EXPECT_EQ(f.err, L"tessary-batch：未知选项 --bogus\n用“tessary-batch --help”查看用法。\n");
    f = run_program(L"--out " + quoted(out.path(L"sets")) + L" " + quoted(missing));
  }
  EXPECT_EQ(f.status, 1u) << to_utf8(f.out + f.err);
  const std::wstring reason = system_message(ERROR_FILE_NOT_FOUND);
  const std::wstring& text = f.out;
  EXPECT_TRUE(text.starts_with(L"[1/1] 不在.jpg 失败：无法打开文件“" + missing + L"”。" + reason + L"\n完成 0 个，失败 1 个，用时 "))
      << to_utf8(f.out);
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
  EXPECT_EQ(f.status, 0u) << to_utf8(f.out + f.err);
  EXPECT_TRUE(file_exists(pictures.path(L"sets\\p.jpg\\bottom8.jpg"))) << to_utf8(f.out);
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
  EXPECT_EQ(f.status, 1u) << to_utf8(f.out + f.err);
  EXPECT_TRUE(f.out.starts_with(L"[1/2] a.bmp failed: " +
                                           file_replace_error(held_path, ERROR_SHARING_VIOLATION).message() + L"\n"))
      << to_utf8(f.out);
  EXPECT_NE(f.out.find(L"\nMade 1, failed 1, "), std::wstring::npos) << to_utf8(f.out);
  EXPECT_TRUE(same_files(folder_files(out.path(L"sets\\a.bmp")), before));
}

// A wildcard, a folder and a wildcard that matches nothing, as cmd hands them over: unexpanded.
TEST(BatchProgram, WildcardsAndFoldersAreExpanded) {
  TempFolder pictures, out;
  for (const wchar_t* name : {L"b.bmp", L"a.bmp", L"c.txt"})
    pipeline::write_bmp_file(pictures.path(name), batch_pattern(320, 480));
  CreateDirectoryW(pictures.path(L"相册").c_str(), nullptr);
  write_placeholder_jpeg(pictures.path(L"相册\\2.jpg"));
  write_placeholder_jpeg(pictures.path(L"相册\\1.JPG"));
  write_file(pictures.path(L"相册\\说明.txt"), "x");
  const std::wstring sets = out.path(L"sets");
  const std::wstring missing = pictures.path(L"*.png");
  const Finished f = run_program(L"--no-badges --format jpeg --out " + quoted(sets) + L" " +
                                 quoted(pictures.path(L"*.bmp")) + L" " + quoted(missing) + L" " +
                                 quoted(pictures.path(L"相册")));
  EXPECT_EQ(f.status, 1u) << to_utf8(f.out + f.err);
  const std::wstring expected =
      L"[1/5] a.bmp \u2192 " + sets + L"\\a.bmp\\ (JPEG files)\n"
      L"[2/5] b.bmp \u2192 " + sets + L"\\b.bmp\\ (JPEG files)\n"
      L"[3/5] " + missing + L" failed: No picture matches \"" + missing + L"\"\n"
      L"[4/5] 1.JPG is 88x49, stretched to 320x480\n"
      L"[4/5] 1.JPG \u2192 " + sets + L"\\1.JPG\\ (JPEG files)\n"
      L"[5/5] 2.jpg is 88x49, stretched to 320x480\n"
      L"[5/5] 2.jpg \u2192 " + sets + L"\\2.jpg\\ (JPEG files)\n"
      L"Made 4, failed 1, ";
  EXPECT_TRUE(f.out.starts_with(expected)) << to_utf8(f.out);
  for (const wchar_t* set : {L"a.bmp", L"b.bmp", L"1.JPG", L"2.jpg"})
    EXPECT_TRUE(file_exists(sets + L"\\" + set + L"\\bottom8.jpg")) << to_utf8(set);
  EXPECT_FALSE(file_exists(sets + L"\\c.txt"));
  EXPECT_FALSE(file_exists(sets + L"\\*.bmp"));
}

// A JPEG saved by a browser as .jfif (and the .jpe and .jif names), named outright or through a wildcard, makes
// the set the same bytes make under a .jpg name.
TEST(BatchProgram, JfifJpeAndJifNamesAreJpegPictures) {
  TempFolder pictures, out;
  for (const wchar_t* name : {L"photo.jpg", L"photo.jfif", L"b.JPE", L"c.jif"}) write_placeholder_jpeg(pictures.path(name));
  const std::wstring sets = out.path(L"sets");
  const Finished f = run_program(L"--out " + quoted(sets) + L" " + quoted(pictures.path(L"photo.jfif")) + L" " +
                                 quoted(pictures.path(L"photo.jpg")) + L" " + quoted(pictures.path(L"*.j?e")) + L" " +
                                 quoted(pictures.path(L"*.JIF")));
  EXPECT_EQ(f.status, 0u) << to_utf8(f.out + f.err);
  EXPECT_TRUE(f.out.find(L"Made 4, failed 0") != std::wstring::npos) << to_utf8(f.out);
  for (const wchar_t* piece : {L"top.jpg", L"bottom1.jpg", L"bottom8.jpg"}) {
    const std::string jpg = read_file(sets + L"\\photo.jpg\\" + piece);
    ASSERT_FALSE(jpg.empty());
    for (const wchar_t* set : {L"photo.jfif", L"b.JPE", L"c.jif"})
      EXPECT_EQ(read_file(sets + L"\\" + set + L"\\" + piece), jpg) << to_utf8(set) << " " << to_utf8(piece);
  }
}

// /?, -h and --help: the help in the user's language, every option in it with an example of its use.
TEST(BatchProgram, HelpInTheUsersLanguageShowsEveryOptionWithAnExample) {
  struct Case {
    const wchar_t* language;
    const wchar_t* argument;
    const wchar_t* starts;
    const wchar_t* examples;
  };
  const Case cases[] = {
      {L"en", L"/?", L"Usage: tessary-batch [--no-badges]", L"\nExamples:\n"},
      {L"en", L"-h", L"Usage: tessary-batch [--no-badges]", L"\nExamples:\n"},
      {L"zh", L"/?", L"用法：tessary-batch [--no-badges]", L"\n示例：\n"},
      {L"zh", L"--help", L"用法：tessary-batch [--no-badges]", L"\n示例：\n"},
  };
  const wchar_t* options[] = {L"--list", L"--no-badges", L"--fit", L"--format", L"--out", L"--utf8",
                              L"/?",     L"--version",   L"-- "};
  for (const Case& c : cases) {
    Finished f;
    {
      PinnedLanguage language(c.language);
      f = run_program(c.argument);
    }
    const std::string name = to_utf8(std::wstring(c.language) + L" " + c.argument);
    EXPECT_EQ(f.status, 0u) << name;
    EXPECT_EQ(f.err, L"") << name;
    EXPECT_TRUE(f.out.starts_with(c.starts)) << name << ": " << to_utf8(f.out);
    const size_t examples = f.out.find(c.examples);
    ASSERT_NE(examples, std::wstring::npos) << name;
    for (const wchar_t* option : options) {
      EXPECT_LT(f.out.find(option), examples) << name << ": " << to_utf8(option) << " is not explained";
      EXPECT_NE(f.out.find(option, examples), std::wstring::npos) << name << ": no example of " << to_utf8(option);
    }
    EXPECT_NE(f.out.find(L"\\u{XXXX}"), std::wstring::npos) << name;
  }
}

// Redirected output read back as a Chinese Windows reads it: code page 936 with CRLF. A name GBK cannot write
// is escaped, so two such names still differ; --utf8 writes UTF-8 instead, names as they are.
TEST(BatchProgram, RedirectedOutputInTheConsoleCodePageOrUtf8) {
  TempFolder pictures, out;
  for (const wchar_t* name : {L"照片.bmp", L"한.bmp", L"국.bmp"})
    pipeline::write_bmp_file(pictures.path(name), batch_pattern(320, 480));
  const std::wstring sets = out.path(L"成品");
  const std::wstring arguments = L"--no-badges --format jpeg --out " + quoted(sets) + L" " +
                                 quoted(pictures.path(L"照片.bmp")) + L" " + quoted(pictures.path(L"?.bmp"));
  const std::wstring expected_gbk =
      L"[1/3] 照片.bmp \u2192 " + sets + L"\\照片.bmp\\ (JPEG files)\n"
      L"[2/3] \\u{AD6D}.bmp \u2192 " + sets + L"\\\\u{AD6D}.bmp\\ (JPEG files)\n"
      L"[3/3] \\u{D55C}.bmp \u2192 " + sets + L"\\\\u{D55C}.bmp\\ (JPEG files)\n"
      L"Made 3, failed 0, ";
  Finished f = run_program(arguments);
  EXPECT_EQ(f.status, 0u) << to_utf8(f.out + f.err);
  EXPECT_TRUE(f.out.starts_with(expected_gbk)) << to_utf8(f.out);
  const std::string gbk_name = "[1/3] \xD5\xD5\xC6\xAC.bmp \xA1\xFA ";  // 照片.bmp → in GBK's own bytes
  EXPECT_TRUE(f.out_bytes.starts_with(gbk_name)) << f.out_bytes;

  f = run_program(L"--utf8 " + arguments, {}, CP_UTF8);
  EXPECT_EQ(f.status, 0u);
  EXPECT_TRUE(f.out.starts_with(L"[1/3] 照片.bmp \u2192 " + sets + L"\\照片.bmp\\ (JPEG files)\n"
                               L"[2/3] 국.bmp \u2192 " + sets + L"\\국.bmp\\ (JPEG files)\n"
                               L"[3/3] 한.bmp \u2192 " + sets + L"\\한.bmp\\ (JPEG files)\n"))
      << f.out_bytes;
}

// 3,000 pictures through a list file (UTF-8 with its mark, CRLF, blank lines): more than a command line takes.
// The list names ten tiny bitmaps 300 times each: each is made once, every later line of the same name is
// refused without touching the set, and the report keeps all 3,000 in order.
TEST(BatchProgram, AListOfThreeThousandPictures) {
  TempFolder pictures, out;
  for (int k = 0; k < 10; ++k)
    pipeline::write_bmp_file(pictures.path(std::to_wstring(k) + L".bmp"), batch_pattern(2, 3, k));
  std::string list = "\xEF\xBB\xBF";
  for (int i = 0; i < 3000; ++i) {
    if (i % 100 == 0) list += "\r\n";
    list += to_utf8(pictures.path(std::to_wstring(i % 10) + L".bmp")) + "\r\n";
  }
  write_file(pictures.path(L"清单.txt"), list);
  const std::wstring sets = out.path(L"sets");
  const Finished f = run_program(L"--no-badges --format jpeg --out " + quoted(sets) + L" --list " +
                                 quoted(pictures.path(L"清单.txt")));
  EXPECT_EQ(f.status, 1u) << to_utf8(f.err);
  EXPECT_EQ(f.err, L"");
  EXPECT_TRUE(f.out.starts_with(L"[1/3000] 0.bmp is 2x3, stretched to 320x480\n[1/3000] 0.bmp \u2192 " + sets +
                                L"\\0.bmp\\ (JPEG files)\n[2/3000] 1.bmp is 2x3"))
      << to_utf8(f.out.substr(0, 300));
  EXPECT_NE(f.out.find(L"\n[11/3000] 0.bmp failed: picture 1 of this run has the same name"), std::wstring::npos);
  EXPECT_NE(f.out.find(L"\n[3000/3000] 9.bmp failed: picture 10 of this run has the same name; its set in \"" +
                       sets + L"\\9.bmp\\\" is kept\nMade 10, failed 2990, "),
            std::wstring::npos)
      << to_utf8(f.out.substr(f.out.size() > 400 ? f.out.size() - 400 : 0));
  size_t lines = 0;
  for (const wchar_t c : f.out) lines += c == L'\n';
  EXPECT_EQ(lines, 3000u + 10u + 1u);  // a line per picture, a stretched line per made set, the summary
  for (int k = 0; k < 10; ++k)
    EXPECT_TRUE(file_exists(sets + L"\\" + std::to_wstring(k) + L".bmp\\bottom8.jpg")) << k;
}

// "-" reads the list from standard input; bytes that are not UTF-8 are the ANSI code page's (GBK here), as
// cmd's dir /b writes them into a pipe. A list naming nothing is no run at all.
TEST(BatchProgram, AListFromStandardInputInTheAnsiCodePage) {
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"照片.bmp"), batch_pattern(320, 480));
  const std::wstring path = pictures.path(L"照片.bmp");
  std::string gbk(static_cast<size_t>(WideCharToMultiByte(936, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(936, 0, path.c_str(), -1, gbk.data(), static_cast<int>(gbk.size()), nullptr, nullptr);
  gbk.pop_back();
  ASSERT_NE(from_utf8(gbk), path) << "the list must not read as UTF-8";
  const std::wstring sets = out.path(L"sets");
  Finished f = run_program(L"--no-badges --out " + quoted(sets) + L" --list -", gbk + "\r\n");
  EXPECT_EQ(f.status, 0u) << to_utf8(f.out + f.err);
  EXPECT_TRUE(f.out.starts_with(L"[1/1] 照片.bmp \u2192 " + sets + L"\\照片.bmp\\\nMade 1, failed 0, "))
      << to_utf8(f.out);

  f = run_program(L"--list -", "\r\n\r\n");
  EXPECT_EQ(f.status, 2u);
  EXPECT_EQ(f.err, L"tessary-batch: no pictures given\n");
}

// A list that cannot be read is one failed line of the run, naming its path and the system's reason: the other
// pictures are made, the summary is printed, and the status says something failed. A UTF-16 list without its
// mark names its pictures; a NUL in a line is that line's failure.
TEST(BatchProgram, ABadListIsOneFailedLineOfTheRun) {
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"好.bmp"), batch_pattern(320, 480));
  pipeline::write_bmp_file(pictures.path(L"b.bmp"), batch_pattern(320, 480, 1));
  const std::wstring missing = pictures.path(L"无.txt");
  std::string wide;
  for (const wchar_t c : pictures.path(L"b.bmp") + L"\r\n") {
    wide += static_cast<char>(c & 0xFF);
    wide += static_cast<char>(c >> 8);
  }
  write_file(pictures.path(L"utf16.txt"), wide);
  write_file(pictures.path(L"zero.txt"), std::string("x\0.bmp\r\n", 8));
  const std::wstring sets = out.path(L"sets");
  const Finished f = run_program(L"--no-badges --out " + quoted(sets) + L" --list " + quoted(missing) + L" --list " +
                                 quoted(pictures.path(L"utf16.txt")) + L" --list " +
                                 quoted(pictures.path(L"zero.txt")) + L" " + quoted(pictures.path(L"好.bmp")));
  EXPECT_EQ(f.status, 1u);
  EXPECT_EQ(f.err, L"");
  EXPECT_TRUE(f.out.starts_with(L"[1/4] 好.bmp \u2192 " + sets + L"\\好.bmp\\\n[2/4] " + missing + L" failed: " +
                                file_open_error(missing, ERROR_FILE_NOT_FOUND).message() +
                                L"\n[3/4] b.bmp \u2192 " + sets + L"\\b.bmp\\\n[4/4] " +
                                pictures.path(L"zero.txt") + L" failed: Line 1 of the list \"" + pictures.path(L"zero.txt") +
                                L"\" holds a NUL character, which no file name has\nMade 2, failed 2, "))
      << to_utf8(f.out);
  EXPECT_TRUE(file_exists(sets + L"\\b.bmp\\bottom8.jpg"));
}

// --scale and --layout end to end: the program's files are byte for byte the set the pipeline makes in this
// process from the same picture (decoded to the layout's source size, its largest centred square for the
// nine-grid), logo.bmp beside the program at the scale and the badges drawn for it; the line says the size.
TEST(BatchProgram, ScalesAndLayoutsMakeThePipelinesSet) {
  struct Case {
    const char* name;
    std::wstring options;
    pipeline::LayoutKind kind;
    int scale;
    decode::PictureRegion::Kind region;
    bool jpeg;
    std::wstring line_end;  // in English
  };
  using Region = decode::PictureRegion::Kind;
  const Case cases[] = {
      {"wall x2", L"--scale 2", pipeline::LayoutKind::Wall, 2, Region::Whole, false, L" (x2, 640x800)"},
      {"wall x3 as JPEG", L"--scale=3 --format jpeg --layout wall", pipeline::LayoutKind::Wall, 3, Region::Whole,
       true, L" (JPEG files, x3, 960x1200)"},
      {"nine-grid x1", L"--layout nine", pipeline::LayoutKind::Nine, 1, Region::LargestSquare, true,
       L" (nine-grid x1, 360x360 tiles)"},
      {"nine-grid x3, --format bmp does not apply", L"--layout=nine --scale 3 --format bmp",
       pipeline::LayoutKind::Nine, 3, Region::LargestSquare, true, L" (nine-grid x3, 1080x1080 tiles)"},
  };
  TempFolder pictures;
  const std::wstring picture = pictures.path(L"照片.bmp");
  pipeline::write_bmp_file(picture, batch_pattern(301, 207, 3));  // odd spare pixels around the square
  const std::wstring program_folder = batch::full_path(tessary::program_folder() + L"..\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder out;
    Finished f;
    {
      PinnedLanguage english(L"en");
      f = run_program(c.options + L" --out " + quoted(out.path(L"sets")) + L" " + quoted(picture));
    }
    ASSERT_EQ(f.status, 0u) << to_utf8(f.out + f.err);
    const std::wstring folder = out.path(L"sets\\照片.bmp");
    EXPECT_NE(f.out.find(L"[1/1] 照片.bmp \u2192 " + folder + L"\\" + c.line_end + L"\n"), std::wstring::npos)
        << to_utf8(f.out);

    const pipeline::Layout layout = *pipeline::layout_for(c.kind, c.scale);
    const decode::PictureRegion region{c.region};
    const decode::NormalisedPicture source =
        decode::decode_normalised(picture, decode::PictureFormat::Bitmap, layout.source, region);
    const tessary::Image certified = pipeline::load_built_in_picture(pipeline::certified_badge_id(c.scale));
    const tessary::Image brand = pipeline::load_built_in_picture(pipeline::brand_badge_id(c.scale));
    ASSERT_EQ(certified.size(), (tessary::Size{71 * c.scale, 23 * c.scale}));
    ASSERT_EQ(brand.size(), (tessary::Size{80 * c.scale, 20 * c.scale}));
    const pipeline::Badges badges{certified, brand};
    // What the window's steps make from the same source.
    const std::vector<tessary::Image> set = test::stepped_pieces(
        layout, source.pixels, pipeline::read_header_picture(program_folder, c.scale), &badges);
    for (int p = 0; p < layout.piece_count; ++p) {
      const std::wstring name = layout.pieces[static_cast<size_t>(p)].file_name;
      const tessary::Image& piece = set[static_cast<size_t>(p)];
      std::string expected;
      if (c.jpeg) {
        const std::vector<std::uint8_t> bytes = pipeline::encode_jpeg(piece);
        expected.assign(bytes.begin(), bytes.end());
      } else {
        const auto bytes = pipeline::encode_bmp_for_writing(piece);
        expected.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      }
      EXPECT_TRUE(read_file(folder + L"\\" + name) == expected) << to_utf8(name);
    }
  }
  // The size in the Chinese line.
  TempFolder out;
  Finished f;
  {
    PinnedLanguage chinese(L"zh");
    f = run_program(L"--scale 2 --out " + quoted(out.path(L"sets")) + L" " + quoted(picture));
  }
  EXPECT_NE(f.out.find(L"（高清 640x800）\n"), std::wstring::npos) << to_utf8(f.out);
}

}  // namespace
}  // namespace tessary::test
