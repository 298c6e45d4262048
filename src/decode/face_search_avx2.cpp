// The face detector's search with AVX2, used only where the processor has it.
//
// Only dlib's code here is compiled for AVX2: the standard library's headers (and the program's) come first,
// compiled for any processor, and the target changes after them. Their functions instantiated here are emitted
// as they are elsewhere, and the linker keeps one copy of each, so no code of theirs can carry an AVX2
// instruction into the rest of the program. dlib's namespace is renamed here, so that none of its templates,
// instantiated here for AVX2, is the one the portable search (or anything else) links to.
#include <bits/stdc++.h>
#include <immintrin.h>

#include "decode/face_detector.h"
#include "pixels/image.h"

#pragma GCC target("avx2")
// dlib chooses its SIMD code by the compiler's target macros, which the pragma leaves as they are in C++.
#define DLIB_HAVE_SSE2
#define DLIB_HAVE_SSE3
#define DLIB_HAVE_SSE41
#define DLIB_HAVE_AVX
#define DLIB_HAVE_AVX2
#define dlib tessary_dlib_avx2
#define TESSARY_FACE_SEARCH detect_faces_avx2
#include "decode/face_search.h"
