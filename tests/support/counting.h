#pragma once

#include <cstdint>

namespace Sorrel::Test {

// An element type that counts its instances, its copy constructions and its
// copy assignments, process-wide and atomically (threads may share it). Take a
// Counting::Counts before the code under test and read the differences.
class Counting {
public:
  Counting();
  explicit Counting(int value);
  Counting(const Counting& other);
  Counting& operator=(const Counting& other);
  virtual ~Counting();

  int Value = 0;

  // What happened to Counting instances since construction.
  class Counts {
  public:
    Counts();
    // Instances made (by any constructor) less instances destroyed.
    int64_t Live() const;
    int64_t Destroyed() const;
    int64_t Copies() const;
    int64_t Assignments() const;

  private:
    int64_t ConstructedAtStart;
    int64_t DestroyedAtStart;
    int64_t CopiesAtStart;
    int64_t AssignmentsAtStart;
  };
};

} // namespace Sorrel::Test
