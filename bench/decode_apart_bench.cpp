// tessary-decode-bench: what decoding an outside picture in the decoder process costs, and how quickly a hostile
// picture is refused.
//
//   tessary-decode-bench.exe PICTURE [--runs N]
//
// For PICTURE it times N runs (median) of decode_normalised to 320x480, which checks the headers and decodes in
// the thread's long-lived decoder process (its start falls in the first run, which the median leaves out for
// three runs or more), and N runs of the same decode in this process (decode_normalised_memory over the file's
// bytes). The difference is what the decoder process costs per picture: the request's round trip. A
// picture that is refused prints the refusal, its time, and this process's peak working set (run one picture
// per process to read one refusal's memory). Output: one "key value" pair per line.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "base/error.h"
#include "decode/decoder_child.h"
#include "decode/decoder_service.h"
#include "base/mapped_file.h"
#include "pipeline/wall_geometry.h"
#include "win/com.h"

namespace {

using namespace tessary;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work>
double timed_ms(Work work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run(int argc, wchar_t** argv) {
  std::wstring path;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--runs" && i + 1 < argc) {
      runs = _wtoi(argv[++i]);
    } else if (path.empty() && !arg.starts_with(L"--")) {
      path = arg;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty() || runs < 1) {
    std::fputs("usage: tessary-decode-bench PICTURE [--runs N]\n", stderr);
    return 2;
  }
  const win::ComScope com(COINIT_APARTMENTTHREADED);
  const decode::PictureFormat format = decode::format_for_path(path);
  std::printf("picture %s\n", to_utf8(path).c_str());

  std::vector<double> apart_ms, here_ms;
  for (int i = 0; i < runs; ++i) {
    try {
      apart_ms.push_back(timed_ms([&] { decode::decode_normalised(path, format, pipeline::kSourceSize); }));
    } catch (const Error& error) {
      const double ms = timed_ms([&] {
        try {
          decode::decode_normalised(path, format, pipeline::kSourceSize);
        } catch (const Error&) {
        }
      });
      PROCESS_MEMORY_COUNTERS memory{};
      memory.cb = sizeof(memory);
      GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
      std::printf("refused %s\nrefusal_ms %.1f\npeak_working_set_bytes %llu\n", error.what(), ms,
                  static_cast<unsigned long long>(memory.PeakWorkingSetSize));
      return 0;
    }
    here_ms.push_back(timed_ms([&] {
      const tessary::MappedFile file(path);
      decode::decode_normalised_memory(file.bytes(), format, pipeline::kSourceSize, path);
    }));
  }
  std::printf("runs %d\nchild_ms %.1f\nin_process_ms %.1f\nchild_cost_ms %.1f\n", runs, median(apart_ms),
              median(here_ms), median(apart_ms) - median(here_ms));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  try {
    return run(argc, argv);
  } catch (const tessary::Error& error) {
    std::fprintf(stderr, "tessary-decode-bench: %s\n", error.what());
    return 1;
  }
}
