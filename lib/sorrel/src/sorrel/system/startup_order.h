#pragma once

// The order of the static objects that do work as a program starts and ends,
// or as the shared library is loaded and unloaded: they are constructed in
// the order of their places below, before any static object of the same
// program or library without a place, and destroyed in the reverse order,
// after every such object.
// Each object is defined in its own class's source and names its place
// there, so that the order holds whatever order the objects are linked in:
//
//   SORREL_STARTUP(STARTUP_SOCKETS) Sockets Sockets::Library;
//
// The two adapter objects come first, so that they exist before Sorrel's
// objects and outlive them; Sorrel knows them by their places alone.
//
// The other static objects have no step of their own: the Printer's lock is
// constant-initialised and never destroyed, the URL scheme table,
// PrimeOffsets and the real constants of numbers.h are constant data, and
// the containers' null elements are made per thread by the misses that need
// them. The static objects without a place depend on none of these.

namespace Sorrel::System {

// The null slot that a JSON object's lookup of a missing member answers.
constexpr int STARTUP_JSON_NULL = 101;
// The empty value that a message payload's lookup of a missing member answers.
constexpr int STARTUP_EMPTY_VALUE = 102;
// Sockets::Library, which starts the socket library and cleans it up.
constexpr int STARTUP_SOCKETS = 103;
// The CallbackRunner; constant-initialised, so only its destruction, which
// frees its wait conditions, takes this place.
constexpr int STARTUP_CALLBACK_RUNNER = 104;

} // namespace Sorrel::System

// Gives a static object's definition its place in the order above.
#define SORREL_STARTUP(place) __attribute__((init_priority(place)))
