#include "support/platform_refusal.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

// These definitions take the place of the C library's in the test
// executables. Outside a refusal they hand every call on to the next
// definition: the C library's, or that of a sanitizer which wraps it.

namespace {

thread_local bool RefusingThreads = false;
thread_local bool RefusingMutexes = false;

template <typename Function> Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int pthread_create(pthread_t* __restrict thread,
                              const pthread_attr_t* __restrict attributes, void* (*start)(void*),
                              void* __restrict argument) __THROWNL {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = Next<Create>("pthread_create");
  if (RefusingThreads)
    return EAGAIN;
  return next(thread, attributes, start, argument);
}

extern "C" int pthread_mutex_init(pthread_mutex_t* mutex,
                                  const pthread_mutexattr_t* attributes) __THROW {
  using Init = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);
  static const Init next = Next<Init>("pthread_mutex_init");
  if (RefusingMutexes)
    return ENOMEM;
  return next(mutex, attributes);
}

namespace Sorrel::Test {

PlatformRefusal::PlatformRefusal(Kind kind) {
  (kind == REFUSE_THREADS ? RefusingThreads : RefusingMutexes) = true;
}

PlatformRefusal::~PlatformRefusal() { RefusingThreads = RefusingMutexes = false; }

} // namespace Sorrel::Test
