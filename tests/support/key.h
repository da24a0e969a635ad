#pragma once

#include "sorrel/system/object.h"

#include <string>

namespace Sorrel::Test {

// An Object-derived element that orders by its text: with ASCII letters
// folded in COMPARE_CASELESS, byte for byte in COMPARE_EXACT, and as an
// instance (by address) in every other mode or against another kind of
// object. It counts the calls of its Compare.
class Key : public System::Object {
public:
  static const System::Identity Family;

  Key() = default;
  explicit Key(const char* text) : Text(text) {}

  const System::Identity& Identify() const override { return Family; }
  int Compare(const System::Object& object, int mode) const override;

  std::string Text;
  mutable int Compared = 0;
};

} // namespace Sorrel::Test
