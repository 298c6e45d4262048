// Included ahead of every source file of libde265 (its build's -include) so that libde265 takes its POSIX
// threads (the toolchain's winpthreads) instead of its Windows code.
//
// For _WIN32, libde265 makes each of its mutexes a kernel mutex (CreateMutex, WaitForSingleObject, ReleaseMutex)
// and each condition variable two kernel objects, and it keeps one mutex and one condition for every 64x64 block
// of a picture, locked as each block is decoded. Under Wine every one of those calls is a round trip to the Wine
// server: about 75,000 for a 12-megapixel photo, which doubled its decoding time. winpthreads locks and unlocks
// an uncontended mutex without leaving the process.
//
// libde265 asks only "#ifndef _WIN32" for that choice (threads.h, threads.cc) and for its aligned allocation
// (image.cc, given HAVE___MINGW_ALIGNED_MALLOC instead). The toolchain's own headers need _WIN32 while they are
// first read, so those are read here, before it is taken away.
#pragma once

#include <_mingw.h>
#include <windows.h>
#include <pthread.h>
#include <assert.h>
#include <malloc.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>
#ifdef __cplusplus
#include <algorithm>
#include <atomic>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>
#endif

#undef _WIN32
