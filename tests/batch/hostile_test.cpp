// Pictures made to break decoders in a batch among good ones, and a decoder child made to crash or hang: each
// bad picture is reported with its own message, the good ones are made byte for byte as in a run without the
// bad ones, and the run's status is 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch_fixtures.h"
#include "pipeline/bmp.h"
#include "base/files.h"
#include "decode/hostile_files.h"
#include "win/kernel.h"

namespace tessary::test {
namespace {

// What one run inside the test process gave back. The status starts at -1 and is replaced by
// run_batch's return value; text holds the reported blocks joined in the order they came, so a
// test can look for any message with a single find.
struct BatchOutcome {
  int status = -1;
  std::wstring text;
};

// Sets only the output folder and the pictures and leaves the other options at their defaults, so
// two runs given the same setup differ in nothing but those two and their files can be compared
// byte for byte.
BatchOutcome run_batch_on(const std::vector<std::wstring>& pictures, const std::wstring& out_folder,
                 const batch::Setup& setup) {
  batch::Options options;
  options.out_folder = out_folder;
  options.pictures = pictures;
  BatchOutcome run;
  run.status = batch::run_batch(options, setup, [&](const std::wstring& block) { run.text += block; });
  return run;
}

// Walks the names of set_file_names and compares the two folders' files one by one. The check for
// emptiness comes first because two files that both read as empty would compare equal and pass.
void expect_same_set(const std::wstring& made, const std::wstring& alone) {
  for (const std::wstring& name : set_file_names()) {
    const std::string bytes = read_file(made + L"\\" + name);
    EXPECT_FALSE(bytes.empty()) << to_utf8(made + L"\\" + name);
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not two JPEG
    // files' worth of bytes.
    EXPECT_TRUE(bytes == read_file(alone + L"\\" + name)) << to_utf8(made + L"\\" + name);
  }
}

struct Hostile {
  const wchar_t* name;
  Bytes bytes;
  // Begins with the quote that closes the path in the message, so the match is tied to the end of
  // that path. Parts ending in a semicolon leave the rest of the sentence unchecked.
  const wchar_t* message_part;  // found in the picture's "failed: " line
};

// A hostile file the build made from a real one (tests/decode/make_format_files.py; make_jxl_files.py for the
// JPEG XL ones, in jxl_files).
Bytes made_hostile(const std::wstring& name, const wchar_t* folder = L"format_files") {
  // The build directory is put behind Z:, the drive that Wine by default maps to the root of the
  // Unix file system.
  const std::string bytes =
      read_file(L"Z:" + from_utf8(TESSARY_BINARY_DIR) + L"/" + folder + L"/hostile/" + name);
  EXPECT_FALSE(bytes.empty()) << to_utf8(name);
  return Bytes(bytes.begin(), bytes.end());
}

TEST(BatchHostile, EachBadPictureIsRefusedAndTheGoodOnesAroundItAreMadeAsAlone) {
  // A small icon picture used twice: in bigpng.ico it stands before an entry of 16000 x 16000,
  // whose size the refusal must name, and in many.ico it is the one picture given while the count
  // says 65535.
  const IconPicture tiny{false, 16, 16, 32, dib_icon_pixels(16, 16, 32)};
  // Several rows claim sizes chosen for their arithmetic. The TIFF is 320 x 480, but its tiles are
  // 1 << 30 each way, hence 1073741824 in the message. The icon of 65536 x 16384 has 2^30 pixels;
  // at 4 bytes each that is 2^32, which is 0 in 32 bits.
  const Hostile hostile[] = {
      {L"self.tif", tiff_file(grey_tiff_tags(), 16, 16), L"\" is damaged or not a TIFF picture. Its first directory "
                                                         L"points to itself."},
      {L"tiles.tif",
       tiff_file({{256, 4, 320}, {257, 4, 480}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1},
                  {322, 4, 1u << 30}, {323, 4, 1u << 30}, {324, 4, 8}, {325, 4, 8}}),
       L"\" is too large (1073741824 x 1073741824 pixels;"},
      {L"wrap.ico", icon_file({{false, 65536, 16384, 32, Bytes(64, 0)}}), L"\" is too large (65536 x 16384 pixels;"},
      {L"bigpng.ico", icon_file({tiny, {true, 16000, 16000, 32, {}}}), L"\" is too large (16000 x 16000 pixels;"},
      {L"many.ico", icon_file({tiny}, 65535), L"\" is damaged or not an icon. It lists 65535 pictures;"},
      {L"cut.webp", made_hostile(L"webp-cut.webp"), L"\" is damaged or not a WebP picture. The file ends too early."},
      {L"canvas.webp", made_hostile(L"webp-canvas-20000-square.webp"), L"\" is too large (20000 x 20000 pixels;"},
      {L"bomb.webp", made_hostile(L"webp-lossless-past-limit.webp"),
       L"\" is a lossless or transparent WebP picture of 10000 x 8001 pixels;"},
      {L"cut.gif", made_hostile(L"gif-cut.gif"), L"\" is damaged or not a GIF picture. The file ends too early."},
      {L"wide.gif", made_hostile(L"gif-frame-60000-by-4000.gif"), L"\" is too large (60000 x 4000 pixels;"},
      {L"cut.heic", made_hostile(L"heic-cut.heic"), L"\" is damaged or not a HEIC picture. The file ends too early."},
      {L"lies.heic", made_hostile(L"heic-grid-lies.heic"), L"\" is too large (20000 x 20000 pixels;"},
      {L"big.heic", made_hostile(L"heic-9000-by-8000.heic"), L"\" is a HEIC picture of 9000 x 8000 pixels coded in one piece;"},
      {L"tiles.heif", made_hostile(L"heic-10000-tiles.heic"),
       L"\" is damaged or not a HEIC picture. Its grid has 10000 tiles (at most 4096)."},
      {L"cut.jxl", made_hostile(L"jxl-cut.jxl", L"jxl_files"),
       L"\" is damaged or not a JPEG XL picture. The file ends too early."},
      {L"lies.jxl", made_hostile(L"jxl-30000-by-8192.jxl", L"jxl_files"), L"\" is too large (30000 x 8192 pixels;"},
      {L"big.jxl", made_hostile(L"jxl-lossless-8192-square.jxl", L"jxl_files"),
       L"\" is a lossless JPEG XL picture of 8192 x 8192 pixels in 3 channels;"},
  };
  TempFolder program, pictures, out, alone;
  // Shared by the mixed run and the run of the good pictures alone, so logo, badges and worker
  // count cannot cause a difference between their files.
  const batch::Setup setup = batch_setup(program);
  pipeline::write_bmp_file(pictures.path(L"first.bmp"), batch_pattern(320, 480, 1));
  pipeline::write_bmp_file(pictures.path(L"last.bmp"), batch_pattern(200, 300, 2));
  // The good pictures go first and last with the 17 bad ones between them, so last.bmp shows that
  // the run got past every refusal.
  std::vector<std::wstring> paths = {pictures.path(L"first.bmp")};
  for (const Hostile& h : hostile) {
    write_file(pictures.path(h.name), std::string(h.bytes.begin(), h.bytes.end()));
    paths.push_back(pictures.path(h.name));
  }
  paths.push_back(pictures.path(L"last.bmp"));

