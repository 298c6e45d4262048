// The decoder service: outside pictures read in a long-lived decoder process, a broken one replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode/decoder_child.h"
#include "decode/decoder_service.h"
#include "pipeline/bmp.h"
#include "pipeline/jpeg_encode.h"
#include "base/error.h"
#include "pixels/normalise.h"
#include "pipeline/fixtures.h"
#include "support/decoder_fault.h"
#include "win/gdi.h"

namespace tessary::decode {
namespace {

using test::TempFolder;

using Fault = test::DecoderFault;

std::wstring error_of(DecoderService& service, const DecodeRequest& request) {
  try {
    service.decode(request);
  } catch (const Error& error) {
    return error.message();
  }
  return L"(no error)";
}

DecodeRequest average(PictureFormat format, const std::wstring& path, Size target) {
  DecodeRequest request;
  request.format = format;
  request.path = path;
  request.target = target;
  return request;
}

// An enhanced metafile drawn by GDI itself: the left half of its 40 x 20 bounds red, nothing on the right.
std::vector<std::uint8_t> half_red_metafile() {
  const HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  const win::GdiObject red(CreateSolidBrush(RGB(255, 0, 0)));
  const RECT left{0, 0, 20, 20};
  FillRect(recorder, &left, static_cast<HBRUSH>(red.get()));
  const win::GdiObject pen(CreatePen(PS_NULL, 0, 0));
  SelectObject(recorder, pen.get());
  SelectObject(recorder, GetStockObject(NULL_BRUSH));
  Rectangle(recorder, 0, 0, 41, 21);  // stretches the bounds over the whole 40 x 20, drawing nothing
  const win::EnhMetafile metafile(CloseEnhMetaFile(recorder));
  std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(metafile.get(), 0, nullptr));
  GetEnhMetaFileBits(metafile.get(), static_cast<UINT>(bytes.size()), bytes.data());
  return bytes;
}

// The decoder process knows itself by its command line, read without the shell's parser: the program's path
// (quoted or not), the switch and the base name, nothing else.
TEST(DecoderService, ADecoderProcessKnowsItsCommandLine) {
  const struct {
    const wchar_t* line;
    const wchar_t* base;  // nullptr: not a decoder process
  } cases[] = {
      {L"\"C:\\Program Files\\Tessary\\tessary-batch.exe\" --tessary-decoder-child Local\\tessary-decoder-12-3-456",
       L"Local\\tessary-decoder-12-3-456"},
      {L"C:\\t\\tessary-batch.exe --tessary-decoder-child b", L"b"},
      {L"\"C:\\a b\\x.exe\"\t--tessary-decoder-child\t\tb  ", L"b"},
      {L"\"C:\\a b\\x.exe\" --tessary-decoder-child", nullptr},
      {L"\"C:\\a b\\x.exe\" --tessary-decoder-child b c", nullptr},
      {L"\"C:\\a b\\x.exe\" --tessary-decoder-childx b", nullptr},
      {L"\"C:\\a b\\x.exe\" \"--tessary-decoder-child\" b", nullptr},
      {L"\"C:\\a b\\x.exe\" --tessary-decoder-child \"b\"", nullptr},
      {L"\"C:\\a --tessary-decoder-child b", nullptr},  // the program's quote never closed
      {L"C:\\a b\\x.exe --tessary-decoder-child b", nullptr},  // an unquoted path with a blank: three words
      {L"x.exe photo.jpg", nullptr},
      {L"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "command line: " << testing::PrintToString(std::wstring(c.line)));
    const std::optional<std::wstring> base = decoder_child_base(c.line);
    if (c.base == nullptr) {
      EXPECT_FALSE(base.has_value());
    } else {
      ASSERT_TRUE(base.has_value());
      EXPECT_EQ(*base, c.base);
    }
  }
}

TEST(DecoderService, OneProcessAnswersRequestAfterRequest) {
  TempFolder folder;
  const Image picture = test::pattern_image(40, 60, 3);
  test::write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
  DecoderService service;
  EXPECT_EQ(service.process_id(), 0u);
  const NormalisedPicture first = service.decode(average(PictureFormat::Bitmap, folder.path(L"a.bmp"), {20, 30}));
  EXPECT_EQ(first.size, (Size{40, 60}));
  EXPECT_TRUE(first.pixels == normalise(picture, 20, 30));
  const unsigned long process = service.process_id();
  EXPECT_NE(process, 0u);
  EXPECT_NE(process, GetCurrentProcessId());
  for (int i = 0; i < 3; ++i) {
    const NormalisedPicture again = service.decode(average(PictureFormat::Bitmap, folder.path(L"a.bmp"), {20, 30}));
    EXPECT_TRUE(again.pixels == first.pixels);
  }
  EXPECT_EQ(service.process_id(), process);
}

// A surface handed back takes the next answer of its size: that answer's pixels, every one (none of the surface's
// own left); it is taken once; one of another size is let go, and the answer is whole all the same.
TEST(DecoderService, ASurfaceHandedBackTakesTheNextAnswerWhole) {
  TempFolder folder;
  const Image picture = test::pattern_image(90, 70, 3);
  test::write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
  struct Case {
    const char* name;
    Size handed_back;  // none when empty
    Size target;
  };
  const Case cases[] = {{"same size", {45, 35}, {45, 35}},
                        {"none handed back after one was taken", {}, {45, 35}},
                        {"another size", {40, 35}, {45, 35}}};
  DecoderService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.handed_back.width > 0)
      service.reuse_for_next_answer(test::solid_image(c.handed_back.width, c.handed_back.height, rgb(9, 8, 7)));
    const NormalisedPicture answer = service.decode(average(PictureFormat::Bitmap, folder.path(L"a.bmp"), c.target));
    EXPECT_TRUE(answer.pixels == normalise(picture, c.target.width, c.target.height));
  }
}

