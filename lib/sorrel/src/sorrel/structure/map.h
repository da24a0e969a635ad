#pragma once

// Ordered maps: Mapped<K, V>, a key and value pair that compares and hashes
// by its key; Abstract::OrderedMap<K, V, P>, an ordered set of pairs with
// operations by key; and Map<K, V, P>, the concrete map. Every map of the
// library is made with COMPARE_CASELESS, so text keys that differ only in
// letter case are one key.
//
// A pair lives in its tree node, so a value keeps its address while its pair
// is in the map (updates assign in place). Results are Iterands on the pair:
//
//   Map<String, int> counts;
//   counts.Insert(name, 1);                       // kept if name is present
//   if (Iterand<Mapped<String, int>> it = counts.Select(name))
//     ++it.Reference().Value.Value();
//
// Removing or deleting a key frees its pair (key and value objects) once the
// result's last copy goes; a value held by pointer is never deleted by it.
// Only Destroy of the whole map deletes what pointer keys and values point
// to, and it leaves the pairs in the map.
//
// A pair's Key and Value are MappedFields: the accessors of a
// Generic::Variable (Value, Pointer, Reference, Compare) over the element
// held inline, without a Variant's table pointer, since a map keeps a pair
// in every node and nothing reaches a key or value through a holder
// interface.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/variable.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/object.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace Sorrel::Structure {

// The key or the value of a pair: one element held inline, read as a
// Generic::Variable reads it (see sorrel/generic/variable.h for the
// accessors of a pointer element).
template <typename X> class MappedField {
public:
  // The default value of X: 0, null or a default-constructed object.
  MappedField() : Content() {}
  MappedField(const X& value) : Content(value) {}

  typename Generic::Access<X>::Pointer Pointer() { return Generic::Access<X>::PointerTo(Content); }
  typename Generic::Access<X>::Reference Reference() { return Generic::Access<X>::ReferenceTo(Content); }
  X& Value() { return Content; }
  const X& Value() const { return Content; }

  // Generic::Compare of the element with the value, the mode unchanged.
  int Compare(const X& value, int mode) const { return Generic::Compare<X>(Content, value, mode); }
  int Compare(const MappedField& other, int mode) const { return Compare(other.Content, mode); }

private:
  X Content;
};

template <typename K, typename V> class Mapped : public System::Object {
public:
  inline static const System::Identity Family{};

  // The default key and value.
  Mapped() = default;
  // The key, with the default value.
  explicit Mapped(const K& key) : Key(key) {}
  Mapped(const K& key, const V& value) : Key(key), Value(value) {}

  const System::Identity& Identify() const override { return Family; }

  using System::Object::InstanceOf;
  // By key, in `mode`, with another pair of the same key and value types;
  // with any other object, the smallest order there is.
  int Compare(const System::Object& object, int mode) const override {
    if (!InstanceOf(object))
      return -std::numeric_limits<int>::max();
    const auto& other = static_cast<const Mapped&>(object);
    return Generic::Compare<K>(KeyOf(*this), KeyOf(other), mode);
  }

  // The key's hash: its own Hash for an object key, its value (the low 32
  // bits) for an integer key, the two halves of the address mixed for a
  // pointer key or any other class.
  int Hash() const override {
    const K& key = KeyOf(*this);
    if constexpr (requires { key.Hash(); })
      return key.Hash();
    else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>)
      return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(key)));
    else if constexpr (std::is_pointer_v<K>)
      return Mix(reinterpret_cast<uintptr_t>(key));
    else
      return Mix(reinterpret_cast<uintptr_t>(&key));
  }

  MappedField<K> Key;
  MappedField<V> Value;

private:
  static const K& KeyOf(const Mapped& pair) { return pair.Key.Value(); }

  static int Mix(uintptr_t address) {
    const uint64_t bits = address;
    return static_cast<int>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
  }
};

