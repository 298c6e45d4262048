// Run by the build on the build machine itself: writes dlib's frontal face detector, as dlib serialises it, into
// the header named on its command line, for the detector to compile in (src/decode/face_detector.cpp). dlib's
// own header holds the detector compressed and expands it in get_serialized_frontal_faces(), which takes about
// 180 ms: once here instead of in every decoder process that looks for faces.
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string model = dlib::get_serialized_frontal_faces();
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "// Made by the build (cmake/third_party/dlib_model.cpp): dlib's frontal face detector, serialised.\n");
  std::fprintf(out, "inline constexpr unsigned long kSerialisedFrontalFacesSize = %zu;\n", model.size());
  std::fprintf(out, "inline constexpr char kSerialisedFrontalFaces[] =\n");
  for (size_t i = 0; i < model.size(); i += 64) {
    std::fputc('"', out);
    for (size_t j = i; j < std::min(model.size(), i + 64); ++j) {
      std::fprintf(out, "\\x%02x", static_cast<unsigned char>(model[j]));
    }
    std::fputs("\"\n", out);
  }
  std::fputs(";\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
