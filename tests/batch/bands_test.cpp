// The nine-grid made as the decoder hands its answer on in bands: the same files, byte for byte, as the window's
// three steps make from the whole answer; a decoder that stops part-way saves nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "batch_fixtures.h"
#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/photo_wall.h"
#include "pipeline/region.h"
#include "support/set_pieces.h"
#include "support/decoder_fault.h"

namespace tessary::test {
namespace {

using batch::Options;

std::vector<std::wstring> nine_names() {
  std::vector<std::wstring> names;
  for (int k = 1; k <= 9; ++k) names.push_back(std::to_wstring(k) + L".jpg");
  return names;
}

using Fault = test::DecoderFault;

// The nine-grid's set of the picture as the window makes it: the largest centred square averaged whole, then
// the three steps on surfaces of their own (the watermark drawn on the whole square), saved.
void window_set(const std::wstring& picture, decode::PictureFormat format, const pipeline::Layout& layout,
                const std::wstring& folder) {
  const Image source = decode::decode_normalised(picture, format, layout.source,
                                                 pipeline::set_region(layout, pipeline::Fit::Squash))
                           .pixels;
  const std::vector<Image> pieces = stepped_pieces(layout, source, Image(), nullptr);
  std::vector<const Image*> pointers;
  for (const Image& piece : pieces) pointers.push_back(&piece);
  pipeline::write_output_set(folder, layout, pointers, pipeline::OutputFormat::Jpeg);
}

// At each definition, with one worker and with three, JPEG pictures reduced, tall (its square from the middle
// rows) and enlarged, and a bitmap: every file byte for byte the window's.
TEST(BatchBands, NineGridFilesAreTheWindowsByteForByte) {
  TempFolder program, pictures;
  struct Picture {
    const wchar_t* name;
    decode::PictureFormat format;
  };
  const Picture kPictures[] = {{L"wide.jpg", decode::PictureFormat::Jpeg},
                               {L"tall.jpg", decode::PictureFormat::Jpeg},
                               {L"small.jpg", decode::PictureFormat::Jpeg},
                               {L"wide.bmp", decode::PictureFormat::Bitmap}};
  write_file(pictures.path(L"wide.jpg"), [] {
    const std::vector<std::uint8_t> bytes = pipeline::encode_jpeg(batch_pattern(1700, 1300, 5));
    return std::string(bytes.begin(), bytes.end());
  }());
  write_file(pictures.path(L"tall.jpg"), [] {
    const std::vector<std::uint8_t> bytes = pipeline::encode_jpeg(batch_pattern(900, 2500, 11));
    return std::string(bytes.begin(), bytes.end());
  }());
  write_file(pictures.path(L"small.jpg"), [] {  // enlarged at every definition
    const std::vector<std::uint8_t> bytes = pipeline::encode_jpeg(batch_pattern(300, 200, 17));
    return std::string(bytes.begin(), bytes.end());
  }());
  pipeline::write_bmp_file(pictures.path(L"wide.bmp"), batch_pattern(1400, 1000, 23));
  for (const int scale : {1, 3}) {
    const pipeline::Layout layout = *pipeline::layout_for(pipeline::LayoutKind::Nine, scale);
    TempFolder reference;
    for (const Picture& p : kPictures) window_set(pictures.path(p.name), p.format, layout, reference.path(p.name));
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "x" << scale << ", workers " << workers);
      TempFolder out;
      Options options;
      options.layout = pipeline::LayoutKind::Nine;
      options.scale = scale;
      options.out_folder = out.folder();
      for (const Picture& p : kPictures) options.pictures.push_back(pictures.path(p.name));
      ASSERT_EQ(batch::run_batch(options, batch_setup(program, workers), nullptr), batch::kAllMade);
      for (const Picture& p : kPictures) {
        for (const std::wstring& file : nine_names()) {
          const std::string made = read_file(out.path(std::wstring(p.name) + L"\\" + file));
          ASSERT_FALSE(made.empty()) << to_utf8(p.name) << " " << to_utf8(file);
          EXPECT_TRUE(made == read_file(reference.path(std::wstring(p.name) + L"\\" + file)))
              << to_utf8(p.name) << " " << to_utf8(file);
        }
      }
    }
  }
}

// A decoder that ends part-way through its answer, after handing on its first band: that picture fails with the
// decoder's reason, nothing of it is saved (no folder for a first set; an old set kept byte for byte), and the
// pictures around it are made.
TEST(BatchBands, ADecoderThatStopsMidAnswerSavesNothing) {
  TempFolder program, pictures;
  for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"}) {
    const std::vector<std::uint8_t> bytes = pipeline::encode_jpeg(batch_pattern(1500, 1200, name[0]));
    write_file(pictures.path(name), std::string(bytes.begin(), bytes.end()));
  }
  for (const bool old_set : {false, true}) {
    SCOPED_TRACE(old_set ? "over an old set" : "a first set");
    TempFolder out;
    Options options;
    options.layout = pipeline::LayoutKind::Nine;
    options.scale = 3;
    options.out_folder = out.folder();
    options.pictures = {pictures.path(L"a.jpg"), pictures.path(L"b.jpg"), pictures.path(L"c.jpg")};
    std::map<std::wstring, std::string> before;
    if (old_set) {
      Options first = options;
      first.scale = 1;
      first.pictures = {pictures.path(L"b.jpg")};
      ASSERT_EQ(batch::run_batch(first, batch_setup(program), nullptr), batch::kAllMade);
      before = folder_files(out.path(L"b.jpg"));
      ASSERT_EQ(before.size(), 9u);
    }
    std::vector<std::wstring> lines;
    {
      const Fault fault(L"crash-mid-answer:b.jpg");
      EXPECT_EQ(batch::run_batch(options, batch_setup(program, 1), [&](const std::wstring& block) { lines.push_back(block); }),
                batch::kSomeFailed);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], L"[2/3] b.jpg failed: " +
                            decode::decoder_stopped_error(pictures.path(L"b.jpg"),
                                                          Message(Msg::DecoderEndedAbnormally, hex_code(0xC0000005)))
                                .message() +
                            L"\n");
    EXPECT_EQ(folder_files(out.path(L"a.jpg")).size(), 9u);
    EXPECT_EQ(folder_files(out.path(L"c.jpg")).size(), 9u);
    if (old_set) {
      EXPECT_TRUE(folder_files(out.path(L"b.jpg")) == before);
    } else {
      EXPECT_FALSE(file_exists(out.path(L"b.jpg")));
    }
  }
}

}  // namespace
}  // namespace tessary::test
