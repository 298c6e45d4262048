# giflib's decoder (cmake/giflib builds it from the unpacked source; giflib has no CMake build of its own).
tessary_library_source(GIF giflib gif_lib.h)
tessary_small_library(GIF giflib GIFLIB_SOURCE libgif.a)
