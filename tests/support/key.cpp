/*
 * The comparison orders keys by text in two modes and leaves the others to the base class,
 * counting each call either way.
 */
#include "support/key.h"

#include "sorrel/system/characters.h"

namespace Sorrel::Test {

const System::Identity Key::Family;

int Key::Compare(const System::Object& object, int mode) const {
  ++Compared;
  const auto* other = dynamic_cast<const Key*>(&object);
  if (!other || (mode != System::COMPARE_CASELESS && mode != System::COMPARE_EXACT))
    return Object::Compare(object, mode);
  const size_t size = Text.size() < other->Text.size() ? Text.size() : other->Text.size();
  for (size_t i = 0; i < size; ++i) {
    char left = Text[i], right = other->Text[i];
    if (mode == System::COMPARE_CASELESS) {
      left = System::Characters::Lowercase(left);
      right = System::Characters::Lowercase(right);
    }
    // Compared as unsigned, bytes above 0x7F sort after ASCII whether or not char is signed.
    if (left != right)
      return static_cast<unsigned char>(left) < static_cast<unsigned char>(right) ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first: "ab" against "abc" gives 0 - 1.
  return (Text.size() > size) - (other->Text.size() > size);
}

} // namespace Sorrel::Test
