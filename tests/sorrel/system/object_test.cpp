#include "sorrel/system/object.h"

#include "sorrel/system/printer.h"
#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Sorrel::System {
namespace {

using Test::ConsoleCounts;
using Test::ErrorCapture;
using Test::Text;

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

// Objects placed at chosen addresses, in pages mapped for them: the hash of
// an object depends on nothing but its address.
class Placed {
public:
  ~Placed() {
    for (void* page : Pages)
      munmap(page, PageSize);
  }

  // An Object at the address, or null when its page cannot be had. The
  // object must fit in the page.
  const Object* At(uintptr_t address) {
    const uintptr_t page = address & ~(PageSize - 1);
    if (address + sizeof(Object) > page + PageSize || !Mapped(page))
      return nullptr;
    return new (reinterpret_cast<void*>(address)) Object;
  }

private:
  static constexpr uintptr_t PageSize = 4096;

  bool Mapped(uintptr_t page) {
    for (void* mapped : Pages)
      if (reinterpret_cast<uintptr_t>(mapped) == page)
        return true;
    void* mapped = mmap(reinterpret_cast<void*>(page), PageSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped == MAP_FAILED)
      return false;
    if (reinterpret_cast<uintptr_t>(mapped) != page) {
      munmap(mapped, PageSize);
      return false;
    }
    Pages.push_back(mapped);
    return true;
  }

  std::vector<void*> Pages;
};

// SuperFastHash of the four low bytes of the address, little-endian. The
// addresses lie below 2 GiB, where the sanitizers leave memory to the program.
TEST(Object, HashIsTheSuperFastHashOfTheLowFourAddressBytes) {
  struct Vector {
    uintptr_t address;
    int hash;
  };
  const Vector vectors[] = {
      {0x23456000, -2004008843}, {0x23456008, -983004471}, {0x234567f0, 87238244},
      {0x2345fff0, 1411736453}, {0x40000000, 1290745877}, {0x7a5a5a50, 810507251},
  };
  Placed placed;
  int checked = 0;
  for (const Vector& v : vectors) {
    const Object* object = placed.At(v.address);
    if (!object)
      continue;
    EXPECT_EQ(object->Hash(), v.hash) << std::hex << v.address;
    EXPECT_EQ(object->Hash(), object->Hash());
    ++checked;
  }
  EXPECT_GE(checked, 3) << "too few of the chosen addresses were free";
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

// Printing objects

TEST(Object, PrintsItsFullAddress) {
  const Object object;
  String printed("at ");
  object.Print(printed);
  char expected[32];
  std::snprintf(expected, sizeof expected, "at [%016" PRIXPTR "]",
                reinterpret_cast<uintptr_t>(&object));
  EXPECT_EQ(Text(printed), expected);
  EXPECT_STREQ(object.Print(), expected + 3);

  // Text prints its characters; the ring copy is terminated.
  const Substring slice = Substring("abcdef").Slice(1, 4);
  EXPECT_STREQ(static_cast<const Object&>(slice).Print(), "bcd");
}

// An object whose text form is `Length` characters long.
class Wide : public Object {
public:
  explicit Wide(int length) : Length(length) {}
  using Object::Print;
  String& Print(String& string) const override {
    return string.Append(std::string(static_cast<size_t>(Length), 'w').c_str());
  }

private:
  int Length;
};

TEST(Object, PrintRefusesATextLargerThanThePrinterTakes) {
  const Wide largest(Printer::Largest);
  const char* printed = largest.Print();
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(std::string(printed), std::string(Printer::Largest, 'w'));

  ConsoleCounts counts;
  ErrorCapture capture;
  EXPECT_EQ(Wide(Printer::Largest + 1).Print(), nullptr);
  EXPECT_NE(capture.Text().find("] Printer:Load - String is not large enough for output string.\n"),
            std::string::npos)
      << capture.Text();
  EXPECT_EQ(counts.Errors(), 1);
}

} // namespace
} // namespace Sorrel::System
