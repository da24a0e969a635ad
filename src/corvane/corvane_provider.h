#pragma once

// ProviderHandle: what the window and notification handles of the C
// interface share: the connection handle they were made on, and the events
// handle of their provider, made on first use and the same ever after.
//
// The events handle is deleted with this base, that is after the derived
// handle's destructor has deleted the provider, which may call the events
// handle's adapters until it is gone.

#include "corvane/corvane_conn.h"
#include "corvane/corvane_event.h"
#include "corvane/events.h"

#include <atomic>

struct ProviderHandle {
  explicit ProviderHandle(corvane_conn* conn) : Conn(conn) {}
  ~ProviderHandle();
  ProviderHandle(const ProviderHandle&) = delete;
  ProviderHandle& operator=(const ProviderHandle&) = delete;

  // The events handle of the provider, made on the first call (two first
  // calls at once keep one).
  corvane_events* EventsOf(Corvane::Desktop::EventsProvider* provider);

  corvane_conn* const Conn;

private:
  std::atomic<corvane_events*> Handle{nullptr};
};
