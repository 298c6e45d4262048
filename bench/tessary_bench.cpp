// tessary-bench: the road of one picture, timed inside one process without a window.
//
//   tessary-bench.exe PICTURE [--runs N] [--folder DIR] [--no-filter]
//
// Each run does what the window does between Open and the saved set: decode the picture as Open does (averaged
// to 320x480 band by band while it is decoded, so "load" includes that filter), then Process: normalise (now a
// copy, the opened picture being 320x480 already), write and re-read the scratch file, read logo.bmp and compose the tall picture,
// split it, stamp the badges, write the watermark, cut the tiles and save the nine files, then delete the
// scratch file. DIR stands for the program folder (default: the folder of this executable); it must hold
// logo.bmp. The badges are the program's own, carried as resources like in Tessary.exe and decoded once
// before timing starts, as the window does when it opens.
//
// Output, one "key value" pair per line, so scripts can read it: the picture's size, the median time of each
// stage and of the whole road in milliseconds, the process's peak working set in bytes (GetProcessMemoryInfo;
// run one picture per process to measure one picture's peak; Wine's figure for peak private bytes is not
// meaningful, so it is left out), the decoder process's peak memory (where the picture is decoded; started before
// the first run, as the window starts it), and the decoded picture's size in bytes for comparison. A picture the
// program refuses gives "refused MESSAGE" and the two peaks. --no-filter leaves out the filter's own time (which
// decodes the whole picture in this process).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "base/error.h"
#include "base/files.h"
#include "decode/decoder_child.h"
#include "decode/decoder_service.h"
#include "pixels/normalise.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "product/built_in_ids.h"
#include "win/com.h"

namespace {

using namespace tessary;
using Clock = std::chrono::steady_clock;

enum Stage { kLoad, kNormalise, kCompose, kSliceStamp, kSave, kStageCount };
constexpr const char* kStageNames[kStageCount] = {"load", "normalise", "compose", "slice_stamp", "save"};

struct BuiltInBadges {
  tessary::Image certified = pipeline::load_built_in_picture(IDR_CERTIFIED_BADGE);
  tessary::Image brand = pipeline::load_built_in_picture(IDR_BRAND_BADGE);
};

class StageTimer {
 public:
  void start() { start_ = Clock::now(); }
  double lap() {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start_).count();
    start_ = now;
    return ms;
  }

 private:
  Clock::time_point start_;
};

// One run of the road; fills in the time of each stage and returns the decoded picture's size.
tessary::Size run_road(const std::wstring& path, const std::wstring& folder, const BuiltInBadges& built_in,
                        std::array<double, kStageCount>& ms) {
  StageTimer timer;
  timer.start();

  // Open: the source box holds the picture normalised while it was decoded, and the picture's own size.
  decode::NormalisedPicture opened =
      decode::decode_normalised(path, decode::format_for_path(path), pipeline::kSourceSize);
  const tessary::Size decoded = opened.size;
  tessary::Image source = std::move(opened.pixels);
  ms[kLoad] = timer.lap();

  // Process, first half: normalise (a copy now), then through the scratch file.
  tessary::Image normalised = tessary::normalise(source);
  ms[kNormalise] = timer.lap();

  source = pipeline::through_scratch_file(folder, normalised);
  normalised = tessary::Image();
  // The window's steps on surfaces as its boxes hold them: the tall picture, the top piece (also the first
  // piece) and the strip, the eight tiles.
  const pipeline::Layout& wall = pipeline::kDesignedWall;
  const tessary::Image header = pipeline::read_header_picture(folder);
  tessary::Image tall, top, strip;
  std::array<tessary::Image, pipeline::kTileCount> tiles;
  pipeline::Road road{&tall, {&top, &strip}, {&top}};
  for (size_t k = 0; k < tiles.size(); ++k) road.pieces[k + 1] = &tiles[k];
  pipeline::compose_step(wall, source, header, road);
  ms[kCompose] = timer.lap();

  const pipeline::Badges badges{built_in.certified, built_in.brand};
  pipeline::split_step(wall, &badges, road);
  pipeline::cut_step(wall, road);
  ms[kSliceStamp] = timer.lap();

  const std::vector<const tessary::Image*> pieces(road.pieces.begin(), road.pieces.begin() + wall.piece_count);
  pipeline::write_output_set(pipeline::output_folder(folder, tessary::picture_name(path)), wall, pieces);
  pipeline::remove_scratch_file(folder);
  ms[kSave] = timer.lap();
  return decoded;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int usage() {
  std::fputs("usage: tessary-bench PICTURE [--runs N] [--folder DIR] [--no-filter]\n", stderr);
  return 2;
}

int run(int argc, wchar_t** argv) {
  std::wstring path, folder = tessary::program_folder();
  int runs = 5;
  bool filter = true;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--no-filter") {
      filter = false;
    } else if (arg == L"--runs" && i + 1 < argc) {
      runs = _wtoi(argv[++i]);
    } else if (arg == L"--folder" && i + 1 < argc) {
      folder = argv[++i];
      if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    } else if (path.empty() && !arg.starts_with(L"--")) {
      path = arg;
    } else {
      return usage();
    }
  }
  if (path.empty() || runs < 1) return usage();

  win::ComScope com(COINIT_APARTMENTTHREADED);
  const BuiltInBadges badges;
  decode::DecoderService& decoder = decode::DecoderService::for_this_thread();
  decoder.start();
  const auto peaks = [&] {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("peak_working_set_bytes %llu\n", static_cast<unsigned long long>(memory.PeakWorkingSetSize));
    std::printf("decoder_peak_bytes %llu\n", static_cast<unsigned long long>(decoder.process_peak_memory()));
  };

  std::array<std::vector<double>, kStageCount> stage_ms;
  std::vector<double> whole_ms;
  tessary::Size decoded;
  for (int run = 0; run < runs; ++run) {
    std::array<double, kStageCount> ms{};
    try {
      decoded = run_road(path, folder, badges, ms);
    } catch (const Error& error) {
      std::printf("picture %s\nrefused %s\n", to_utf8(path).c_str(), error.what());
      peaks();
      return 0;
    }
    double whole = 0;
    for (int s = 0; s < kStageCount; ++s) {
      stage_ms[s].push_back(ms[s]);
      whole += ms[s];
    }
    whole_ms.push_back(whole);
  }

  std::printf("picture %s\n", to_utf8(path).c_str());
  std::printf("width %d\nheight %d\nruns %d\n", decoded.width, decoded.height, runs);
  for (int s = 0; s < kStageCount; ++s) std::printf("%s_ms %.1f\n", kStageNames[s], median(stage_ms[s]));
  std::printf("road_ms %.1f\n", median(whole_ms));
  std::printf("decoded_bytes %llu\n",
              static_cast<unsigned long long>(decoded.width) * static_cast<unsigned long long>(decoded.height) * 4);
  peaks();
  if (!filter) return 0;

  // The area-average filter on its own (inside the road it runs band by band within load): the same filter over
  // the whole decoded picture. Measured after the peak was read, since it holds the full picture.
  const tessary::Image full = decode::decode_picture_file(path, decode::format_for_path(path));
  std::vector<double> filter_ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const tessary::Image small = tessary::normalise(full, pipeline::kSourceSize.width, pipeline::kSourceSize.height);
    filter_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (small.width() != pipeline::kSourceSize.width) return 1;
  }
  std::printf("filter_ms %.1f\n", median(filter_ms));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  try {
    return run(argc, argv);
  } catch (const tessary::Error& error) {
    std::fprintf(stderr, "tessary-bench: %s\n", error.what());
    return 1;
  }
}