// Requests of every size in a row, to one process: answers larger and smaller than the one before, pasted bytes
// too large to be kept between requests, then small ones again. Each answer is exactly its own picture's,
// nothing left over from the one before.
TEST(DecoderService, RequestsOfEverySizeInARowAreEachAnsweredWhole) {
  TempFolder folder;
  const Image small = test::pattern_image(40, 60, 7);
  const Image large = test::pattern_image(3800, 3500, 8);  // 53.2 MB as a 32-bit bitmap
  const std::vector<std::uint8_t> small_bmp = pipeline::encode_bmp(small);
  const std::vector<std::uint8_t> large_bmp = pipeline::encode_bmp(large);
  test::write_bytes(folder.path(L"small.bmp"), small_bmp);
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* given;  // null: the file
    const Image& picture;
    Size target;
  };
  const Case cases[] = {
      {"first, small", nullptr, small, {20, 30}},
      {"a larger target", nullptr, small, {600, 900}},
      {"a smaller one again", nullptr, small, {30, 20}},
      {"given bytes of 53.2 MB", &large_bmp, large, {20, 30}},
      {"the file after them", nullptr, small, {20, 30}},
      {"given bytes, small", &small_bmp, small, {40, 60}},
      {"a larger target after given bytes", nullptr, small, {640, 960}},
  };
  DecoderService service;
  unsigned long process = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeRequest request = average(PictureFormat::Bitmap, folder.path(L"small.bmp"), c.target);
    if (c.given) request.bytes = *c.given;
    const NormalisedPicture answer = service.decode(request);
    EXPECT_EQ(answer.size, c.picture.size());
    EXPECT_TRUE(answer.pixels == normalise(c.picture, c.target.width, c.target.height));
    if (process == 0) process = service.process_id();
    EXPECT_EQ(service.process_id(), process);
  }
}

