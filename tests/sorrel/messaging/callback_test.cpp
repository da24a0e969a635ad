/*
 * Checks that a callback stores a plain function or an object with a member function and calls it
 * with the right arguments on the right object. The tests read the stored Type, Length, That and
 * Adjustment, then make the call and compare its result. The small classes below supply the
 * awkward layouts: a second base, an override and a virtual base, where the address of the object
 * differs from the address the member expects. The last two tests call callbacks that lack a
 * function or an object and look at the assertions and the default result.
 */
#include "sorrel/messaging/callback.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Sorrel::Messaging;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;

namespace {

int Seven() { return 7; }
int Negate(int value) { return -value; }
int Subtract(int left, int right) { return left - right; }
void Append(std::string& text, char c) { text += c; }

class Counter {
public:
  int Add(int amount) { return Total += amount; }
  int Total = 0;
};

class First {
public:
  virtual ~First() = default;
  int FirstValue = 1;
};

class Second {
public:
  virtual ~Second() = default;
  // Returns the address the member was really called on, so a test can tell a right adjustment
  // from one that merely happens to read a plausible value.
  const Second* Self() { return this; }
  int Read() { return SecondValue; }
  virtual int Name() { return 2; }
  int SecondValue = 20;
};

// Second comes after First, which has virtual functions and data, so the Second part does not
// start at the address of the whole object.
class Both : public First, public Second {
public:
  int Name() override { return 3; }
};

// Virtual inheritance gives Diamond a single Second, shared by Left and Right, so its conversion
// to Second is not ambiguous.
class Left : public virtual Second {};
class Right : public virtual Second {};
class Diamond : public First, public Left, public Right {};

// True when the capture holds an assertion line that ends with the condition.
bool HasAssertion(const std::string& text, const std::string& condition) {
  return text.find("[ASSERT] ") != std::string::npos &&
         text.find("] " + condition + "\n") != std::string::npos;
}

} // namespace

TEST(Callback, IsSetOnlyWithAFunction) {
  EXPECT_FALSE((Callback<int>().IsSet()));
  EXPECT_TRUE((Callback<int>(&Seven).IsSet()));
  EXPECT_FALSE((Callback<int>(static_cast<int (*)()>(nullptr)).IsSet()));
  Counter counter;
  EXPECT_TRUE((Callback<int, int>(&counter, &Counter::Add).IsSet()));
  // An object alone does not make a callback set: with a null member pointer it counts as empty.
  EXPECT_FALSE((Callback<int, int>(&counter, static_cast<int (Counter::*)(int)>(nullptr)).IsSet()));

  Callback<int> cleared(&Seven);
  cleared.Clear();
  EXPECT_FALSE(cleared.IsSet());
  EXPECT_EQ(cleared.Type, CALL_TYPE_EMPTY);
  EXPECT_EQ(cleared.Length, 0);
}

TEST(Callback, PlainFunctionsReceiveTheArgumentsAndReturnTheResult) {
  Callback<int> none(&Seven);
  Callback<int, int> one(&Negate);
  Callback<int, int, int> two(&Subtract);
  EXPECT_EQ(none.Type, CALL_TYPE_FUNCTION);
  EXPECT_EQ(none.Length, 1);
  EXPECT_EQ(none.That, nullptr);
  EXPECT_EQ(none.Call(), 7);
  EXPECT_EQ(one.Call(5), -5);
  EXPECT_EQ(two.Call(10, 3), 7);

  // The reference must pass through the call unchanged, for a copy made on the way would leave the
  // text at "a".
  std::string text = "a";
  Callback<void, std::string&, char> append(&Append);
  append.Call(text, 'b');
  EXPECT_EQ(text, "ab");
}

TEST(Callback, ByteCopyCallsTheSameMemberOnTheSameObject) {
  Counter counter;
  Callback<int, int> add(&counter, &Counter::Add);
  EXPECT_EQ(add.Type, CALL_TYPE_MEMBER);
  EXPECT_EQ(add.Length, 1);
  EXPECT_EQ(add.Call(2), 2);

  Callback<int, int> copy;
  // A copy of the bytes must be a working callback, so everything a call needs has to lie in the
  // object itself. All three callbacks add to the same counter: 2, then 3 makes 5, then 4 makes 9.
  std::memcpy(static_cast<void*>(&copy), &add, sizeof(copy));
  EXPECT_EQ(copy.Call(3), 5);
  Callback<int, int> assigned;
  assigned = copy;
  EXPECT_EQ(assigned.Call(4), 9);
  EXPECT_EQ(counter.Total, 9);
}

TEST(Callback, MemberOfASecondBaseIsCalledOnThatBase) {
  Both both;
  both.SecondValue = 42;
  Callback<const Second*> self(&both, &Second::Self);
  EXPECT_EQ(self.Type, CALL_TYPE_MEMBER_OFFSET);
  EXPECT_EQ(self.Length, 2);
  // The address of the whole object is stored, not that of its Second part. The adjustment is
  // applied at the call, as the next check shows.
  EXPECT_EQ(self.That, static_cast<void*>(&both));
  EXPECT_EQ(self.Call(), static_cast<Second*>(&both));
  EXPECT_EQ((Callback<int>(&both, &Second::Read).Call()), 42);
}