namespace Policy {

// Inside a container every pair is a Mapped<K, V> itself, so the kind test
// of Mapped::Compare always passes: the keys decide, compared directly.
template <typename K, typename V> struct Ordering<Mapped<K, V>> {
  static int Compare(const Mapped<K, V>& left, const Mapped<K, V>& right, int mode) {
    return Generic::Compare<K>(left.Key.Value(), right.Key.Value(), mode);
  }
};

} // namespace Policy

namespace Abstract {

template <typename K, typename V, typename P = Policy::Default<Mapped<K, V>>>
class OrderedMap : public OrderedSet<Mapped<K, V>, P> {
public:
  using Pair = Mapped<K, V>;
  using Pairs = OrderedSet<Pair, P>;
  using Result = Iterand<Pair>;

  explicit OrderedMap(int mode = System::COMPARE_CASELESS) : Pairs(mode) {}

  using Pairs::Insert;
  // Inserts the pair of `key` with the default value (or `value`) unless the
  // key is present: then the present pair stays as it is and the result
  // refers to it, testing false.
  virtual Result Insert(Iterand<K> key) { return Insert(key.Reference()); }
  virtual Result Insert(const K& key) { return Pairs::Insert(Pair(key)); }
  virtual Result Insert(const K& key, const V& value) { return Pairs::Insert(Pair(key, value)); }

  using Pairs::Select;
  // The pair of `key`, or an empty result.
  virtual Result Select(Iterand<K> key) { return Select(key.Reference()); }
  virtual Result Select(const K& key) { return Pairs::Select(Pair(key)); }

  // As Select: callers test the result.
  virtual Result Contains(Iterand<K> key) { return Select(key); }
  virtual Result Contains(const K& key) { return Select(key); }

  // The pair of `key`, inserted with the default value when absent.
  virtual Result Lookup(Iterand<K> key) { return Lookup(key.Reference()); }
  virtual Result Lookup(const K& key) {
    Result found = Select(key);
    return found ? found : Insert(key);
  }
  // The pair of `key`, inserted with `value` when absent.
  Result Lookup(const K& key, const V& value) {
    Result found = Select(key);
    return found ? found : Insert(key, value);
  }

  using Pairs::Update;
  // Assigns `value` to the present pair of `key`, in place (the pair keeps
  // its address); inserts the pair when absent.
  virtual Result Update(const K& key, const V& value) {
    Result found = Select(key);
    if (!found)
      return Insert(key, value);
    found.Reference().Value.Value() = value;
    return found;
  }

  using Pairs::Delete;
  // Unlinks the pair of `key`; it is freed when the result's last copy goes.
  // Pairs are held by value, so Delete and Remove have the same effect.
  virtual Result Delete(Iterand<K> key) { return Delete(key.Reference()); }
  virtual Result Delete(const K& key) { return Pairs::Delete(Pair(key)); }

  using Pairs::Remove;
  virtual Result Remove(Iterand<K> key) { return Remove(key.Reference()); }
  virtual Result Remove(const K& key) { return Pairs::Remove(Pair(key)); }

  using Pairs::Destroy;
  // Gives every key and value to Generic::Destroy, in key order: what
  // pointer keys and values point to is deleted and they become null. The
  // pairs stay in the map.
  void Destroy() override {
    using Nodes = typename Pairs::Nodes;
    for (auto* node = this->FirstNode; node; node = Nodes::Successor(node, WALK_INORDER)) {
      Generic::Destroy(node->Value().Key.Value());
      Generic::Destroy(node->Value().Value.Value());
    }
  }
};

} // namespace Abstract

template <typename K, typename V, typename P = Policy::Default<Mapped<K, V>>>
class Map : public Abstract::OrderedMap<K, V, P> {
public:
  explicit Map(int mode = System::COMPARE_CASELESS) : Abstract::OrderedMap<K, V, P>(mode) {}
};

} // namespace Sorrel::Structure