// A request that crashes or hangs its process ends with an error naming the file; the process is gone, and the
// next request is answered by a new one. A refusal, though, leaves the process as it was.
TEST(DecoderService, ABrokenProcessIsReplacedForTheNextRequest) {
  TempFolder folder;
  const Image picture = test::pattern_image(40, 60, 4);
  const std::wstring path = folder.path(L"a.bmp");
  test::write_bytes(path, pipeline::encode_bmp(picture));
  test::write_bytes(folder.path(L"bad.bmp"), {'B', 'M', 1, 2, 3});
  DecoderService service;
  service.decode(average(PictureFormat::Bitmap, path, {20, 30}));
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"crash", L"It ended abnormally (code 0xC0000005)."},
                                                             {L"hang", L"It took longer than 3 seconds."}};
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(to_utf8(fault));
    const unsigned long before = service.process_id();
    {
      const Fault acting_out(fault);
      const ULONGLONG started = GetTickCount64();
      EXPECT_EQ(error_of(service, average(PictureFormat::Bitmap, path, {20, 30})),
                L"The picture decoder stopped on this file: \"" + path + L"\". " + reason);
      // A hang ends at the request's own limit, the one its message quotes, not at the longest limit of any.
      const ULONGLONG waited = GetTickCount64() - started;
      if (std::wstring_view(fault) == L"hang") {
        EXPECT_GE(waited, 3000u);
        EXPECT_LT(waited, 3000u + 10000u);
        EXPECT_LT(3000u + 10000u, kDecoderTimeLimitMs);
      }
    }
    EXPECT_EQ(service.process_id(), 0u);
    EXPECT_TRUE(service.decode(average(PictureFormat::Bitmap, path, {20, 30})).pixels == normalise(picture, 20, 30));
    EXPECT_NE(service.process_id(), before);
    EXPECT_NE(service.process_id(), 0u);
  }
  const unsigned long kept = service.process_id();
  EXPECT_NE(error_of(service, average(PictureFormat::Bitmap, folder.path(L"bad.bmp"), {20, 30})), L"(no error)");
  EXPECT_EQ(service.process_id(), kept);
}

// A refusal comes back as the message the reader raised, to be worded in the user's language. One that is not
// exactly a message of the table, or claims more room than the exchange has, is no answer: the process may be
// in the file's hands, so it is let go as after a crash, and the next request has a new one.
TEST(DecoderService, ARefusalComesBackWholeOrIsNoAnswer) {
  TempFolder folder;
  const Image picture = test::pattern_image(40, 60, 7);
  const std::vector<std::uint8_t> jpeg = test::encode_with_wic(picture, GUID_ContainerFormatJpeg);
  const std::wstring cut = folder.path(L"cut.jpg");
  test::write_bytes(cut, std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  test::write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
  DecoderService service;
  try {
    service.decode(average(PictureFormat::Jpeg, cut, {20, 30}));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.structured().text(Language::Chinese),
              L"图像文件“" + cut + L"”已损坏或不是JPEG 图像。文件过早结束。");
    EXPECT_EQ(e.message(), L"The picture file \"" + cut +
                               L"\" is damaged or not a JPEG picture. The file ends too early.");
  }
  const unsigned long kept = service.process_id();
  EXPECT_NE(kept, 0u);

  for (const wchar_t* fault : {L"cut-refusal", L"overlong-refusal"}) {
    SCOPED_TRACE(to_utf8(fault));
    const unsigned long before = service.process_id();
    {
      const Fault answering_wrong(fault);
      EXPECT_EQ(error_of(service, average(PictureFormat::Jpeg, cut, {20, 30})),
                L"The picture decoder stopped on this file: \"" + cut + L"\". It gave no answer.");
    }
    EXPECT_EQ(service.process_id(), 0u);
    EXPECT_TRUE(service.decode(average(PictureFormat::Bitmap, folder.path(L"a.bmp"), {20, 30})).pixels ==
                normalise(picture, 20, 30));
    EXPECT_NE(service.process_id(), before);
  }
}

