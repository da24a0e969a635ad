#pragma once

// The console program's survey loops, over the C interface's survey
// services (corvane/corvane.h).
//
//   SurveyServerLoop();     // asks the machine for runtimes, for ever
//
// SurveyServerLoop is what the program runs: each pass creates a survey
// server, runs one survey of 1000 ms on its thread, destroys it and sleeps
// one second; the replies are dropped. SurveyResponderLoop is the form that
// also answers: two survey clients reply with SurveyVersionReply's text for
// the life of the process, and the server's surveys last 5000 ms. Neither
// returns, and neither checks a result: the services print their own
// progress and log their failures.

namespace Corvane::Test {

// Runs survey after survey until the process ends.
[[noreturn]] void SurveyServerLoop();

// The survey server's reply receiver: takes the reply and drops it; 0.
int SurveyReceiver(void* context, const char* data, int length);

// Starts two answering survey clients, then runs surveys of 5000 ms until
// the process ends.
[[noreturn]] void SurveyResponderLoop();

// The survey clients' reply provider: a one-line JSON object whose
// "version" is 3.0.0 and a random last digit, with the "aliases"
// "3.0.1.0", "latest" and "v29":
//   {"version": "3.0.0.7", "aliases": ["3.0.1.0","latest","v29"]}
// Points *data and *length at the text; 0. Each thread has a text of its
// own, valid until that thread's next call, so two responders never write
// over a reply the other is sending.
int SurveyVersionReply(void* context, const char** data, int* length);

} // namespace Corvane::Test