  const BatchOutcome run = run_batch_on(paths, out.folder(), setup);
  EXPECT_EQ(run.status, batch::kSomeFailed) << to_utf8(run.text);
  for (const Hostile& h : hostile) {
    // The name before "failed" and the full path after it must belong to the same picture, so a
    // message reported against the wrong file is not accepted.
    EXPECT_NE(run.text.find(std::wstring(h.name) + L" failed: The picture file \"" + pictures.path(h.name) +
                            h.message_part),
              std::wstring::npos)
        << to_utf8(h.name) << "\n" << to_utf8(run.text);
    EXPECT_FALSE(file_exists(out.path(h.name))) << to_utf8(h.name);
  }
  // With 17 rows this looks for "Made 2, failed 17, ". The count follows the table, so a new row
  // needs no change here.
  EXPECT_NE(run.text.find(L"Made 2, failed " + std::to_wstring(std::size(hostile)) + L", "), std::wstring::npos)
      << to_utf8(run.text);

  ASSERT_EQ(run_batch_on({pictures.path(L"first.bmp"), pictures.path(L"last.bmp")}, alone.folder(), setup).status,
            batch::kAllMade);
  expect_same_set(out.path(L"first.bmp"), alone.path(L"first.bmp"));
  expect_same_set(out.path(L"last.bmp"), alone.path(L"last.bmp"));
}

// The real tessary-batch.exe starts its decoder children from itself; made to crash or hang (the test switch,
// inherited through the environment), each picture fails with the decoder's stop and the status is 1.
TEST(BatchHostile, TheProgramReportsACrashingOrHangingDecoderAndGoesOn) {
  // Looked for one folder above program_folder(). The ASSERT that follows ends the test here if
  // the program has not been built.
  const std::wstring program = batch::full_path(tessary::program_folder() + L"..\\tessary-batch.exe");
  ASSERT_TRUE(file_exists(program)) << to_utf8(program);
  TempFolder pictures, out;
  pipeline::write_bmp_file(pictures.path(L"a.bmp"), batch_pattern(320, 480, 3));
  write_placeholder_jpeg(pictures.path(L"b.jpg"));
  pipeline::write_bmp_file(pictures.path(L"c.bmp"), batch_pattern(320, 480, 4));
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"crash", L"It ended abnormally (code 0xC0000005)."},
                                                             {L"hang", L"It took longer than 3 seconds."}};
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(to_utf8(fault));
    TempFolder streams;
    // The output handle must be inheritable, and CreateProcessW below must be told to pass handles
    // on; with either missing the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const std::wstring out_path = streams.path(L"out.txt");
    win::KernelHandle out_file(CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                           0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Without this flag Windows ignores the handles set on the next line. Output and errors share
    // one file, so the text holds both.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out_file.get();
    // Each case has its own output folder, so files made under "crash" cannot satisfy the checks
    // for "hang". The string is not const because CreateProcessW may write into the command line
    // it is given.
    std::wstring command = L"\"" + program + L"\" --no-badges --out \"" + out.path(fault) + L"\" \"" +
                           pictures.path(L"a.bmp") + L"\" \"" + pictures.path(L"b.jpg") + L"\" \"" +
                           pictures.path(L"c.bmp") + L"\"";
    // Only a.bmp's decoder breaks: the pictures after it are read by a new one.
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", (std::wstring(fault) + L":a.bmp").c_str());
    PROCESS_INFORMATION process{};
    // The null environment gives the child a copy of this process's variables as they are now, so
    // the fault must be set before this call.
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    // Cleared before the ASSERT, which would otherwise return with the fault still set for later
    // tests. The child keeps its own copy.
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
    ASSERT_TRUE(started) << GetLastError();
    const win::KernelHandle child(process.hProcess), child_thread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(child.get(), &status);
    // Closed before the file is read back, since an open that does not share writing is refused
    // while a write handle exists.
    out_file.reset();
    const std::wstring text = from_utf8(read_file(out_path));
    EXPECT_EQ(status, 1u) << to_utf8(text);
    EXPECT_NE(text.find(L"a.bmp failed: The picture decoder stopped on this file: \"" + pictures.path(L"a.bmp") +
                        L"\". " + reason),
              std::wstring::npos)
        << to_utf8(text);
    EXPECT_TRUE(file_exists(out.path(std::wstring(fault) + L"\\b.jpg\\bottom8.jpg"))) << to_utf8(text);
    EXPECT_TRUE(file_exists(out.path(std::wstring(fault) + L"\\c.bmp\\bottom8.jpg"))) << to_utf8(text);
  }
}

}  // namespace
}  // namespace tessary::test
