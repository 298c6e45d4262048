// Where a picture's subject is, found through the decoder service: dlib's annotated example photos (their faces in
// the picture's own pixels, at their size and enlarged to 12 MP, which the JPEG reader decodes reduced), the same
// photo stored turned with an EXIF orientation, pictures without faces, and answers a broken decoder makes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "pipeline/bmp.h"
#include "pipeline/fixtures.h"
#include "pipeline/jpeg_encode.h"
#include "support/decoder_fault.h"

namespace tessary::decode {
namespace {

using test::TempFolder;

const std::wstring kFaces = [] {
  const std::string folder = std::string(TESSARY_DLIB_SOURCE) + "/examples/faces/";
  return std::wstring(folder.begin(), folder.end());
}();

// The photo's hand-drawn boxes (examples/faces/testing.xml): three faces in a 500 x 375 picture.
const std::wstring kGroup = L"2008_002506.jpg";
const Rect kGroupFaces[] = {{329, 78, 438, 187}, {224, 95, 315, 186}, {125, 65, 215, 156}};

using Fault = test::DecoderFault;

DecodeRequest subject_of(const std::wstring& path) {
  DecodeRequest request;
  request.format = PictureFormat::Jpeg;
  request.path = path;
  request.want = DecodeRequest::Want::Subject;
  request.target = {1, 1};
  return request;
}

double overlap(Rect a, Rect b) {  // intersection over union
  const double w = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
  const double h = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
  const double both = w * h;
  return both / (double(a.width()) * a.height() + double(b.width()) * b.height() - both);
}

Rect scaled(Rect r, int k) { return {r.left * k, r.top * k, r.right * k, r.bottom * k}; }

// How many of the boxes some found face covers (more than half their union in common).
int found_among(const std::vector<Rect>& found, std::span<const Rect> boxes) {
  int hits = 0;
  for (const Rect& box : boxes)
    hits += std::any_of(found.begin(), found.end(), [&](Rect f) { return overlap(f, box) >= 0.55; });
  return hits;
}

Image enlarged(const Image& picture, int k) {
  Image out(picture.width() * k, picture.height() * k);
  for (std::int32_t y = 0; y < out.height(); ++y)
    for (std::int32_t x = 0; x < out.width(); ++x) out.at(x, y) = picture.at(x / k, y / k);
  return out;
}

TEST(FindSubject, TheFacesOfAGroupPhotoInItsOwnPixels) {
  DecoderService service;
  const NormalisedPicture found = service.decode(subject_of(kFaces + kGroup));
  EXPECT_EQ(found.size, (Size{500, 375}));
  EXPECT_TRUE(found.pixels.empty());
  EXPECT_EQ(found.faces.size(), 3u);
  EXPECT_EQ(found_among(found.faces, kGroupFaces), 3);
  EXPECT_FALSE(found.attention);  // faces decide; the attention map is not made
}

// A 12 MP photo (the group photo enlarged eight times, 4000 x 3000, a JPEG of the program's own writer): decoded
// reduced to 2000 x 1500, and the faces come back in the 12 MP picture's pixels.
TEST(FindSubject, A12MegapixelPhotoIsSearchedReducedAndAnsweredInItsPixels) {
  TempFolder folder;
  const Image group = decode_picture_file(kFaces + kGroup, PictureFormat::Jpeg);
  const std::wstring path = folder.path(L"group12mp.jpg");
  test::write_bytes(path, pipeline::encode_jpeg(enlarged(group, 8)));
  DecoderService service;
  const NormalisedPicture found = service.decode(subject_of(path));
  EXPECT_EQ(found.size, (Size{4000, 3000}));
  std::vector<Rect> expected;
  for (const Rect& r : kGroupFaces) expected.push_back(scaled(r, 8));
  EXPECT_EQ(found.faces.size(), 3u);
  EXPECT_EQ(found_among(found.faces, expected), 3);
}

// An EXIF block (APP1) holding only the orientation tag, in little-endian TIFF layout.
std::vector<std::uint8_t> exif_orientation_block(std::uint8_t orientation) {
  return {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
          0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
}

// The group photo stored as a camera held sideways stores it, with the orientation that turns it upright: the
// answer is the upright picture's size and the faces where they are upright, as for the photo stored upright.
// Each orientation's stored picture is the upright one turned back (1 to 8 have their own inverses: 6 and 8 each
// other's, the rest themselves).
TEST(FindSubject, BoxesComeInTheUprightPicturesPixels) {
  TempFolder folder;
  const Image upright = enlarged(decode_picture_file(kFaces + kGroup, PictureFormat::Jpeg), 2);  // 1000 x 750
  DecoderService service;
  const std::wstring plain = folder.path(L"upright.jpg");
  test::write_bytes(plain, pipeline::encode_jpeg(upright));
  const NormalisedPicture reference = service.decode(subject_of(plain));
  ASSERT_EQ(reference.faces.size(), 3u);
  for (const std::uint8_t orientation : {3, 6, 8}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    std::vector<std::uint8_t> jpeg = pipeline::encode_jpeg(apply_orientation(upright, inverse));
    const std::vector<std::uint8_t> exif = exif_orientation_block(orientation);
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    const std::wstring path = folder.path(L"turned" + std::to_wstring(orientation) + L".jpg");
    test::write_bytes(path, jpeg);
    const NormalisedPicture found = service.decode(subject_of(path));
    EXPECT_EQ(found.size, (Size{1000, 750}));
    ASSERT_EQ(found.faces.size(), 3u);
    for (const Rect& face : reference.faces) {
      double best = 0;
      for (const Rect& f : found.faces) best = std::max(best, overlap(f, face));
      EXPECT_GE(best, 0.8) << face.left << "," << face.top;
    }
  }
}

// Without faces: the attention map's subject, inside the picture; a flat picture has none.
TEST(FindSubject, WithoutFacesTheAttentionSubjectOrNothing) {
  DecoderService service;
  const NormalisedPicture dogs = service.decode(subject_of(kFaces + L"dogs.jpg"));
  EXPECT_TRUE(dogs.faces.empty());
  ASSERT_TRUE(dogs.attention);
  EXPECT_GT(dogs.attention->width(), 0);
  EXPECT_LE(dogs.attention->right, dogs.size.width);
  EXPECT_LE(dogs.attention->bottom, dogs.size.height);

  TempFolder folder;
  Image flat(300, 200);
  for (std::int32_t y = 0; y < 200; ++y)
    for (std::int32_t x = 0; x < 300; ++x) flat.at(x, y) = rgb(128, 128, 128);
  const std::wstring path = folder.path(L"flat.bmp");
  test::write_bytes(path, pipeline::encode_bmp(flat));
  DecodeRequest request = subject_of(path);
  request.format = PictureFormat::Bitmap;
  const NormalisedPicture nothing = service.decode(request);
  EXPECT_EQ(nothing.size, (Size{300, 200}));
  EXPECT_TRUE(nothing.faces.empty());
  EXPECT_FALSE(nothing.attention);
}

// A decoder that answers more faces than an answer holds, or a box past the picture's edge (a face's, or the
// attention box's where there is no face), gives no answer: the process is let go, and the next one answers.
TEST(FindSubject, AnAnswerOfTooManyFacesOrABoxOutsideIsNoAnswer) {
  const std::wstring group = kFaces + kGroup, dogs = kFaces + L"dogs.jpg";
  struct Case {
    const wchar_t* fault;
    std::wstring path;
    std::wstring size;
  };
  const Case cases[] = {{L"too-many-faces", group, L"500 x 375"},
                        {L"face-outside", group, L"500 x 375"},
                        {L"face-outside", dogs, L"900 x 916"}};
  DecoderService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.fault) + " " + to_utf8(c.path));
    service.start();
    const unsigned long before = service.process_id();
    std::wstring error = L"(no error)";
    {
      const Fault answering_wrong(c.fault);
      try {
        service.decode(subject_of(c.path));
      } catch (const Error& e) {
        error = e.message();
      }
    }
    EXPECT_EQ(error, L"The picture decoder stopped on this file: \"" + c.path +
                         L"\". It answered more faces than it finds, or a box not inside the " + c.size +
                         L" picture.");
    EXPECT_EQ(service.process_id(), 0u);
    EXPECT_EQ(service.decode(subject_of(group)).faces.size(), 3u);
    EXPECT_NE(service.process_id(), before);
  }
}

// A metafile has no subject to find: refused as an averaged request refuses it.
TEST(FindSubject, AMetafileIsRefused) {
  TempFolder folder;
  const std::wstring path = folder.path(L"a.emf");
  const std::uint8_t emf_head[] = {1, 0, 0, 0};
  test::write_bytes(path, std::vector<std::uint8_t>(std::begin(emf_head), std::end(emf_head)));
  DecodeRequest request = subject_of(path);
  request.format = PictureFormat::Metafile;
  DecoderService service;
  EXPECT_THROW(service.decode(request), Error);
}

}  // namespace
}  // namespace tessary::decode
