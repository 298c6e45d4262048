// tessary-subject-bench: what finding a picture's subject costs, inside one process and its decoder process.
//
//   tessary-subject-bench.exe [--runs N] PICTURE...
//
// For each picture, each run times, through one decoder process started before the first run:
//   crop     the request --fit crop makes: the largest centred 2:3 frame averaged to 320 x 480;
//   subject  the request --fit smart makes first: the picture decoded to a copy of at most 2000 pixels a side
//            (a JPEG reduced while it is decoded), its faces found, without faces the attention map;
//   smart    subject, the frame chosen on it, and that frame averaged to 320 x 480 (what --fit smart does
//            before the set is made, which is the same as --fit crop's from there on);
// and, in this process, on the 2000-pixel copy made once beforehand:
//   detect   the detector alone, as the decoder process searches (the larger levels around leads only);
//   whole    dlib's own search of every level whole, for comparison.
// Output, one "key value" line each: the picture, then each figure's median and its lowest and highest, in ms.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/decode.h"
#include "decode/decoder_child.h"
#include "decode/decoder_service.h"
#include "decode/face_detector.h"
#include "pipeline/layout.h"
#include "pipeline/subject_frame.h"
#include "pixels/normalise.h"

using namespace tessary;

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* key, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("%s %.1f %.1f %.1f\n", key, median, times.front(), times.back());
}

int run(int argc, wchar_t** argv) {
  int runs = 5;
  std::vector<std::wstring> pictures;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--runs" && i + 1 < argc) {
      runs = std::max(1, _wtoi(argv[++i]));
    } else {
      pictures.push_back(arg);
    }
  }
  decode::DecoderService service;
  service.start();
  const pipeline::Layout& wall = pipeline::kDesignedWall;
  for (const std::wstring& path : pictures) {
    const decode::PictureFormat format = decode::format_for_path(path);
    const decode::DecodeRequest crop{format, path, std::nullopt, decode::DecodeRequest::Want::Average, wall.source,
                                     {decode::PictureRegion::Kind::LargestFrame}};
    const decode::DecodeRequest subject{format, path, std::nullopt, decode::DecodeRequest::Want::Subject, {1, 1}, {}};
    service.decode(crop);  // untimed: the file in the cache, the process warm
    const decode::NormalisedPicture found = service.decode(subject);
    std::vector<double> crop_ms, subject_ms, smart_ms, detect_ms, whole_ms;
    for (int r = 0; r < runs; ++r) {
      auto start = std::chrono::steady_clock::now();
      service.decode(crop);
      crop_ms.push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      service.decode(subject);
      subject_ms.push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      const decode::NormalisedPicture answer = service.decode(subject);
      const pipeline::ChosenFrame frame =
          pipeline::choose_frame(answer.size, {answer.faces, answer.attention}, wall, true);
      service.decode({format, path, std::nullopt, decode::DecodeRequest::Want::Average, wall.source,
                      {decode::PictureRegion::Kind::Given, frame.region}});
      smart_ms.push_back(ms_since(start));
    }
    // The copy the decoder process searches, made here once (the picture decoded whole, in this process: a
    // benchmark's own picture), and the detector timed on it alone.
    const Image whole = decode::decode_picture_file(path, format);
    const std::int32_t long_side = std::max(whole.width(), whole.height());
    const double k = std::min(1.0, static_cast<double>(kFaceSearchSide) / long_side);
    const Image copy = normalise(whole, std::max(1, static_cast<int>(whole.width() * k + 0.5)),
                                 std::max(1, static_cast<int>(whole.height() * k + 0.5)));
    detect_faces(copy);  // untimed: the detector's model built
    for (int r = 0; r < runs; ++r) {
      auto start = std::chrono::steady_clock::now();
      detect_faces(copy);
      detect_ms.push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      detect_faces(copy, FaceSearch::Everywhere);
      whole_ms.push_back(ms_since(start));
    }
    std::printf("picture %ls %dx%d faces %zu\n", path.c_str(), found.size.width, found.size.height,
                found.faces.size());
    report("crop_ms", crop_ms);
    report("subject_ms", subject_ms);
    report("smart_ms", smart_ms);
    report("detect_ms", detect_ms);
    report("whole_ms", whole_ms);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto child = decode::run_decoder_child_if_asked()) return *child;
  try {
    return run(argc, argv);
  } catch (const Error& e) {
    std::printf("refused %ls\n", e.message().c_str());
  }
  return 1;
}
