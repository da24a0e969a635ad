#pragma once

// The C callbacks of the C-interface scenario (test/api/api_scenario.h).
// Each prints one line on the standard output, naming itself first:
//
//   ConnCallbacks::Status - READY
//   ConnCallbacks::Listener - event: 1, msg: {"action":"ack",...}
//   BusCallbacks::Message - uuid: grid, topic: onSelect, msg: {...}
//   EventCallbacks::Listener - topic: window, type: 6, uuid: u, name: n, flag: 0
//   EventCallbacks::ObserverA - topic: window, type: 6, uuid: u, name: n, payload: {...}
//
// EventCallbacks::Listener also counts: the context of its event handle is
// an EventCounts, and each call adds 1 to the count of its type. Register
// each type once on such a handle, and once the runtime has acknowledged
// the registrations every registered type counts 1.

#include "corvane/corvane.h"

#include "sorrel/structure/map.h"

namespace Corvane::Test {

// Calls of EventCallbacks::Listener by event type; an absent type counts 0.
// It has no lock: only the listener, on the thread of the receive step,
// changes it.
using EventCounts = Sorrel::Structure::Map<int, int>;

namespace ConnCallbacks {
// Prints the status's name (NONE, CONNECT, READY, CLOSED or ERROR; empty for
// any other value); 0.
int Status(corvane_conn* conn, int status);
// Prints the direction (1 received, 0 sent) and the text; 0, which hands no
// received text to the families that listen.
int Listener(corvane_conn* conn, int direction, const char* data, int length);
} // namespace ConnCallbacks

namespace BusCallbacks {
// Prints the sender's uuid, the topic and the message; 0.
int Message(void* context, const char* uuid, const char* topic, const char* data, int length);
} // namespace BusCallbacks

namespace EventCallbacks {
// Prints the registration (flag 0) or unregistration (flag 1), and adds 1
// to the type's count in the EventCounts that is the handle's context; 0.
int Listener(corvane_event* event, const char* topic, int type, const char* uuid, const char* name,
             int flag);
// Print the event and its payload, each under its own name.
void ObserverA(corvane_event* event, const char* topic, int type, const char* uuid,
               const char* name, const char* payload, int length);
void ObserverB(corvane_event* event, const char* topic, int type, const char* uuid,
               const char* name, const char* payload, int length);
} // namespace EventCallbacks

} // namespace Corvane::Test
