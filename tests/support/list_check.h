#pragma once

// Reading a list in tests: its elements from First to Last with every link,
// the owner and Count checked on the way, and a list made of a few elements;
// and Ranked elements, which compare by a key alone so that equal elements
// can be told apart.

#include "sorrel/structure/list.h"

#include "support/counting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Sorrel::Test {

// The elements from First to Last, checking the links, the owner and Count
// on the way.
template <typename T, typename P> std::vector<T> Chain(const Structure::Abstract::LinkedList<T, P>& list) {
  std::vector<T> items;
  typename Structure::Abstract::LinkedList<T, P>::Entry* previous = nullptr;
  for (auto* entry = list.First; entry; entry = entry->Next) {
    EXPECT_EQ(entry->Prev, previous);
    EXPECT_EQ(entry->Owner, &list);
    items.push_back(entry->Value());
    previous = entry;
  }
  EXPECT_EQ(list.Last, previous);
  EXPECT_EQ(int(items.size()), list.Count);
  return items;
}

// The values of a list of counted elements, read by Chain.
inline std::vector<int> Values(const Structure::Abstract::LinkedList<Counting>& list) {
  std::vector<int> values;
  for (const Counting& item : Chain(list))
    values.push_back(item.Value);
  return values;
}

// A list of the items in their order, kept in `order`.
template <typename T, typename P = Structure::Policy::Default<T>>
Structure::List<T, P> Of(std::initializer_list<T> items, int order = System::Orderable::ORDER_NONE) {
  Structure::List<T, P> list(order);
  for (const T& item : items)
    list.Append(item);
  return list;
}

// An element ordered by Key alone (through the policy below); Tag tells
// equal keys apart.
struct Ranked {
  Ranked() = default;
  Ranked(int key, int tag) : Key(key), Tag(tag) {}

  int Key = 0;
  int Tag = 0;
};

// Compares Ranked elements by key, whatever the mode, and counts the
// comparisons made.
class ByKey : public Structure::Policy::Comparer<Ranked> {
public:
  using Structure::Policy::Comparer<Ranked>::Comparer;
  using Structure::Policy::Comparer<Ranked>::Compare;

  int Compare(const Ranked& left, const Ranked& right) override {
    ++Comparisons;
    return (left.Key > right.Key) - (left.Key < right.Key);
  }
  int Compare(const Ranked& left, const Ranked& right, int) override { return Compare(left, right); }

  static inline int64_t Comparisons = 0;
};

using Ranking = Structure::Policy::Default<Ranked, ByKey>;
using RankedList = Structure::List<Ranked, Ranking>;

// The tags of a list of Ranked elements, read by Chain.
inline std::vector<int> Tags(const Structure::Abstract::LinkedList<Ranked, Ranking>& list) {
  std::vector<int> tags;
  for (const Ranked& item : Chain(list))
    tags.push_back(item.Tag);
  return tags;
}

} // namespace Sorrel::Test
