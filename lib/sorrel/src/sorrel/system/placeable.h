#pragma once

// Constants of placement and order, carried by two empty classes so that the
// classes that use them (the lists, paths) can take them in as bases.

namespace Sorrel::System {

// Where an element goes relative to another one.
class Placeable {
public:
  static constexpr int PLACE_AFTER = 0;
  static constexpr int PLACE_BEFORE = 1;
  // At a random place; never after the last element.
  static constexpr int PLACE_RANDOM = 2;
};

// The order a list keeps its entries in. Any other value is an invalid order.
class Orderable {
public:
  // The order of insertion.
  static constexpr int ORDER_NONE = 0;
  // Smallest element first.
  static constexpr int ORDER_ASCENDING = 1;
  // Largest element first.
  static constexpr int ORDER_DESCENDING = 2;
};

} // namespace Sorrel::System
