# Little CMS, which converts the colours of pictures with an embedded ICC profile to sRGB (cmake/lcms2 builds it
# from the unpacked source; lcms2 has no CMake build of its own).
tessary_library_source(LCMS2 lcms2 include/lcms2.h)
tessary_small_library(LCMS2 lcms2 LCMS2_SOURCE liblcms2.a)
