/* Loads the shared library as a host program loads a plug-in, linking
 * neither the library nor Sorrel: it opens the library, closes it, finds it
 * gone, and opens and closes it once more.
 *
 * Meanwhile it watches the library's static objects through the C++
 * run-time's exit registry: each static object with a destructor registers it
 * with __cxa_atexit right after its construction, and closing the library
 * runs what the library registered, latest first. This program defines
 * __cxa_atexit itself (exported, so that the library binds to it), records
 * each registration and passes a recording stand-in on to the C library's
 * own, so that it sees the objects' construction and their destruction, in
 * order.
 *
 * Run by a test with the library's path as its one argument; exits 0 when
 * every check held, and names each check that failed on its output. */

#define _GNU_SOURCE /* RTLD_NEXT and RTLD_NOLOAD */

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void (*destructor_fn)(void*);
typedef int (*register_fn)(destructor_fn, void*, void*);

/* A destructor registered while the program watched. */
struct registration {
  destructor_fn destructor;
  void* object;
  int ran; /* when it ran: 1 for the first destruction seen, 0 before */
};

/* Entries are never reused: a registration of a library that stays loaded
 * (the C++ run-time's own) runs only at exit. */
enum { LARGEST = 1024 };
static struct registration registrations[LARGEST];
static int registered;
static int destroyed;
/* The first registration of the latest load. */
static int first;
static int watching;
static int failures;

static register_fn next_register(void) {
  static register_fn next;
  if (!next) {
    void* found = dlsym(RTLD_NEXT, "__cxa_atexit");
    memcpy(&next, &found, sizeof next);
  }
  return next;
}

static void run_recorded(void* entry) {
  struct registration* registration = entry;
  registration->ran = ++destroyed;
  registration->destructor(registration->object);
}

int __cxa_atexit(destructor_fn destructor, void* object, void* library) {
  if (watching && registered < LARGEST) {
    struct registration* registration = &registrations[registered++];
    registration->destructor = destructor;
    registration->object = object;
    registration->ran = 0;
    return next_register()(run_recorded, registration, library);
  }
  return next_register()(destructor, object, library);
}

static void check(int holds, const char* failure) {
  if (!holds) {
    printf("load_program: %s\n", failure);
    ++failures;
  }
}

/* The static objects with steps, in the order of their construction, each
 * known by its destructor. */
static const char* const names[] = {"the JSON null slot", "the empty payload value",
                                    "Sockets::Library", "the CallbackRunner"};
static const char* const destructors[] = {"_ZN6Sorrel7Generic8VariableIPN7Corvane9JsonValueEED1Ev",
                                          "_ZN7Corvane7Desktop5ValueD1Ev",
                                          "_ZN6Sorrel7Network7SocketsD1Ev",
                                          "_ZN6Sorrel6System14CallbackRunnerD1Ev"};
enum { OBJECTS = sizeof destructors / sizeof destructors[0] };

/* The registration of the named destructor made while watching, or null
 * when there is none or more than one. */
static struct registration* registration_of(void* library, const char* name) {
  struct registration* found = NULL;
  void* symbol = dlsym(library, name);
  int count = 0;
  int i;
  for (i = first; i < registered; ++i) {
    void* destructor;
    memcpy(&destructor, &registrations[i].destructor, sizeof destructor);
    if (symbol && destructor == symbol) {
      found = &registrations[i];
      ++count;
    }
  }
  if (count != 1) {
    printf("load_program: %s registered %d times\n", name, count);
    ++failures;
    return NULL;
  }
  return found;
}

static void* load(const char* path) {
  void* library;
  first = registered;
  watching = 1;
  library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  watching = 0;
  if (!library)
    printf("load_program: %s\n", dlerror());
  return library;
}

/* Whether the library's sockets are marked started. */
static int sockets_started(void* library) {
  const volatile unsigned char* active = dlsym(library, "_ZN6Sorrel7Network7Sockets6ActiveE");
  return active && *active;
}

static int loaded(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (library)
    dlclose(library);
  return library != NULL;
}

int main(int argc, char** argv) {
  struct registration* objects[OBJECTS];
  void* library;
  int i;
  if (argc != 2) {
    printf("usage: load_program LIBRARY\n");
    return 2;
  }

  library = load(argv[1]);
  if (!library)
    return 1;
  for (i = 0; i < OBJECTS; ++i)
    objects[i] = registration_of(library, destructors[i]);
  check(sockets_started(library), "the sockets are not started by the load");
  if (dlclose(library) != 0)
    check(0, dlerror());
  for (i = 0; i < OBJECTS; ++i) {
    if (!objects[i])
      continue;
    if (!objects[i]->ran) {
      printf("load_program: %s is not destroyed when the library is closed\n", names[i]);
      ++failures;
    }
    if (i > 0 && objects[i - 1] &&
        (objects[i - 1] > objects[i] || objects[i - 1]->ran < objects[i]->ran)) {
      printf("load_program: %s is not constructed before %s and destroyed after it\n", names[i - 1],
             names[i]);
      ++failures;
    }
  }
  check(!loaded(argv[1]), "the library is still loaded after its close");

  /* A new load constructs everything again. */
  library = load(argv[1]);
  if (!library)
    return 1;
  check(registration_of(library, destructors[2]) != NULL,
        "a new load does not make the sockets again");
  check(sockets_started(library), "the sockets are not started by the new load");
  if (dlclose(library) != 0)
    check(0, dlerror());
  check(!loaded(argv[1]), "the library is still loaded after its second close");
  return failures == 0 ? 0 : 1;
}
