#include "sorrel/system/object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Sorrel::System {
namespace {

TEST(Flags, IsMatchesASharedBitOrAnEqualWord) {
  struct Case {
    uint8_t word;
    uint8_t mask;
    bool is;
  };
  const Case cases[] = {
      {0x05, 0x04, true}, {0x05, 0x02, false}, {0x05, 0x00, false},
      {0x00, 0x00, true}, {0x00, 0x01, false}, {0x05, 0x05, true},
  };
  for (const Case& c : cases) {
    Flags<uint8_t> flags;
    flags.Assign(c.word);
    EXPECT_EQ(flags.Is(c.mask), c.is) << int(c.word) << " with mask " << int(c.mask);
  }
}

TEST(Flags, StartsClearAndReadsWhatWasAssigned) {
  Flags<uint16_t> flags;
  EXPECT_EQ(uint16_t(flags), 0);
  EXPECT_TRUE(flags.Is(0));
  flags.Assign(0x8001);
  EXPECT_EQ(uint16_t(flags), 0x8001);
  EXPECT_TRUE(flags.Is(0x8000));
  EXPECT_FALSE(flags.Is(0x0100));
}

// Two families: a plain one, and one that also belongs to the plain one.
class Plain : public Kind {
public:
  static const Identity Family;
  const Identity& Identify() const override { return Family; }
};
const Identity Plain::Family;

class Special : public Plain {
public:
  static const Identity Family;
  const Identity& Identify() const override { return Family; }
  using Plain::InstanceOf;
  bool InstanceOf(const Identity& identity) const override {
    return &identity == &Plain::Family || Plain::InstanceOf(identity);
  }
};
const Identity Special::Family;

class Other : public Kind {
public:
  static const Identity Family;
  const Identity& Identify() const override { return Family; }
};
const Identity Other::Family;

TEST(Kind, InstanceOfComparesIdentitiesByAddress) {
  const Plain plain, another;
  const Special special;
  const Other other;
  EXPECT_TRUE(plain.InstanceOf(another));
  EXPECT_FALSE(plain.InstanceOf(other));
  EXPECT_TRUE(plain.InstanceOf(Plain::Family));
  EXPECT_FALSE(plain.InstanceOf(Special::Family));
  EXPECT_TRUE(special.InstanceOf(Plain::Family));
  EXPECT_TRUE(special.InstanceOf(Special::Family));
  EXPECT_FALSE(special.InstanceOf(Other::Family));
  // The Kind form asks for the same family, not for a base's.
  EXPECT_FALSE(special.InstanceOf(static_cast<const Kind&>(plain)));
}

TEST(Object, EqualsItselfInEveryModeAndNoOtherObject) {
  const Object a, b;
  for (const int mode : {COMPARE_CASELESS, COMPARE_EXACT, COMPARE_IDENTITY, COMPARE_DEFAULT}) {
    EXPECT_TRUE(a.Equals(a, mode)) << mode;
    EXPECT_FALSE(a.Equals(b, mode)) << mode;
    EXPECT_EQ(a.Compare(a, mode), 0) << mode;
  }
}

const Object Static;

// A static, a heap and a stack object lie gigabytes apart on a 64-bit
// machine: the order must still be that of the full addresses.
TEST(Object, CompareFollowsTheFullAddressOrder) {
  const Object stack;
  const auto heap = std::make_unique<const Object>();
  const Object* objects[] = {&Static, heap.get(), &stack};
  for (const Object* left : objects) {
    for (const Object* right : objects) {
      const bool before = std::less<const Object*>()(left, right);
      const bool after = std::less<const Object*>()(right, left);
      EXPECT_EQ(left->Compare(*right, COMPARE_EXACT), int(after) - int(before));
    }
  }
}

// SuperFastHash of `length` bytes as they lie in memory.
uint32_t SuperFastHash(const unsigned char* data, int length) {
  auto bits16 = [](const unsigned char* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; };
  uint32_t hash = uint32_t(length);
  for (int rounds = length / 4; rounds > 0; --rounds, data += 4) {
    hash += bits16(data);
    const uint32_t tmp = (bits16(data + 2) << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    hash += hash >> 11;
  }
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash;
}

TEST(Object, HashIsTheSuperFastHashOfTheLowFourAddressBytes) {
  const auto heap = std::make_unique<const Object>();
  const Object stack;
  for (const Object* object : {heap.get(), &stack, &Static}) {
    const auto address = uintptr_t(object);
    const unsigned char bytes[4] = {uint8_t(address), uint8_t(address >> 8),
                                    uint8_t(address >> 16), uint8_t(address >> 24)};
    EXPECT_EQ(object->Hash(), int(SuperFastHash(bytes, 4)));
    EXPECT_EQ(object->Hash(), object->Hash());
  }
}

class Derived : public Object {
public:
  static const Identity Family;
  const Identity& Identify() const override { return Family; }
};
const Identity Derived::Family;

TEST(Object, InstanceOfAnswersForTheFamily) {
  const Object a, b;
  const Derived derived;
  EXPECT_TRUE(a.InstanceOf(b));
  EXPECT_TRUE(a.InstanceOf(Object::Family));
  EXPECT_FALSE(a.InstanceOf(derived));
  EXPECT_FALSE(derived.InstanceOf(a));
  EXPECT_TRUE(derived.InstanceOf(Derived::Family));
  EXPECT_FALSE(derived.InstanceOf(Object::Family));
}

} // namespace
} // namespace Sorrel::System
