// What a set costs at each definition and layout: one picture decoded to the layout's source size in the decoder
// process, the set made (make_set_on_sheets) and saved (write_output_set), as the batch tool does it, for the wall
// at scale 1 and 3 and the nine-grid at scale 3, taken in turn in every round so that all three see the same
// machine. bench/layouts_bench.sh builds and runs it; it prints each road's median and spread, and each round's
// ratio to the wall at scale 1.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "decode/decode.h"
#include "decode/decoder_child.h"
#include "decode/decoder_service.h"
#include "pipeline/built_in.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "pipeline/region.h"
#include "win/com.h"

namespace {

using namespace tessary;

// The stages of a road: the decode (in the decoder process, its answer carried back), the set made, the set
// saved (encoded and written).
enum Stage { kDecode, kMake, kSave, kStages };
constexpr const char* kStageNames[kStages] = {"decode", "make", "save"};

struct Road {
  const char* name;
  pipeline::Layout layout;
  std::vector<double> ms;
  std::array<std::vector<double>, kStages> stage_ms;
  // What the batch tool keeps from one picture of a run to the next, kept per road here since the roads take
  // turns: the surface handed back for the next answer, and the last set's sheets.
  Image surface;
  pipeline::SetOnSheets spare;
};

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void make_one(const std::wstring& picture, const std::wstring& out, Road& road, const std::wstring& program_folder) {
  const pipeline::Layout& layout = road.layout;
  decode::DecoderService::for_this_thread().reuse_for_next_answer(std::move(road.surface));
  const auto start = std::chrono::steady_clock::now();
  const decode::PictureRegion region = pipeline::set_region(layout, pipeline::Fit::Squash);
  decode::NormalisedPicture source =
      decode::decode_normalised(picture, decode::PictureFormat::Jpeg, layout.source, region);
  const double decoded = since(start);
  const Image certified = pipeline::load_built_in_picture(pipeline::certified_badge_id(layout.scale));
  const Image brand = pipeline::load_built_in_picture(pipeline::brand_badge_id(layout.scale));
  const pipeline::Badges badges{certified, brand};
  pipeline::SetOnSheets set =
      pipeline::make_set_on_sheets(layout, std::move(source.pixels),
                                   pipeline::read_header_picture(program_folder, layout.scale), &badges,
                                   std::move(road.spare));
  const double made = since(start);
  pipeline::write_output_set(out, layout, set.pieces(), pipeline::format_for(layout, pipeline::OutputFormat::Bitmap));
  road.surface = std::move(set).give_back_source();
  road.spare = std::move(set);
  const double saved = since(start);
  road.ms.push_back(saved);
  road.stage_ms[kDecode].push_back(decoded);
  road.stage_ms[kMake].push_back(made - decoded);
  road.stage_ms[kSave].push_back(saved - made);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int run(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: tessary-layouts-bench PICTURE.jpg [ROUNDS]\n", stderr);
    return 2;
  }
  const std::wstring picture = argv[1];
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 9;
  const std::wstring folder = tessary::program_folder();
  Road roads[] = {{"wall x1", pipeline::wall_layout(1), {}, {}, {}, {}},
                  {"wall x3", pipeline::wall_layout(3), {}, {}, {}, {}},
                  {"nine x3", pipeline::nine_layout(3), {}, {}, {}, {}}};
  // One untimed round: the decoder process started, the memory first touched.
  for (Road& road : roads) {
    make_one(picture, folder + L"bench-sets\\untimed", road, folder);
    road.ms.clear();
    for (auto& stage : road.stage_ms) stage.clear();
  }
  for (int r = 0; r < rounds; ++r) {
    for (Road& road : roads) make_one(picture, folder + L"bench-sets\\" + std::to_wstring(r % 2), road, folder);
  }
  for (const Road& road : roads) {
    std::printf("%-8s median %7.1f ms  (%.1f-%.1f)", road.name, median(road.ms),
                *std::min_element(road.ms.begin(), road.ms.end()), *std::max_element(road.ms.begin(), road.ms.end()));
    for (int s = 0; s < kStages; ++s) {
      const std::vector<double>& ms = road.stage_ms[static_cast<size_t>(s)];
      std::printf("  %s %.1f (%.1f-%.1f)", kStageNames[s], median(ms), *std::min_element(ms.begin(), ms.end()),
                  *std::max_element(ms.begin(), ms.end()));
    }
    std::printf("\n");
  }
  for (size_t i = 1; i < std::size(roads); ++i) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(roads[i].ms[static_cast<size_t>(r)] / roads[0].ms[static_cast<size_t>(r)]);
    std::printf("%s / wall x1: median %.3fx  (%.3f-%.3f)\n", roads[i].name, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  tessary::win::ComScope com;
  try {
    return run(argc, argv);
  } catch (const tessary::Error& e) {
    std::fprintf(stderr, "tessary-layouts-bench: %s\n", tessary::to_utf8(e.message()).c_str());
    return 1;
  }
}
