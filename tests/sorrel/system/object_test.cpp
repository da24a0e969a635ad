#include "sorrel/system/object.h"

#include <gtest/gtest.h>

#include <cstdint>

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

} // namespace
} // namespace Sorrel::System
