// The face detector's search for any x86-64 processor (SSE2), with dlib as it is.
#define TESSARY_FACE_SEARCH detect_faces_portable
#include "decode/face_search.h"
