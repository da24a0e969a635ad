/*
 * Makes chosen system calls fail on demand, for the calling thread alone. A PlatformRefusal sets
 * one thread-local flag, which the replaced functions read when called: if it applies they return
 * an error at once, and otherwise they forward the arguments unchanged. The destructor clears the
 * flags again.
 */
#include "support/platform_refusal.h"

#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/socket.h>

// These definitions take the place of the C library's in the test
// executables. Outside a refusal they hand every call on to the next
// definition: the C library's, or that of a sanitizer which wraps it.

namespace {

// Thread-local, so a flag needs no lock and a refusal has to be made on the thread whose calls
// should fail.
thread_local bool RefusingThreads = false;
thread_local bool RefusingMutexes = false;
thread_local bool RefusingRecursion = false;
thread_local bool RefusingNames = false;
thread_local bool RefusingRenameFlags = false;

// Looks past this object's own definitions, which would otherwise be found again and recurse
// without end. The caller names the function type, and it must match the real signature.
template <typename Function> Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int pthread_create(pthread_t* __restrict thread,
                              const pthread_attr_t* __restrict attributes, void* (*start)(void*),
                              void* __restrict argument) __THROWNL {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // The static keeps the address after the first call, so later calls skip dlsym. The first call
  // looks it up even when it is refused.
  static const Create next = Next<Create>("pthread_create");
  // The pthread functions return their error number and do not report through errno. Nothing is
  // written to thread, so it holds no thread to join.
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
  // Other types still go through, so a plain or error-checking mutex can be set up during this
  // refusal.
  if (RefusingRecursion && type == PTHREAD_MUTEX_RECURSIVE)
    return EINVAL;
  return next(attributes, type);
}

extern "C" int getaddrinfo(const char* __restrict name, const char* __restrict service,
                           const addrinfo* __restrict hints, addrinfo** __restrict result) {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const Lookup next = Next<Lookup>("getaddrinfo");
  // Returns before result is written, so there is no list to free.
  if (RefusingNames)
    return EAI_NONAME;
  return next(name, service, hints, result);
}

extern "C" int getnameinfo(const sockaddr* __restrict address, socklen_t length,
                           char* __restrict host, socklen_t hostLength, char* __restrict service,
                           socklen_t serviceLength, int flags) {
  using Lookup = int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);
  static const Lookup next = Next<Lookup>("getnameinfo");
  if (RefusingNames)
    return EAI_NONAME;
  return next(address, length, host, hostLength, service, serviceLength, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) __THROW {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const Rename next = Next<Rename>("renameat2");
  // With flags 0 the call is a plain rename and goes through. Unlike the pthread functions, this
  // one reports by -1 and errno.
  if (RefusingRenameFlags && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return next(fromFolder, from, toFolder, to, flags);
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
  case REFUSE_NAMES:
    RefusingNames = true;
    break;
  case REFUSE_RENAME_FLAGS:
    RefusingRenameFlags = true;
    break;
  }
}

PlatformRefusal::~PlatformRefusal() {
  // Clears all five flags, whichever was set: the end of an inner refusal would end an outer one
  // on the same thread too.
  RefusingThreads = RefusingMutexes = RefusingRecursion = RefusingNames = RefusingRenameFlags =
      false;
}

} // namespace Sorrel::Test
