/*
 * Checks a random generator whose state is an array of words, an index and a carry. Single steps
 * are compared with worked results, seeding is checked through the ranges it leaves, and two
 * threads then step one shared generator. A second generator with the same starting state replays
 * that sequence on one thread as the reference.
 */
#include "sorrel/system/random.h"

#include "sorrel/platform/callback_thread.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Test::Flag;

namespace {

struct Caller {
  // Not owned. The generator has to outlive the thread that steps it.
  Random::Generator* Shared = nullptr;
  std::vector<int> Values;
  Flag Done;
};

constexpr int Calls = 100000;

// The thread's context must point to a Caller that outlives the run. The static generator's
// results are dropped and only the shared one's are kept. Done is raised after the last value is
// stored.
void Call(CallbackThread* thread) {
  auto* caller = static_cast<Caller*>(thread->Context);
  for (int call = 0; call < Calls; ++call) {
    Random::Next();
    caller->Values.push_back(caller->Shared->Next());
  }
  caller->Done.Raise();
}

} // namespace

TEST(Random, StepsTheState) {
  struct Case {
    uint32_t Word, Carry;
    int Result;
    uint32_t CarryAfter;
  };
  // The second case takes the branch where x passes 0xFFFFFFFE.
  for (const Case& c : {Case{1, 0, -18784, 0}, Case{0, 0xFFFFFFFFu, -2, 1},
                        Case{0xFFFFFFFFu, 0, -2, 18782}}) {
    // Starting at index 4095 makes the step wrap to word 0, the one word supplied. With 18782 as
    // the multiplier, word 1 and carry 0 give 18782, and 0xFFFFFFFE minus 18782 is -18784 as a
    // signed int.
    const auto generator = std::make_unique<Random::Generator>(&c.Word, 1, c.Carry, 4095);
    EXPECT_EQ(generator->Next(), c.Result) << c.Word << " " << c.Carry;
    EXPECT_EQ(generator->Index(), 0u) << "the index wraps to the first word";
    EXPECT_EQ(generator->Word(0), static_cast<uint32_t>(c.Result));
    EXPECT_EQ(generator->Carry(), c.CarryAfter);
  }
}

TEST(Random, SeedsOnTheFirstStep) {
  const auto generator = std::make_unique<Random::Generator>();
  generator->Seed();
  EXPECT_LT(generator->Carry(), Random::Generator::Multiplier);
  EXPECT_EQ(generator->Index(), 4095u);
  int nonzero = 0;
  for (int index = 0; index < Random::Generator::Words; ++index)
    nonzero += generator->Word(index) != 0;
  EXPECT_GT(nonzero, Random::Generator::Words / 2);

  const auto fresh = std::make_unique<Random::Generator>();
  fresh->Next();
  EXPECT_EQ(fresh->Index(), 0u);
  // The bound is one higher than after seeding because a step can leave the carry equal to the
  // multiplier.
  EXPECT_LT(fresh->Carry(), Random::Generator::Multiplier + 1);
}

TEST(RandomConcurrency, EveryCallIsOneWholeStep) {
  std::vector<uint32_t> words(Random::Generator::Words);
  for (size_t index = 0; index < words.size(); ++index)
    words[index] = static_cast<uint32_t>(index * 2654435761u);
  // Both generators get the same words, carry and index, so the second can replay what the first
  // hands out.
  const auto shared = std::make_unique<Random::Generator>(words.data(), Random::Generator::Words, 7, 4095);
  const auto alone = std::make_unique<Random::Generator>(words.data(), Random::Generator::Words, 7, 4095);

  Caller first, second;
  first.Shared = second.Shared = shared.get();
  CallbackThread one(&Call, &first);
  CallbackThread two(&Call, &second);
  one.Start();
  two.Start();
  ASSERT_TRUE(first.Done.Wait(std::chrono::seconds(60)));
  ASSERT_TRUE(second.Done.Wait(std::chrono::seconds(60)));
  one.Join();
  two.Join();

  // Steps under one lock give the values of one sequence, shared out.
  std::vector<int> together = first.Values;
  together.insert(together.end(), second.Values.begin(), second.Values.end());
  std::vector<int> sequence;
  for (int call = 0; call < 2 * Calls; ++call)
    sequence.push_back(alone->Next());
  // Which thread draws which value depends on scheduling, so both lists are sorted and compared as
  // collections of 200000 values. A step lost or taken twice would change the collection.
  std::sort(together.begin(), together.end());
  std::sort(sequence.begin(), sequence.end());
  EXPECT_EQ(together, sequence);
  EXPECT_EQ(shared->Carry(), alone->Carry());
}
