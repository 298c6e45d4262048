// Included ahead of every source file of libde265 (its build's -include) so that libde265 takes its POSIX
// threads code, with its mutexes and condition variables made the system's slim locks and condition variables.
//
// For _WIN32, libde265 makes each of its mutexes a kernel mutex (CreateMutex, WaitForSingleObject, ReleaseMutex)
// and each condition variable two kernel objects, and it keeps one mutex and one condition for every 64x64 block
// of a picture, locked as each block is decoded. Under Wine every one of those calls is a round trip to the Wine
// server: about 75,000 for a 12-megapixel photo, which doubled its decoding time. winpthreads would still make
// two semaphores for each condition variable; an SRWLOCK and a CONDITION_VARIABLE are one pointer each, made and
// used without the kernel unless a thread has to wait. Its threads stay winpthreads' (pthread_create).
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

// winpthreads' pthread_mutex_t and pthread_cond_t are one pointer each, as are SRWLOCK and CONDITION_VARIABLE.
static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK) && sizeof(pthread_cond_t) == sizeof(CONDITION_VARIABLE),
              "libde265's locks are kept in winpthreads' types");
#define pthread_mutex_init(m, attributes) InitializeSRWLock((PSRWLOCK)(m))
#define pthread_mutex_destroy(m) ((void)(m))
#define pthread_mutex_lock(m) AcquireSRWLockExclusive((PSRWLOCK)(m))
#define pthread_mutex_unlock(m) ReleaseSRWLockExclusive((PSRWLOCK)(m))
#define pthread_cond_init(c, attributes) InitializeConditionVariable((PCONDITION_VARIABLE)(c))
#define pthread_cond_destroy(c) ((void)(c))
#define pthread_cond_broadcast(c) WakeAllConditionVariable((PCONDITION_VARIABLE)(c))
#define pthread_cond_signal(c) WakeConditionVariable((PCONDITION_VARIABLE)(c))
#define pthread_cond_wait(c, m) SleepConditionVariableSRW((PCONDITION_VARIABLE)(c), (PSRWLOCK)(m), INFINITE, 0)