// Every size the process answers is checked as its refusals are: pixels of another size than the request's, or a
// picture's own size no picture has, are no answer (the caller would copy or show what is not there), and the
// process is let go as after a crash. For a raster picture and for a metafile drawn over the box's size alike.
TEST(DecoderService, AnAnswerOfAnotherSizeIsNoAnswer) {
  TempFolder folder;
  const Image picture = test::pattern_image(40, 60, 8);
  const std::wstring bmp = folder.path(L"a.bmp"), emf = folder.path(L"half.emf");
  test::write_bytes(bmp, pipeline::encode_bmp(picture));
  test::write_bytes(emf, half_red_metafile());
  DecodeRequest averaged = average(PictureFormat::Bitmap, bmp, {20, 30});
  averaged.want = DecodeRequest::Want::AverageOrDraw;
  averaged.shown = {50, 10};
  DecodeRequest drawn = average(PictureFormat::Metafile, emf, {20, 30});
  drawn.want = DecodeRequest::Want::AverageOrDraw;
  drawn.shown = {50, 10};
  struct Case {
    const wchar_t* fault;
    const DecodeRequest* request;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {L"other-size", &averaged, L"It answered 19 x 30 pixels where 20 x 30 were asked."},
      {L"other-size", &drawn, L"It answered 49 x 10 pixels where 50 x 10 were asked."},
      {L"no-such-size", &averaged, L"It answered a picture of 20000 x 20000 pixels, a size no picture it reads has."},
  };
  DecoderService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.fault) + " " + to_utf8(c.request->path));
    const unsigned long before = service.process_id();
    {
      const Fault answering_wrong(c.fault);
      EXPECT_EQ(error_of(service, *c.request),
                L"The picture decoder stopped on this file: \"" + c.request->path + L"\". " + c.reason);
    }
    EXPECT_EQ(service.process_id(), 0u);
    EXPECT_TRUE(service.decode(averaged).pixels == normalise(picture, 20, 30));
    EXPECT_NE(service.process_id(), before);
  }
  // A drawn metafile's bounds are any size: its own, however large, is an answer.
  EXPECT_EQ(service.decode(drawn).size, (Size{41, 21}));
}

// One request opens a picture whatever its kind: a raster picture is averaged to the target, a metafile (by its
// bytes, whatever its name says, or by its name when its bytes show no kind) drawn over the size it is shown at,
// and the answer says which.
TEST(DecoderService, OneRequestAveragesAPictureOrDrawsAMetafile) {
  TempFolder folder;
  const Image picture = test::pattern_image(40, 60, 9);
  test::write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
  test::write_bytes(folder.path(L"half.emf"), half_red_metafile());
  test::write_bytes(folder.path(L"metafile.jpg"), half_red_metafile());
  test::write_bytes(folder.path(L"bmp.emf"), pipeline::encode_bmp(picture));
  test::write_bytes(folder.path(L"nothing.emf"), {1, 2, 3, 4});
  DecoderService service;
  const auto open = [&](PictureFormat format, const wchar_t* name) {
    DecodeRequest request = average(format, folder.path(name), {20, 30});
    request.want = DecodeRequest::Want::AverageOrDraw;
    request.shown = {40, 10};
    return request;
  };
  for (const auto& [format, name] : {std::pair{PictureFormat::Bitmap, L"a.bmp"}, {PictureFormat::Metafile, L"bmp.emf"}}) {
    SCOPED_TRACE(to_utf8(name));
    const NormalisedPicture averaged = service.decode(open(format, name));
    EXPECT_FALSE(averaged.drawn);
    EXPECT_EQ(averaged.size, (Size{40, 60}));
    EXPECT_TRUE(averaged.pixels == normalise(picture, 20, 30));
  }
  for (const auto& [format, name] : {std::pair{PictureFormat::Metafile, L"half.emf"}, {PictureFormat::Jpeg, L"metafile.jpg"}}) {
    SCOPED_TRACE(to_utf8(name));
    const NormalisedPicture drawn = service.decode(open(format, name));
    EXPECT_TRUE(drawn.drawn);
    EXPECT_EQ(drawn.size, (Size{41, 21}));
    ASSERT_EQ(drawn.pixels.size(), (Size{40, 10}));
    EXPECT_EQ(drawn.pixels.at(2, 5), rgb(255, 0, 0));
    EXPECT_EQ(drawn.pixels.at(38, 5), kWhite);
  }
  EXPECT_EQ(error_of(service, open(PictureFormat::Metafile, L"nothing.emf")),
            L"The metafile \"" + folder.path(L"nothing.emf") + L"\" is damaged or not a metafile");
  // Asked only to average, a metafile is refused as one.
  EXPECT_EQ(error_of(service, average(PictureFormat::Metafile, folder.path(L"half.emf"), {20, 30})),
            Error(Msg::MetafileNotConvertible).message());
}

