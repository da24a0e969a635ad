/*
 * Makes the events handle without a lock: when two first calls race, the loser deletes its own and
 * answers the winner's, which the failed exchange put into `present`.
 */
#include "corvane/corvane_provider.h"

ProviderHandle::~ProviderHandle() { delete Handle.load(); }

corvane_events* ProviderHandle::EventsOf(Corvane::Desktop::EventsProvider* provider) {
  corvane_events* present = Handle.load();
  if (present)
    return present;
  auto* made = new corvane_events(provider);
  if (Handle.compare_exchange_strong(present, made))
    return made;
  delete made;
  return present;
}
