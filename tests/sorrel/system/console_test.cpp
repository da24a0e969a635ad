/*
 * Checks the console macros by capturing what they write to the error output and reading the text
 * back. ErrorCapture collects the text and ConsoleCounts says how often a level fired. Matches
 * then compares a line piece by piece, because the clock time and the source line number vary from
 * run to run. Zone pins the time zone where a test expects an exact stamp, and a threaded test
 * asks for stamps from several threads at once.
 */
#include "sorrel/system/console.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;

namespace {

// Checks "<prefix>[TIME:Thu Dec 10 2026 03:05:00 PM] [SOURCE:<this file>,<line>] <message>".
bool Matches(const std::string& text, const std::string& prefix, const std::string& message) {
  // A stands for an upper-case letter, a for a lower-case one, 9 for a digit and X for A or P.
  // Other characters, such as the final M, stand for themselves.
  const std::string shape = "Aaa Aaa 99 9999 99:99:99 XM";
  const std::string source = "] [SOURCE:tests/sorrel/system/console_test.cpp,";
  std::size_t at = 0;
  auto take = [&](const std::string& expected) {
    // The position moves on only over characters already found, so it can't pass the end of the
    // text. At the very end the comparison sees an empty piece and fails instead of throwing.
    if (text.compare(at, expected.size(), expected) != 0)
      return false;
    at += expected.size();
    return true;
  };
  if (!take(prefix) || !take("[TIME:"))
    return false;
  for (char kind : shape) {
    if (at >= text.size())
      return false;
    // The ctype functions need a value in the range of unsigned char; a negative plain char would
    // be undefined behaviour.
    const unsigned char c = static_cast<unsigned char>(text[at++]);
    const bool fits = kind == 'A'   ? std::isupper(c)
                      : kind == 'a' ? std::islower(c)
                      : kind == '9' ? std::isdigit(c)
                      : kind == 'X' ? (c == 'A' || c == 'P')
                                    : c == static_cast<unsigned char>(kind);
    if (!fits)
      return false;
  }
  if (!take(source))
    return false;
  // The line number may have any length but needs at least one digit, so the start is kept for the
  // check below.
  const std::size_t digits = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    ++at;
  // The order matters: take moves the position past the bracket and blank before substr reads the
  // rest. The rest must equal the message exactly, line end included.
  return at > digits && take("] ") && text.substr(at) == message;
}

// Sets TZ for the lifetime of the object.
class Zone {
public:
  explicit Zone(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag tells an unset TZ from an empty one, so the destructor can restore either state.
    if (const char* old = std::getenv("TZ"))
      Saved = old, HadZone = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~Zone() {
    if (HadZone)
      setenv("TZ", Saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::string Saved;
  bool HadZone = false;
};

} // namespace

TEST(Console, FailedAssertionWritesOneLineAndGoesOn) {
  ConsoleCounts counts;
  ErrorCapture capture;
  int Size = -1;
  SORREL_ASSERT(Size >= 0);
  const bool reachedNext = true;
  EXPECT_TRUE(Matches(capture.Text(), "[ASSERT] ", "Size >= 0\n")) << capture.Text();
  EXPECT_TRUE(reachedNext);
  EXPECT_EQ(counts.Assertions(), 1);
}

TEST(Console, PassingAssertionWritesNothing) {
  ConsoleCounts counts;
  ErrorCapture capture;
  int calls = 0;
  SORREL_ASSERT(++calls == 1);
  EXPECT_EQ(calls, 1) << "the condition is evaluated exactly once";
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(counts.Assertions(), 0);
}

TEST(Console, LevelsShareTheLineShape) {
  ConsoleCounts counts;
  std::string error, warning, failure, trace;
  {
    // Each level gets a capture in a block of its own, so each string holds one line. The counts
    // object outlives the blocks and sees the four calls together.
    ErrorCapture capture;
    SORREL_ERROR("Sample::Run - Error %d\n", 7);
    error = capture.Text();
  }
  {
    ErrorCapture capture;
    SORREL_WARNING("Sample::Run - %s\n", "careful");
    warning = capture.Text();
  }
  {
    ErrorCapture capture;
    SORREL_FAILURE("Sample::Run");
    failure = capture.Text();
  }
  {
    ErrorCapture capture;
    SORREL_TRACE();
    trace = capture.Text();
  }
  EXPECT_TRUE(Matches(error, "[ERROR] ", "Sample::Run - Error 7\n")) << error;
  EXPECT_TRUE(Matches(warning, "[WARNING] ", "Sample::Run - careful\n")) << warning;
  // No line end is expected here because the macro adds none to its text; the trace below consists
  // of a line end alone.
  EXPECT_TRUE(Matches(failure, "[FAILURE] ", "Sample::Run")) << failure;
  EXPECT_TRUE(Matches(trace, "[TRACE] ", "\n")) << trace;
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_EQ(counts.Warnings(), 1);
  EXPECT_EQ(counts.Failures(), 1);
  EXPECT_EQ(counts.Assertions(), 0);
}

TEST(Console, TimestampInUtcReadsTwelveHourClock) {
  Zone utc("UTC");
  // Years count from 1900 and months from 0, so month 11 is December. With hour 15 the stamp reads
  // 03 PM, and with hour 0 it reads 12 AM.
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 10;
  when.tm_hour = 15;
  when.tm_min = 5;
  EXPECT_STREQ(Timestamp(timegm(&when)), "Thu Dec 10 2026 03:05:00 PM");
  when.tm_hour = 0;
  EXPECT_STREQ(Timestamp(timegm(&when)), "Thu Dec 10 2026 12:05:00 AM");
}

// Each thread formats into a buffer of its own: a stamp is never overwritten
// by another thread's.
TEST(ConsoleConcurrency, TimestampsOfThreadsStayApart) {
  constexpr int Threads = 4;
  constexpr int Rounds = 2000;
  std::time_t when[Threads];
  // Copies are kept as strings and made before the threads start, so later calls to Timestamp
  // can't change what is compared against.
  std::string expected[Threads];
  for (int t = 0; t < Threads; ++t) {
    // Days, hours and minutes apart, so that every stamp differs.
    when[t] = 1796915100 + t * (86400 + 3600 + 60);
    expected[t] = Timestamp(when[t]);
  }
  std::vector<int> mismatches(Threads, 0);
  std::vector<std::thread> workers;
  // The index is captured by value because the loop goes on changing it. Each worker writes just
  // its own slot of mismatches, so no lock is needed, and the main thread reads the slots after
  // joining.
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round)
        if (expected[t] != Timestamp(when[t]))
          ++mismatches[t];
    });
  for (auto& worker : workers)
    worker.join();
  for (int t = 0; t < Threads; ++t)
    EXPECT_EQ(mismatches[t], 0) << expected[t];
}

TEST(Console, PrintNullPrintsNothing) {
  ErrorCapture capture;
  PrintNull("%s %d\n", "nothing", 1);
  EXPECT_EQ(capture.Text(), "");
}