// Every kind of outside picture is read in the decoder process, none in the caller's: with the decoder made to
// crash, each of them is that error.
TEST(DecoderService, EveryOutsidePictureIsReadInTheDecoderProcess) {
  TempFolder folder;
  const Image picture = test::pattern_image(16, 24, 5);
  const std::vector<std::uint8_t> bmp = pipeline::encode_bmp(picture);
  test::write_bytes(folder.path(L"a.bmp"), bmp);
  test::write_bytes(folder.path(L"a.jpg"), test::encode_with_wic(picture, GUID_ContainerFormatJpeg));
  test::write_bytes(folder.path(L"a.tif"), test::encode_with_wic(picture, GUID_ContainerFormatTiff));
  test::write_bytes(folder.path(L"a.emf"), half_red_metafile());
  const std::vector<std::uint8_t> png = test::encode_with_wic(picture, GUID_ContainerFormatPng);
  const std::span<const std::uint8_t> dib(bmp.data() + 14, bmp.size() - 14);
  struct Case {
    const char* name;
    DecodeRequest request;
  };
  std::vector<Case> cases = {
      {"jpeg", average(PictureFormat::Jpeg, folder.path(L"a.jpg"), {8, 12})},
      {"bitmap", average(PictureFormat::Bitmap, folder.path(L"a.bmp"), {8, 12})},
      {"tiff", average(PictureFormat::Tiff, folder.path(L"a.tif"), {8, 12})},
      {"pasted png", average(PictureFormat::Png, L"pasted", {8, 12})},
      {"pasted dib", average(PictureFormat::Dib, L"pasted", {8, 12})},
      {"metafile", average(PictureFormat::Metafile, folder.path(L"a.emf"), {8, 12})},
  };
  cases[3].request.bytes = png;
  cases[4].request.bytes = dib;
  cases[5].request.want = DecodeRequest::Want::Render;
  DecoderService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NormalisedPicture decoded = service.decode(c.request);
    EXPECT_EQ(decoded.pixels.size(), (Size{8, 12}));
    const Fault crash(L"crash");
    EXPECT_EQ(error_of(service, c.request), L"The picture decoder stopped on this file: \"" + c.request.path +
                                                L"\". It ended abnormally (code 0xC0000005).");
  }
}

// A pasted picture's bytes are read as a file's would be: the whole, a region, and the errors name what stands
// for them.
TEST(DecoderService, GivenBytesAreReadLikeAFile) {
  const Image picture = test::pattern_image(40, 60, 6);
  const std::vector<std::uint8_t> bmp = pipeline::encode_bmp(picture);
  DecoderService service;
  DecodeRequest request = average(PictureFormat::Bitmap, L"given", {20, 30});
  request.bytes = bmp;
  EXPECT_TRUE(service.decode(request).pixels == normalise(picture, 20, 30));
  request.region = {PictureRegion::Kind::Given, {4, 6, 24, 36}};
  EXPECT_TRUE(service.decode(request).pixels == normalise_region(picture, {4, 6, 24, 36}, {20, 30}));

  DecodeRequest dib = average(PictureFormat::Dib, L"given", {40, 60});
  dib.bytes = std::span<const std::uint8_t>(bmp.data() + 14, bmp.size() - 14);
  EXPECT_TRUE(service.decode(dib).pixels == picture);

  std::vector<std::uint8_t> cut(bmp.begin(), bmp.begin() + 40);
  request.bytes = cut;
  request.region = {};
  const std::wstring message = error_of(service, request);
  EXPECT_TRUE(message.starts_with(L"The picture file \"given\"")) << to_utf8(message);
}

// A declared size over the limit is refused before anything is decoded, and the caller can tell it apart.
TEST(DecoderService, APictureOverTheLimitIsToldApart) {
  std::vector<std::uint8_t> bmp = pipeline::encode_bmp(test::pattern_image(5, 10));
  const std::uint8_t wide[4] = {0x10, 0x27, 0, 0};  // 10000
  const std::uint8_t high[4] = {0x21, 0x4E, 0, 0};  // 20001: 200.01 million pixels
  std::memcpy(bmp.data() + 18, wide, 4);
  std::memcpy(bmp.data() + 22, high, 4);
  DecoderService service;
  DecodeRequest request = average(PictureFormat::Bitmap, L"big.bmp", {20, 30});
  request.bytes = bmp;
  try {
    service.decode(request);
    ADD_FAILURE() << "no error";
  } catch (const PictureTooLarge& too_large) {
    EXPECT_EQ(too_large.message(), L"The picture file \"big.bmp\" is too large (10000 x 20001 pixels; at most 200 million)");
    EXPECT_EQ(too_large.width, 10000u);
    EXPECT_EQ(too_large.height, 20001u);
  }
}

