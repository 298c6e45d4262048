// The face detector on the annotated photos of dlib's own examples (examples/faces: PASCAL VOC pictures of people,
// and the boxes drawn by hand in testing.xml and training.xml), read through the program's JPEG reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>

#include "decode/decode.h"
#include "decode/face_detector.h"

namespace tessary {
namespace {

const std::string kFaces = std::string(TESSARY_DLIB_SOURCE) + "/examples/faces/";

// The hand-drawn boxes of each picture named in one of dlib's annotation files.
std::map<std::string, std::vector<Rect>> annotations(const std::string& file) {
  std::ifstream in(kFaces + file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  std::map<std::string, std::vector<Rect>> out;
  const std::regex image("<image file='([^']+)'[^>]*>([\\s\\S]*?)</image>");
  const std::regex box("<box top='(-?\\d+)' left='(-?\\d+)' width='(\\d+)' height='(\\d+)'");
  for (std::sregex_iterator i(xml.begin(), xml.end(), image), end; i != end; ++i) {
    const std::string boxes = (*i)[2];
    std::vector<Rect>& list = out[(*i)[1]];
    for (std::sregex_iterator b(boxes.begin(), boxes.end(), box); b != end; ++b) {
      const int top = std::stoi((*b)[1]), left = std::stoi((*b)[2]);
      list.push_back({left, top, left + std::stoi((*b)[3]), top + std::stoi((*b)[4])});
    }
  }
  return out;
}

double overlap(Rect a, Rect b) {  // intersection over union
  const double w = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
  const double h = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
  const double both = w * h;
  return both / (double(a.width()) * a.height() + double(b.width()) * b.height() - both);
}

Image picture(const std::string& name) {
  return decode::decode_picture_file(std::wstring(kFaces.begin(), kFaces.end()) + std::wstring(name.begin(), name.end()),
                                     decode::PictureFormat::Jpeg);
}

// Each hand-drawn face is found (a detection over it, more than half their union in common: the detector's boxes
// and the hand-drawn ones share 63% to 90% here), and nearly nothing else is.
constexpr double kSameFace = 0.55;
TEST(FaceDetector, FindsTheFacesOfDlibsAnnotatedPhotos) {
  int faces = 0, found = 0, detections = 0, unmatched = 0;
  for (const char* file : {"testing.xml", "training.xml"}) {
    for (const auto& [name, boxes] : annotations(file)) {
      const std::vector<Rect> detected = detect_faces(picture(name));
      detections += static_cast<int>(detected.size());
      for (const Rect& face : boxes) {
        ++faces;
        double best = 0;
        for (const Rect& d : detected) best = std::max(best, overlap(face, d));
        const bool hit = best >= kSameFace;
        found += hit;
        if (!hit) ADD_FAILURE() << name << ": no detection over the face at " << face.left << "," << face.top;
      }
      for (const Rect& d : detected) {
        unmatched += std::none_of(boxes.begin(), boxes.end(), [&](Rect face) { return overlap(face, d) >= kSameFace; });
      }
    }
  }
  EXPECT_EQ(faces, 43);  // 25 in testing.xml, 18 in training.xml
  EXPECT_EQ(found, faces);
  EXPECT_LE(unmatched, 2) << "of " << detections << " detections";
}

// The quick search (the larger levels of the pyramid only around leads) finds on every example photo the faces
// dlib's whole search finds, box for box and in the same order, and as many as counted here. A quicker search that
// loses a face, or finds one more, fails this table.
TEST(FaceDetector, TheQuickSearchFindsWhatTheWholeSearchFinds) {
  const std::map<std::string, size_t> faces = {
      {"2007_007763.jpg", 7}, {"2008_001009.jpg", 2}, {"2008_001322.jpg", 3}, {"2008_002079.jpg", 6},
      {"2008_002470.jpg", 6}, {"2008_002506.jpg", 3}, {"2008_004176.jpg", 7}, {"2008_007676.jpg", 7},
      {"2009_004587.jpg", 2}, {"Tom_Cruise_avp_2014_4.jpg", 1}, {"bald_guys.jpg", 24}, {"dogs.jpg", 0},
  };
  for (const auto& [name, count] : faces) {
    const Image photo = picture(name);
    const std::vector<Rect> quick = detect_faces(photo), whole = detect_faces(photo, FaceSearch::Everywhere);
    EXPECT_EQ(whole.size(), count) << name;
    EXPECT_EQ(quick.size(), count) << name;
    EXPECT_EQ(quick, whole) << name;
  }
}

// The search compiled for any processor and the one compiled with AVX2 (chosen where the processor has it) find
// the same boxes in the same order on every example photo, searched quickly and whole.
TEST(FaceDetector, ThePortableAndTheAvx2SearchFindTheSameBoxes) {
  if (!face_search_uses_avx2()) GTEST_SKIP() << "this processor has no AVX2: only the portable search runs";
  for (const char* name : {"2007_007763.jpg", "2008_001009.jpg", "2008_001322.jpg", "2008_002079.jpg", "2008_002470.jpg",
                           "2008_002506.jpg", "2008_004176.jpg", "2008_007676.jpg", "2009_004587.jpg",
                           "Tom_Cruise_avp_2014_4.jpg", "bald_guys.jpg", "dogs.jpg"}) {
    const Image photo = picture(name);
    for (const FaceSearch how : {FaceSearch::Quick, FaceSearch::Everywhere}) {
      const std::vector<Rect> portable = detect_faces(photo, how, FaceCode::Portable);
      EXPECT_EQ(detect_faces_avx2(photo, how), portable) << name;
      EXPECT_EQ(detect_faces(photo, how), portable) << name;
    }
  }
}

// The whole search, and on these photos the quick one, is dlib's own detector: on a copy the detector searches as
// it is (each pixel of the photo made n by n, 1800 to 2400 pixels long), the same boxes as dlib's frontal face
// detector on its grey pixels.
TEST(FaceDetector, TheWholeSearchIsDlibsOwn) {
  dlib::frontal_face_detector dlibs = dlib::get_frontal_face_detector();
  for (const char* name : {"2007_007763.jpg", "2008_002470.jpg", "2008_004176.jpg", "dogs.jpg"}) {
    const Image photo = picture(name);
    const std::int32_t n = kFaceSearchMost / std::max(photo.width(), photo.height());
    Image copy(photo.width() * n, photo.height() * n);
    for (std::int32_t y = 0; y < copy.height(); ++y) {
      for (std::int32_t x = 0; x < copy.width(); ++x) copy.at(x, y) = photo.at(x / n, y / n);
    }
    ASSERT_GE(std::max(copy.width(), copy.height()), kFaceSearchLeast) << name;
    ASSERT_LE(std::max(copy.width(), copy.height()), kFaceSearchMost) << name;
    dlib::array2d<unsigned char> grey(copy.height(), copy.width());
    for (std::int32_t y = 0; y < copy.height(); ++y) {
      for (std::int32_t x = 0; x < copy.width(); ++x) {
        const Pixel p = copy.at(x, y);
        grey[y][x] = static_cast<unsigned char>((2126 * red(p) + 7152 * green(p) + 722 * blue(p) + 5000) / 10000);
      }
    }
    std::vector<Rect> theirs;
    for (const dlib::rectangle& r : dlibs(grey)) {
      theirs.push_back({static_cast<std::int32_t>(std::max(0L, r.left())), static_cast<std::int32_t>(std::max(0L, r.top())),
                        static_cast<std::int32_t>(std::min<long>(copy.width(), r.right() + 1)),
                        static_cast<std::int32_t>(std::min<long>(copy.height(), r.bottom() + 1))});
    }
    EXPECT_EQ(detect_faces(copy, FaceSearch::Everywhere), theirs) << name;
    EXPECT_EQ(detect_faces(copy), theirs) << name;
  }
}

TEST(FaceDetector, NoFacesInAPictureOfDogsOrAFlatOne) {
  EXPECT_TRUE(detect_faces(picture("dogs.jpg")).empty());
  EXPECT_TRUE(detect_faces(Image(640, 480)).empty());
  EXPECT_TRUE(detect_faces(Image()).empty());
}

TEST(FaceDetector, BoxesInTheCopysPixelsWhateverItsSize) {
  // The same photo, and a copy of it with every pixel doubled: the boxes double (within a pixel or two of
  // rounding), so a copy of any size gives boxes in its own pixels.
  const Image photo = picture("2008_002506.jpg");
  Image doubled(photo.width() * 2, photo.height() * 2);
  for (std::int32_t y = 0; y < doubled.height(); ++y) {
    for (std::int32_t x = 0; x < doubled.width(); ++x) doubled.at(x, y) = photo.at(x / 2, y / 2);
  }
  std::vector<Rect> one = detect_faces(photo), two = detect_faces(doubled);
  ASSERT_EQ(one.size(), 3u);
  ASSERT_EQ(two.size(), one.size());
  auto by_left = [](Rect a, Rect b) { return a.left < b.left; };
  std::sort(one.begin(), one.end(), by_left);
  std::sort(two.begin(), two.end(), by_left);
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_NEAR(two[i].left, 2 * one[i].left, 8);
    EXPECT_NEAR(two[i].right, 2 * one[i].right, 8);
    EXPECT_NEAR(two[i].top, 2 * one[i].top, 8);
  }
}

}  // namespace
}  // namespace tessary
