#include "sorrel/system/object.h"

#include "sorrel/system/printer.h"
#include "sorrel/system/string.h"

#include <cinttypes>

namespace Sorrel::System {

constinit const Identity Object::Family;

const Identity& Object::Identify() const { return Family; }

bool Object::InstanceOf(const Object& object) const { return InstanceOf(object.Identify()); }

bool Object::Equals(const Object& object, int mode) const {
  if (this == &object)
    return true;
  if (mode == COMPARE_IDENTITY)
    return false;
  return Compare(object, mode) == 0;
}

int Object::Compare(const Object& object, int) const {
  // The full addresses: a difference truncated to int would give heap and
  // stack objects, which lie far apart, the wrong sign.
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  const auto other = reinterpret_cast<std::uintptr_t>(&object);
  return (self > other) - (self < other);
}

int Object::Hash() const {
  // SuperFastHash of the four low bytes of the address.
  const auto address = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(this));
  uint32_t hash = 4;
  hash += address & 0xFFFFu;
  const uint32_t tmp = ((address >> 16) << 11) ^ hash;
  hash = (hash << 16) ^ tmp;
  hash += hash >> 11;
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return static_cast<int>(hash);
}

const char* Printable::Print() const {
  String text;
  Print(text);
  return Printer::Load(text.Data ? text.Data : "", text.Size);
}

String& Object::Print(String& string) const {
  return string.AppendFormat("[%016" PRIXPTR "]", reinterpret_cast<uintptr_t>(this));
}

} // namespace Sorrel::System
