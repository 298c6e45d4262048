#include "decode/face_detector.h"

namespace tessary {

bool face_search_uses_avx2() {
  // libgcc's answer counts AVX2 only where the system also saves the AVX registers.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}

std::vector<Rect> detect_faces(const Image& copy, FaceSearch search, FaceCode code) {
  if (code == FaceCode::Fastest && face_search_uses_avx2()) return detect_faces_avx2(copy, search);
  return detect_faces_portable(copy, search);
}

}  // namespace tessary