// A member of a base given as a member of the derived class carries the
// base's offset in its pointer: it needs the adjustment all the same.
TEST(Callback, MemberConvertedToTheDerivedClassIsAnAdjustedMember) {
  Both both;
  both.SecondValue = 42;
  // Measured on a real object rather than written as a number, because the layout depends on the
  // platform.
  const auto offset = reinterpret_cast<const char*>(static_cast<Second*>(&both)) -
                      reinterpret_cast<const char*>(&both);
  int (Both::*read)() = &Second::Read;
  int (Both::*name)() = &Second::Name;
  const Second* (Both::*self)() = &Second::Self;
  Callback<int> reading(&both, read);
  EXPECT_EQ(reading.Type, CALL_TYPE_MEMBER_OFFSET);
  EXPECT_EQ(reading.Length, 2);
  EXPECT_EQ(reading.Adjustment, offset);
  EXPECT_EQ(reading.Call(), 42);
  Callback<int> naming(&both, name);
  EXPECT_EQ(naming.Type, CALL_TYPE_MEMBER_OFFSET);
  EXPECT_EQ(naming.Call(), 3) << "the override";
  EXPECT_EQ((Callback<const Second*>(&both, self).Call()), static_cast<Second*>(&both));
}

TEST(Callback, VirtualMemberDispatchesToTheOverride) {
  Both both;
  EXPECT_EQ((Callback<int>(&both, &Second::Name).Call()), 3);
  Second* second = &both;
  EXPECT_EQ((Callback<int>(second, &Second::Name).Call()), 3);
  Second plain;
  EXPECT_EQ((Callback<int>(&plain, &Second::Name).Call()), 2);
}

TEST(Callback, MemberOfAVirtualBaseIsCalledOnThatBase) {
  Diamond diamond;
  diamond.SecondValue = 7;
  // Where a virtual base lies depends on the complete object, and C++ does not convert its member
  // pointers to the derived class. The offset has to come from converting the object's address.
  Callback<const Second*> self(&diamond, &Second::Self);
  EXPECT_EQ(self.Type, CALL_TYPE_MEMBER_OFFSET);
  EXPECT_EQ(self.Call(), static_cast<Second*>(&diamond));
  // Through a Left pointer the member must still reach the one Second of the Diamond behind it.
  Left* left = &diamond;
  EXPECT_EQ((Callback<int>(left, &Second::Read).Call()), 7);
}

TEST(Callback, VirtualBaseTypesAreCalledLikeTheAdjustedMember) {
  Both both;
  for (int type : {int(CALL_TYPE_MEMBER_VIRTUAL), int(CALL_TYPE_MEMBER_GENERAL), 9}) {
    Callback<int> read(&both, &Second::Read);
    // Only the type is overwritten, and the offset stored at construction stays. Both named types
    // and the value 9 must therefore use that offset, or the call would not read 20.
    read.Type = static_cast<uint8_t>(type);
    EXPECT_EQ(read.Call(), 20) << type;
  }
}

TEST(Callback, EmptyCallAssertsTwiceAndReturnsTheDefault) {
  ConsoleCounts counts;
  ErrorCapture capture;
  EXPECT_EQ(Callback<int>().Call(), 0);
  EXPECT_EQ((Callback<std::string, int>().Call(1)), "");
  Callback<void, int, int>().Call(1, 2);
  const std::string& text = capture.Text();
  // Three empty calls with two failed conditions each make 6: an empty callback has neither a type
  // nor an object. The type is checked first.
  EXPECT_EQ(counts.Assertions(), 6);
  EXPECT_TRUE(HasAssertion(text, "Type != 0")) << text;
  EXPECT_TRUE(HasAssertion(text, "Type == CALL_TYPE_FUNCTION || That != 0")) << text;
  EXPECT_LT(text.find("Type != 0"), text.find("Type == CALL_TYPE_FUNCTION"));
  EXPECT_NE(text.find("[SOURCE:lib/sorrel/src/sorrel/messaging/callback.h,"), std::string::npos)
      << text;
}

TEST(Callback, MemberWithoutAnObjectAssertsAndCallsNothing) {
  ConsoleCounts counts;
  ErrorCapture capture;
  // The type is set by the member, so only the condition on the object fails, which gives one
  // assertion instead of two. The call then returns the default 0.
  Callback<int, int> add(static_cast<Counter*>(nullptr), &Counter::Add);
  EXPECT_EQ(add.Call(1), 0);
  EXPECT_EQ(counts.Assertions(), 1);
  EXPECT_TRUE(HasAssertion(capture.Text(), "Type == CALL_TYPE_FUNCTION || That != 0"))
      << capture.Text();
}