TEST(DecoderService, AMetafileIsDrawnOverTheSizeAsked) {
  TempFolder folder;
  test::write_bytes(folder.path(L"half.emf"), half_red_metafile());
  DecoderService service;
  DecodeRequest request = average(PictureFormat::Metafile, folder.path(L"half.emf"), {40, 10});
  request.want = DecodeRequest::Want::Render;
  const NormalisedPicture drawn = service.decode(request);
  EXPECT_EQ(drawn.size, (Size{41, 21}));
  // Well inside each half (the edge may fall either way by a pixel).
  EXPECT_EQ(drawn.pixels.at(2, 5), rgb(255, 0, 0));
  EXPECT_EQ(drawn.pixels.at(16, 5), rgb(255, 0, 0));
  EXPECT_EQ(drawn.pixels.at(24, 5), kWhite);
  EXPECT_EQ(drawn.pixels.at(38, 5), kWhite);
}

// A metafile whose record says it has no size makes the system's player go round for ever: stopped within the
// metafile's time limit, and the next request is answered.
TEST(DecoderService, AMetafileThatLoopsIsStoppedInTime) {
  TempFolder folder;
  std::vector<std::uint8_t> bytes = half_red_metafile();
  std::uint32_t header_size = 0;
  std::memcpy(&header_size, bytes.data() + 4, 4);
  const std::uint32_t zero = 0;
  std::memcpy(bytes.data() + header_size + 4, &zero, 4);  // the first record after the header: size 0
  const std::wstring path = folder.path(L"loop.emf");
  test::write_bytes(path, bytes);
  DecoderService service;
  // Drawn as asked, or drawn when one request finds the picture a metafile: the same limit from when it starts.
  for (const DecodeRequest::Want want : {DecodeRequest::Want::Render, DecodeRequest::Want::AverageOrDraw}) {
    SCOPED_TRACE(static_cast<int>(want));
    DecodeRequest request = average(PictureFormat::Metafile, path, {40, 20});
    request.want = want;
    request.shown = {40, 20};
    const ULONGLONG started = GetTickCount64();
    const std::wstring message = error_of(service, request);
    EXPECT_LT(GetTickCount64() - started, 20'000u);
    // Either the player refuses it or it is stopped; never an answer after an endless loop.
    EXPECT_TRUE(message == L"The picture decoder stopped on this file: \"" + path + L"\". It took longer than 5 seconds." ||
                message == L"The metafile \"" + path + L"\" is damaged or not a metafile")
        << to_utf8(message);
    test::write_bytes(folder.path(L"half.emf"), half_red_metafile());
    request.path = folder.path(L"half.emf");
    EXPECT_EQ(service.decode(request).size, (Size{41, 21}));
  }
}

// A patterned JPEG file of the test's own.
std::wstring jpeg_of(TempFolder& folder, const wchar_t* name, std::int32_t width, std::int32_t height, unsigned seed) {
  const std::wstring path = folder.path(name);
  test::write_bytes(path, pipeline::encode_jpeg(test::pattern_image(width, height, seed)));
  return path;
}

// The answer's rows handed on as the decoder finishes them, for the whole picture and for its largest centred
// square: the counts go up, the last is every row, and each band's rows are already what the whole answer holds
// when they are handed on. The decoder waits after each band it hands on, and the data section holds another
// picture's rows before, so a row handed on before it is written is read unwritten. So with the averaging on
// threads of its own and, under a thread allowance of one, on the decoding thread.
TEST(DecoderService, RowsHandedOnInBandsAreAlreadyTheAnswers) {
  TempFolder folder;
  const std::wstring wide = jpeg_of(folder, L"wide.jpg", 1600, 1200, 3);
  const std::wstring tall = jpeg_of(folder, L"tall.jpg", 1200, 1600, 4);
  const std::wstring other = jpeg_of(folder, L"other.jpg", 1600, 1200, 9);
  struct Case {
    const char* name;
    const std::wstring& path;
    Size target;
    PictureRegion region;
  };
  const Case cases[] = {{"whole, reduced", wide, {900, 700}, {}},
                        {"square, reduced", tall, {1000, 1000}, {PictureRegion::Kind::LargestSquare, {}}},
                        {"whole, enlarged", wide, {1700, 1300}, {}}};
  DecoderService service;
  for (const std::uint32_t threads : {0u, 1u})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
    DecodeRequest request = average(PictureFormat::Jpeg, c.path, c.target);
    request.region = c.region;
    request.threads = threads;
    DecodeRequest before = average(PictureFormat::Jpeg, other, c.target);
    service.decode(before);  // the data section holds other rows
    Image seen(c.target.width, c.target.height);
    std::vector<std::int32_t> counts;
    {
      const Fault slow(L"slow-bands");
      request.band_rows = 100;
      service.send(request);
      const NormalisedPicture answer = service.receive_in_bands([&](std::int32_t rows) {
        const std::int32_t from = counts.empty() ? 0 : counts.back();
        counts.push_back(rows);
        ASSERT_GT(rows, from);
        const DecoderService::AnswerRows in = service.answer_rows(from, rows - from);
        for (std::int32_t y = from; y < rows; ++y) std::memcpy(seen.row(y), in.row(y - from), c.target.width * sizeof(Pixel));
      });
      EXPECT_TRUE(answer.pixels.empty());
      EXPECT_EQ(answer.size, c.path == wide ? (Size{1600, 1200}) : (Size{1200, 1600}));
    }
    ASSERT_FALSE(counts.empty());
    EXPECT_GE(counts.size(), 4u);  // handed on as they came, not all at the end
    EXPECT_EQ(counts.back(), c.target.height);
    request.band_rows = 0;
    const Image whole = service.decode(request).pixels;
    ASSERT_EQ(whole.size(), c.target);
    for (std::int32_t y = 0; y < c.target.height; ++y) {
      ASSERT_EQ(std::memcmp(seen.row(y), whole.row(y), c.target.width * sizeof(Pixel)), 0) << "row " << y;
    }
  }
}

