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
thread_local bool RefusingRecursion = false;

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

extern "C" int pthread_mutexattr_settype(pthread_mutexattr_t* attributes, int type) __THROW {
  using SetType = int (*)(pthread_mutexattr_t*, int);
  static const SetType next = Next<SetType>("pthread_mutexattr_settype");
  if (RefusingRecursion && type == PTHREAD_MUTEX_RECURSIVE)
    return EINVAL;
  return next(attributes, type);
}

namespace Sorrel::Test {

PlatformRefusal::PlatformRefusal(Kind kind) {
  switch (kind) {
  case REFUSE_THREADS:
    RefusingThreads = true;
    break;
  case REFUSE_MUTEXES:
    RefusingMutexes = true;
    break;
  case REFUSE_RECURSION:
    RefusingRecursion = true;
    break;
  }
}

PlatformRefusal::~PlatformRefusal() {
  RefusingThreads = RefusingMutexes = RefusingRecursion = false;
}

} // namespace Sorrel::Test
