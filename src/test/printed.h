#pragma once

// The two arguments of a "%.*s" conversion for a Sequence (a String, a
// payload), which need not be terminated and may have no characters at all:
//   PrintOutput("OnRead - %.*s\n", SCENARIO_TEXT(text));
#define SCENARIO_TEXT(sequence)                                                                    \
  static_cast<int>((sequence).Size), ((sequence).Data != nullptr ? (sequence).Data : "")
