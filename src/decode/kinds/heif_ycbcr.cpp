#include "decode/kinds/heif_ycbcr.h"

#include "decode/colour_profile.h"

#include <algorithm>
#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif
#include <system_error>
#include <thread>
#include <vector>

namespace tessary::decode {
namespace {

// Two-byte samples, in planes libheif allocates as bytes (aligned to 16) and fills or reads as two-byte samples.
using Wide = std::uint16_t;

// The colour primaries' chromaticities libheif 1.15 knows, as it writes them (green, blue, red, white; x then y).
struct Primaries {
  bool defined = false;
  float green_x = 0, green_y = 0, blue_x = 0, blue_y = 0, red_x = 0, red_y = 0, white_x = 0, white_y = 0;
};

Primaries primaries_of(int code) {
  const auto p = [](float gx, float gy, float bx, float by, float rx, float ry, float wx, float wy) {
    return Primaries{true, gx, gy, bx, by, rx, ry, wx, wy};
  };
  switch (code) {
    case 1: return p(0.300f, 0.600f, 0.150f, 0.060f, 0.640f, 0.330f, 0.3127f, 0.3290f);
    case 4: return p(0.21f, 0.71f, 0.14f, 0.08f, 0.67f, 0.33f, 0.310f, 0.316f);
    case 5: return p(0.29f, 0.60f, 0.15f, 0.06f, 0.64f, 0.33f, 0.3127f, 0.3290f);
    case 6:
    case 7: return p(0.310f, 0.595f, 0.155f, 0.070f, 0.630f, 0.340f, 0.3127f, 0.3290f);
    case 8: return p(0.243f, 0.692f, 0.145f, 0.049f, 0.681f, 0.319f, 0.310f, 0.316f);
    case 9: return p(0.170f, 0.797f, 0.131f, 0.046f, 0.708f, 0.292f, 0.3127f, 0.3290f);
    case 10: return p(0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.333333f, 0.33333f);
    case 11: return p(0.265f, 0.690f, 0.150f, 0.060f, 0.680f, 0.320f, 0.314f, 0.351f);
    case 12: return p(0.265f, 0.690f, 0.150f, 0.060f, 0.680f, 0.320f, 0.3127f, 0.3290f);
    case 22: return p(0.295f, 0.605f, 0.155f, 0.077f, 0.630f, 0.340f, 0.3127f, 0.3290f);
    default: return {};
  }
}

// Kr and Kb of a matrix code (0 and 0 when it has none), each step in float as libheif computes it.
struct KrKb {
  float kr = 0, kb = 0;
};

KrKb kr_kb(int matrix, int primaries) {
  KrKb k;
  if (matrix == 12 || matrix == 13) {
    const Primaries p = primaries_of(primaries);
    const float zr = 1 - (p.red_x + p.red_y);
    const float zg = 1 - (p.green_x + p.green_y);
    const float zb = 1 - (p.blue_x + p.blue_y);
    const float zw = 1 - (p.white_x + p.white_y);
    const float denom = p.white_y * (p.red_x * (p.green_y * zb - p.blue_y * zg) + p.green_x * (p.blue_y * zr - p.red_y * zb) +
                                     p.blue_x * (p.red_y * zg - p.green_y * zr));
    if (denom == 0.0f) return k;
    k.kr = (p.red_y * (p.white_x * (p.green_y * zb - p.blue_y * zg) + p.white_y * (p.blue_x * zg - p.green_x * zb) +
                       zw * (p.green_x * p.blue_y - p.blue_x * p.green_y))) / denom;
    k.kb = (p.blue_y * (p.white_x * (p.red_y * zg - p.green_y * zr) + p.white_y * (p.green_x * zr - p.red_x * zg) +
                        zw * (p.red_x * p.green_y - p.green_x * p.red_y))) / denom;
    return k;
  }
  switch (matrix) {
    case 1: return {0.2126f, 0.0722f};
    case 4: return {0.30f, 0.11f};
    case 5:
    case 6: return {0.299f, 0.114f};
    case 7: return {0.212f, 0.087f};
    case 9:
    case 10: return {0.2627f, 0.0593f};
    default: return k;
  }
}

// libheif's rounding to a sample: half up by truncation, then clipped to [0, most].
inline std::int32_t rounded(float value, std::int32_t most) {
  const auto v = static_cast<std::int32_t>(value + 0.5f);
  return v < 0 ? 0 : v > most ? most : v;
}

inline std::int32_t clipped_to_8_bits(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

template <class T>
const T* row_of(const std::uint8_t* plane, std::ptrdiff_t stride, std::int32_t y) {
  return reinterpret_cast<const T*>(plane + y * stride);
}
template <class T>
T* row_of(std::uint8_t* plane, std::ptrdiff_t stride, std::int32_t y) {
  return reinterpret_cast<T*>(plane + y * stride);
}

// Where the rows go: R, G and B planes of the depth (PlanesOut), or 0x00RRGGBB pixels brought to 8 bits
// (PixelsOut). Each sample is first made one of the depth's samples (T), as libheif stores it in its planes.
template <class T>
struct PlanesOut {
  const RgbOutPlanes& out;
  T *r = nullptr, *g = nullptr, *b = nullptr;
  void row(std::int32_t y) {
    r = row_of<T>(out.plane[0], out.stride[0], y);
    g = row_of<T>(out.plane[1], out.stride[1], y);
    b = row_of<T>(out.plane[2], out.stride[2], y);
  }
  void put(std::int32_t x, std::int32_t rv, std::int32_t gv, std::int32_t bv) {
    r[x] = static_cast<T>(rv);
    g[x] = static_cast<T>(gv);
    b[x] = static_cast<T>(bv);
  }
};

// libheif's road from its planes to 8 bits: each sample shifted right by the bits above 8, no rounding.
template <class T>
struct PixelsOut {
  std::uint32_t* pixels;
  std::int32_t width, first;
  int shift;
  std::uint32_t* at = nullptr;
  void row(std::int32_t y) { at = pixels + static_cast<std::ptrdiff_t>(y - first) * width; }
  std::uint32_t eight(std::int32_t v) const { return (static_cast<std::uint32_t>(static_cast<T>(v)) >> shift) & 0xFF; }
  void put(std::int32_t x, std::int32_t rv, std::int32_t gv, std::int32_t bv) {
    at[x] = (eight(rv) << 16) | (eight(gv) << 8) | eight(bv);
  }
};

// The rows of the common case, the matrix of constants, with the chroma subsampled across (shift_x) or not.
template <class T, int shift_x, bool full_range, class Out>
void matrix_rows(const YcbcrPlanes& in, const YcbcrMatrix& m, Out out, std::int32_t first, std::int32_t end) {
  const int half = 1 << (in.bits - 1);
  const std::int32_t most = (1 << in.bits) - 1;
  const auto offset = static_cast<float>(16 << (in.bits - 8));
  for (std::int32_t y = first; y < end; ++y) {
    const std::int32_t cy = y >> in.chroma_shift_y;
    const T* py = row_of<T>(in.plane[0], in.stride[0], y);
    const T* pcb = row_of<T>(in.plane[1], in.stride[1], cy);
    const T* pcr = row_of<T>(in.plane[2], in.stride[2], cy);
    out.row(y);
    for (std::int32_t x = 0; x < in.width; ++x) {
      const std::int32_t cx = x >> shift_x;
      float yv = static_cast<float>(py[x]);
      float cb = static_cast<float>(static_cast<int>(pcb[cx]) - half);
      float cr = static_cast<float>(static_cast<int>(pcr[cx]) - half);
      if constexpr (!full_range) {
        yv = (yv - offset) * 1.1689f;
        cb = cb * 1.1429f;
        cr = cr * 1.1429f;
      }
      out.put(x, rounded(yv + m.r_cr * cr, most), rounded(yv + m.g_cb * cb + m.g_cr * cr, most),
              rounded(yv + m.b_cb * cb, most));
    }
  }
}

// Matrix 0 (G, B and R coded as Y, Cb and Cr) and 8 (YCgCo), as libheif makes them: the identity's limited range
// by integers, YCgCo clipped to 8 bits whatever the depth.
template <class T, class Out>
void other_rows(const YcbcrPlanes& in, const YcbcrMatrix& m, Out out, std::int32_t first, std::int32_t end) {
  const int half = 1 << (in.bits - 1);
  const int offset = 16 << (in.bits - 8);
  for (std::int32_t y = first; y < end; ++y) {
    const std::int32_t cy = y >> in.chroma_shift_y;
    const T* py = row_of<T>(in.plane[0], in.stride[0], y);
    const T* pcb = row_of<T>(in.plane[1], in.stride[1], cy);
    const T* pcr = row_of<T>(in.plane[2], in.stride[2], cy);
    out.row(y);
    for (std::int32_t x = 0; x < in.width; ++x) {
      const std::int32_t cx = x >> in.chroma_shift_x;
      const int yv = py[x], cbv = pcb[cx], crv = pcr[cx];
      if (m.matrix == 0) {
        if (m.full_range) {
          out.put(x, crv, yv, cbv);
        } else {
          out.put(x, ((crv * 219 + 128) >> 8) + offset, ((yv * 219 + 128) >> 8) + offset,
                  ((cbv * 219 + 128) >> 8) + offset);
        }
      } else {
        const int cb = cbv - half, cr = crv - half;
        out.put(x, clipped_to_8_bits(yv - cb + cr), clipped_to_8_bits(yv + cb), clipped_to_8_bits(yv - cb - cr));
      }
    }
  }
}

template <class T, class Out>
void rows(const YcbcrPlanes& in, const YcbcrMatrix& m, Out out, std::int32_t first, std::int32_t end) {
  if (m.matrix == 0 || m.matrix == 8) return other_rows<T>(in, m, out, first, end);
  const bool across = in.chroma_shift_x != 0;
  if (m.full_range) {
    across ? matrix_rows<T, 1, true>(in, m, out, first, end) : matrix_rows<T, 0, true>(in, m, out, first, end);
  } else {
    across ? matrix_rows<T, 1, false>(in, m, out, first, end) : matrix_rows<T, 0, false>(in, m, out, first, end);
  }
}

// Rows [first, first + count) split into runs of rows, one a thread (this one among them).
template <class Work>
void on_threads(std::int32_t first, std::int32_t count, unsigned threads, const Work& work) {
  // Runs of at least 16 rows.
  const auto most = static_cast<unsigned>(std::max<std::int32_t>(1, count / 16));
  threads = std::clamp(threads, 1u, most);
  const auto run = [&](unsigned k) {
    const auto from = static_cast<std::int32_t>(first + static_cast<std::int64_t>(count) * k / threads);
    const auto to = static_cast<std::int32_t>(first + static_cast<std::int64_t>(count) * (k + 1) / threads);
    work(from, to);
  };
  std::vector<std::thread> others;
  unsigned started = 1;
  try {
    for (; started < threads; ++started) others.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No thread to be had: this one takes the runs left.
  }
  for (unsigned k = started; k < threads; ++k) run(k);
  run(0);
  for (std::thread& t : others) t.join();
}

}  // namespace

YcbcrMatrix ycbcr_matrix(int matrix_coefficients, int colour_primaries, bool full_range) {
  YcbcrMatrix m;
  m.matrix = matrix_coefficients;
  m.full_range = full_range;
  const KrKb k = kr_kb(matrix_coefficients, colour_primaries);
  if (k.kb != 0 || k.kr != 0) {
    m.r_cr = 2 * (-k.kr + 1);
    m.g_cb = 2 * k.kb * (-k.kb + 1) / (k.kb + k.kr - 1);
    m.g_cr = 2 * k.kr * (-k.kr + 1) / (k.kb + k.kr - 1);
    m.b_cb = 2 * (-k.kb + 1);
  }
  return m;
}

void ycbcr_to_rgb(const YcbcrPlanes& in, const YcbcrMatrix& matrix, const RgbOutPlanes& out, std::int32_t first,
                  std::int32_t count) {
  const std::int32_t end = std::min(in.height, first + count);
  if (in.bits > 8) {
    rows<Wide>(in, matrix, PlanesOut<Wide>{out}, first, end);
  } else {
    rows<std::uint8_t>(in, matrix, PlanesOut<std::uint8_t>{out}, first, end);
  }
}

void ycbcr_to_rgb_on_threads(const YcbcrPlanes& in, const YcbcrMatrix& matrix, const RgbOutPlanes& out,
                             unsigned threads) {
  on_threads(0, in.height, threads,
             [&](std::int32_t from, std::int32_t to) { ycbcr_to_rgb(in, matrix, out, from, to - from); });
}

void ycbcr_to_pixels(const YcbcrPlanes& in, const YcbcrMatrix& matrix, std::uint32_t* pixels, std::int32_t first,
                     std::int32_t count) {
  const std::int32_t end = std::min(in.height, first + count);
  if (in.bits > 8) {
    rows<Wide>(in, matrix, PixelsOut<Wide>{pixels, in.width, first, in.bits - 8}, first, end);
  } else {
    rows<std::uint8_t>(in, matrix, PixelsOut<std::uint8_t>{pixels, in.width, first, 0}, first, end);
  }
}

void ycbcr_to_pixels_on_threads(const YcbcrPlanes& in, const YcbcrMatrix& matrix, std::uint32_t* pixels,
                                std::int32_t first, std::int32_t count, unsigned threads) {
  on_threads(first, count, threads, [&](std::int32_t from, std::int32_t to) {
    ycbcr_to_pixels(in, matrix, pixels + static_cast<std::ptrdiff_t>(from - first) * in.width, from, to - from);
  });
}

// The band handed to the threads and the threads' count of parts done, under one lock: the system's slim lock and
// condition variable where there is one (under Wine the C++ library's make a server call at every wait), else the
// C++ library's.
struct YcbcrBands::Shared {
#if defined(_WIN32)
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  void hold() { AcquireSRWLockExclusive(&lock); }
  void release() { ReleaseSRWLockExclusive(&lock); }
  void wait() { SleepConditionVariableSRW(&changed, &lock, INFINITE, 0); }
  void notify() { WakeAllConditionVariable(&changed); }
#else
  std::mutex lock;
  std::condition_variable_any changed;
  void hold() { lock.lock(); }
  void release() { lock.unlock(); }
  void wait() { changed.wait(lock); }
  void notify() { changed.notify_all(); }
#endif
  std::uint64_t band = 0;  // bands handed out so far
  std::uint32_t* pixels = nullptr;
  std::int32_t first = 0, count = 0;
  unsigned parts = 1;      // the threads and this one
  unsigned left = 0;       // parts of the band not yet made
  bool stop = false;
  std::vector<std::thread> threads;
};

YcbcrBands::YcbcrBands(const YcbcrPlanes& in, const YcbcrMatrix& matrix, unsigned threads,
                       const ColourConversion* colours)
    : in_(in), matrix_(matrix), colours_(colours && *colours ? colours : nullptr), shared_(std::make_unique<Shared>()) {
  try {
    for (unsigned k = 1; k < std::max(threads, 1u); ++k) {
      shared_->threads.emplace_back(&YcbcrBands::work, this, k);
      shared_->parts = k + 1;
    }
  } catch (const std::system_error&) {
    // Fewer threads: the parts are as many as there are.
  }
}

YcbcrBands::~YcbcrBands() {
  shared_->hold();
  shared_->stop = true;
  shared_->release();
  shared_->notify();
  for (std::thread& t : shared_->threads) t.join();
}

// Part `part` of `parts` of rows [first, first + count).
void YcbcrBands::make_part(std::uint32_t* pixels, std::int32_t first, std::int32_t count, unsigned part,
                           unsigned parts) const {
  const auto from = static_cast<std::int32_t>(first + static_cast<std::int64_t>(count) * part / parts);
  const auto to = static_cast<std::int32_t>(first + static_cast<std::int64_t>(count) * (part + 1) / parts);
  if (to <= from) return;
  std::uint32_t* const rows = pixels + static_cast<std::ptrdiff_t>(from - first) * in_.width;
  ycbcr_to_pixels(in_, matrix_, rows, from, to - from);
  if (colours_) colours_->convert(rows, static_cast<std::size_t>(to - from) * static_cast<std::size_t>(in_.width));
}

void YcbcrBands::work(unsigned part) {
  Shared& s = *shared_;
  std::uint64_t seen = 0;
  for (;;) {
    s.hold();
    while (!s.stop && s.band == seen) s.wait();
    if (s.stop) {
      s.release();
      return;
    }
    seen = s.band;
    std::uint32_t* const pixels = s.pixels;
    const std::int32_t first = s.first, count = s.count;
    const unsigned parts = s.parts;
    s.release();
    make_part(pixels, first, count, part, parts);
    s.hold();
    const bool last = --s.left == 0;
    s.release();
    if (last) s.notify();
  }
}

void YcbcrBands::make(std::uint32_t* pixels, std::int32_t first, std::int32_t count) {
  Shared& s = *shared_;
  if (s.threads.empty()) return make_part(pixels, first, count, 0, 1);
  s.hold();
  s.pixels = pixels;
  s.first = first;
  s.count = count;
  s.left = s.parts - 1;
  ++s.band;
  s.release();
  s.notify();
  make_part(pixels, first, count, 0, s.parts);
  s.hold();
  while (s.left != 0) s.wait();
  s.release();
}

}  // namespace tessary::decode
