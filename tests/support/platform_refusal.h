#pragma once

namespace Sorrel::Test {

// While one lives, the platform refuses one kind of request made by the
// calling thread: REFUSE_THREADS makes pthread_create answer EAGAIN (as when
// the system has no room for another thread), REFUSE_MUTEXES makes
// pthread_mutex_init answer ENOMEM, REFUSE_RECURSION makes
// pthread_mutexattr_settype answer EINVAL for recursive mutexes, REFUSE_NAMES
// makes getaddrinfo and getnameinfo answer EAI_NONAME (as for a name or
// address nobody knows, without asking any name server), and
// REFUSE_RENAME_FLAGS makes renameat2 answer EINVAL for any flags (as a file
// system that cannot rename without replacing). Other threads, and other
// requests, are served as usual. Refusals cannot nest.
class PlatformRefusal {
public:
  enum Kind {
    REFUSE_THREADS,
    REFUSE_MUTEXES,
    REFUSE_RECURSION,
    REFUSE_NAMES,
    REFUSE_RENAME_FLAGS
  };

  explicit PlatformRefusal(Kind kind);
  ~PlatformRefusal();
  PlatformRefusal(const PlatformRefusal&) = delete;
  PlatformRefusal& operator=(const PlatformRefusal&) = delete;
};

} // namespace Sorrel::Test
