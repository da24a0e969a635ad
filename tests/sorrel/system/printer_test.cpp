#include "sorrel/system/printer.h"

#include "sorrel/platform/critical.h"
#include "sorrel/system/console.h"
#include "sorrel/system/sequence.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;

namespace {

// Set only in the process of the test that exits.
bool LoadAtExit = false;

// Made before and so destroyed after every static object without a priority,
// the Printer's own included: a load here is the load of a late destructor.
struct LateDestructor {
  ~LateDestructor() {
    if (!LoadAtExit)
      return;
    const int64_t errors = Console::Logged(Console::LOG_ERROR);
    if (Printer::Load("late", 4) == nullptr || Console::Logged(Console::LOG_ERROR) != errors ||
        !Printer::Critical().IsInitialised())
      _exit(1);
  }
};
LateDestructor Late __attribute__((init_priority(101)));

// A log line with a text from the ring, written by a static initialiser of
// this source before main, and before the Printer's own source is
// initialised (it is linked later).
struct EarlyLine {
  std::string Captured;

  EarlyLine() {
    ErrorCapture capture;
    SORREL_ERROR("EarlyLine::EarlyLine - %s\n", Printer::Load("written before main", 19));
    Captured = capture.Text();
  }
};
EarlyLine Early;

} // namespace

TEST(Printer, LogLineFromAStaticInitialiserPrintsInFull) {
  EXPECT_EQ(LogMessages(Early.Captured),
            std::vector<std::string>{"EarlyLine::EarlyLine - written before main\n"});
}

TEST(Printer, LargestTextFitsAndOneMoreIsRefused) {
  const std::string largest(Printer::Largest, 'x');
  const char* loaded = Printer::Load(largest.data(), Printer::Largest);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(loaded), largest);

  ConsoleCounts counts;
  ErrorCapture capture;
  const std::string tooLarge(Printer::Largest + 1, 'y');
  EXPECT_EQ(Printer::Load(tooLarge.data(), Printer::Largest + 1), nullptr);
  EXPECT_NE(capture.Text().find("Printer:Load - String is not large enough for output string.\n"),
            std::string::npos);
  EXPECT_EQ(counts.Errors(), 1);
}

TEST(Printer, RingWrapsWhenTheNextTextDoesNotFit) {
  // Start from the beginning of the ring: a full-size load always wraps.
  const std::string largest(Printer::Largest, 'z');
  const char* start = Printer::Load(largest.data(), Printer::Largest);

  const std::string first(2000, 'a'), second(2000, 'b'), third(2000, 'c');
  const char* a = Printer::Load(first.data(), 2000);
  EXPECT_EQ(a, start);
  const char* b = Printer::Load(second.data(), 2000);
  EXPECT_EQ(b, a + 2001);
  const char* c = Printer::Load(third.data(), 2000);
  EXPECT_EQ(c, start);
  EXPECT_EQ(std::string(b), second);
  EXPECT_EQ(std::string(c), third);
}

// With R bytes left behind the last text, a text of R - 1 characters and its
// terminator fill them exactly; one of R characters would put its terminator
// past the end of the ring, so it starts the ring again.
TEST(Printer, TextFillsTheRingExactlyOrWraps) {
  struct Case {
    int left;
    int size;
    bool wraps;
  };
  const Case cases[] = {
      {1, 0, false},     {1, 1, true},      {2, 1, false},       {2, 2, true},
      {2, 3, true},      {100, 99, false},  {100, 100, true},    {100, 101, true},
      {2000, 1999, false}, {2000, 2000, true},
  };
  const std::string largest(Printer::Largest, 'z');
  for (const Case& c : cases) {
    // A full-size load wraps to the start; the filler then wraps after it and
    // leaves `left` bytes behind itself.
    Printer::Load(largest.data(), Printer::Largest);
    const int filler = Printer::Capacity - c.left - 1;
    const char* start = Printer::Load(largest.data(), filler);
    const std::string text(c.size, 't');
    const char* loaded = Printer::Load(text.data(), c.size);
    EXPECT_EQ(loaded, c.wraps ? start : start + filler + 1) << c.left << " left, " << c.size;
    EXPECT_EQ(std::string(loaded), text);
    if (!c.wraps) {
      EXPECT_EQ(std::string(start, filler), std::string(filler, 'z')) << "the filler is intact";
    }
  }
}

TEST(Printer, EmptyTextTakesOneByteAndNullDataGivesNull) {
  const char* empty = Printer::Load("", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, '\0');
  const char* next = Printer::Load("x", 1);
  EXPECT_EQ(next, empty + 1);
  EXPECT_EQ(Printer::Load(nullptr, 3), nullptr);
  // A negative size copies nothing and writes only a terminator.
  const char* negative = Printer::Load("abc", -5);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(*negative, '\0');
  EXPECT_EQ(negative, next + 2);
}

TEST(PrinterConcurrency, EachThreadKeepsItsOwnText) {
  constexpr int Threads = 8;
  constexpr int Rounds = 10000;
  std::vector<int> mismatches(Threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([t, &mismatches] {
      const std::string mine = "thread-" + std::to_string(t) + std::string(40 + t, 'q');
      for (int round = 0; round < Rounds; ++round) {
        const char* loaded = Printer::Load(mine.data(), static_cast<int>(mine.size()));
        if (!loaded || mine != loaded)
          ++mismatches[t];
      }
    });
  }
  for (auto& worker : workers)
    worker.join();
  for (int t = 0; t < Threads; ++t)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Printer, LoadSequenceTerminatesCountedText) {
  const Substring slice = Substring("abcdef").Slice(2, 4);
  EXPECT_STREQ(Printer::LoadSequence(slice), "cd");
  EXPECT_EQ(Printer::LoadSequence(Substring()), nullptr);
}

// Text that already lies in the ring (a printed object passed on, say) may
// be loaded again, also when the ring wraps over it.
TEST(Printer, LoadsTextThatLiesInTheRing) {
  const std::string largest(Printer::Largest, 'z');
  Printer::Load(largest.data(), Printer::Largest);
  std::string first;
  for (int index = 0; index < 2000; ++index)
    first += static_cast<char>('a' + index % 26);
  const char* a = Printer::Load(first.data(), 2000);
  Printer::Load(largest.data(), 2000);
  const char* again = Printer::Load(a + 500, 1000);
  EXPECT_EQ(again, a);
  EXPECT_EQ(std::string(again), first.substr(500, 1000));
}

TEST(Printer, LoadsInDestructorsThatRunAtExit) {
  EXPECT_EXIT(
      {
        LoadAtExit = true;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
