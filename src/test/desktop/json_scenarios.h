#pragma once

// Write-and-read checks of the JSON model and the message values, run on the
// caller's thread. A check that fails writes its "[ASSERT] " line and the
// routine goes on.

namespace Corvane::Test {

// Reads a number text as an integer, parses a sample message and prints it
// back character for character, writes a payload that holds a 421-character
// trade record as a string and parses what it wrote, and reads a sample
// acknowledgement as a message.
void JsonTest();

// Builds a payload of random numbers, each the member named by its own
// decimal text, writing and copying it on every step and emptying it every
// hundred steps, then prints the last hundred on the standard output:
//   Payload:
//
//   {"-1534":-1534,"27":27,...}
//
void PayloadTest();

} // namespace Corvane::Test