// A decoder that stops part-way through its answer once it has handed rows on, or counts more rows than the
// answer has, is no answer: the error names the file, and the next request has a new process.
TEST(DecoderService, ABandedAnswerThatStopsOrOverrunsIsNoAnswer) {
  TempFolder folder;
  const std::wstring path = jpeg_of(folder, L"a.jpg", 1600, 1200, 5);
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"crash-mid-answer", L"It ended abnormally (code 0xC0000005)."}, {L"rows-past-end", L"It gave no answer."}};
  DecoderService service;
  DecodeRequest request = average(PictureFormat::Jpeg, path, {900, 700});
  const Image whole = service.decode(request).pixels;
  request.band_rows = 100;
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(to_utf8(fault));
    const unsigned long before = service.process_id();
    std::vector<std::int32_t> counts;
    {
      const Fault acting_out(fault);
      service.send(request);
      try {
        service.receive_in_bands([&](std::int32_t rows) { counts.push_back(rows); });
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.message(), L"The picture decoder stopped on this file: \"" + path + L"\". " + reason);
      }
    }
    // The decoder that stops does so once half its rows are handed on; the one that overruns, at its first band.
    if (std::wstring_view(fault) == L"crash-mid-answer") {
      ASSERT_GE(counts.size(), 2u);
      EXPECT_LT(counts.back(), 700);
    } else {
      EXPECT_TRUE(counts.empty());
    }
    EXPECT_EQ(service.process_id(), 0u);
    request.band_rows = 0;
    EXPECT_TRUE(service.decode(request).pixels == whole);
    request.band_rows = 100;
    EXPECT_NE(service.process_id(), before);
  }
}

}  // namespace
}  // namespace tessary::decode
