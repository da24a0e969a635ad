#pragma once

// The growable array: elements kept contiguously and addressed by index.
//
//   Array<int> numbers;
//   numbers.Append(3);
//   numbers.Append(1);
//   numbers.Sort(0, numbers.Size - 1);
//   for (Iterand<int> it = numbers.Forward(); it; it.Next()) ...
//
// Storage is one block of Allocated elements (class elements default-
// constructed with it, numbers and pointers left unset until written or
// Fill, in a block of Policy::Storage<T>: a C heap block that growth may
// extend in place, unless the program names another storage for T); the
// first Size are in use. It grows by a quarter plus one element
// when full (capacities 2, 3, 4, 6, 8, 11, 14, ...) and shrinks only through
// Reallocate or Destroy. Numbers and pointers are moved as memory blocks,
// class elements by assignment. Holding elements needs nothing of the policy,
// so the storage is all an array keeps on the heap until it is walked, or its
// policy is used (Iterable::Open).
//
// Adding and selecting answer an Iterand on the element inside the storage
// (TYPE_KIND, no iteration): valid until the storage grows or the element
// moves. Removing answers a counted copy (Iterand::Counted) that stays valid on
// its own; the element itself is not disposed of, except by Delete and
// DeleteAt, whose result gives it to Generic::Destroy (for a pointer element:
// deletes what it points to) when the result's last copy goes. The array's
// destructor does not follow pointer elements: an owner of the pointed-to
// objects calls Destroy first.
//
// Searching by value (Select, Remove, Delete) and sorting use
// Generic::Compare directly, not the policy: the mode reaches it unchanged, so
// COMPARE_DEFAULT has no special meaning there. Select takes the first equal
// element with the caller's mode; Remove and Delete take the last one,
// comparing with COMPARE_CASELESS.
//
// Indices are checked: an index outside the array writes an assertion line
// and changes nothing (InsertAt, RemoveAt and Swap; Take, element access and
// DeleteAt answer a default element or an empty Iterand without touching
// anything outside the storage).
//
// Sort is a quicksort, not stable. A part of it that recurses deeper than
// twice the logarithm of the range is finished by a heap sort, so that many
// equal elements cost n log n instead of quadratic time; inputs that stay
// within that depth are arranged exactly as by the quicksort alone.
//
// Copies are deep (the copy has its own storage, policy and Self) and keep the
// source's comparison option; moves take the storage over and leave the
// source empty.

#include "sorrel/generic/generic.h"
#include "sorrel/generic/variable.h"
#include "sorrel/structure/iterator.h"
#include "sorrel/structure/policy.h"
#include "sorrel/system/console.h"
#include "sorrel/system/object.h"

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Sorrel::Structure {
namespace Abstract {

template <typename T, typename P = Policy::Default<T>>
class Array : public Iterable<T>, public System::Comparable {
public:
  // A cursor over an array by position.
  class ArrayIteration final : public Structure::Iteration<T> {
  public:
    // Its walk is a block walk (Iteration::Stepping) over the array's
    // storage; the class is final, so that no Move overrides that step.
    explicit ArrayIteration(Array* array) : Structure::Iteration<T>(array) {
      if (array)
        this->Stepping = {&array->Data, &array->Size, &Position, nullptr};
    }

    // A new iteration over the same array at the same position.
    Structure::Iteration<T>* Clone() override;
    // To the first (last) element; an empty Iterand when there is none or
    // the array is gone.
    void Forward(Iterand<T>& iterand) override;
    void Reverse(Iterand<T>& iterand) override;
    // Moves the position steps x the Iterand's direction and re-points the
    // Iterand at the element there, or empties it when the position lies
    // outside the array (the position is kept either way).
    void Move(Iterand<T>& iterand, int steps) override;

    int Position = 0;

  private:
    Array* Container() const { return static_cast<Array*>(this->Source.Value()); }
  };

  static constexpr System::Identity Family{};

  Array();
  Array(const Array& other);
  Array(Array&& other);
  Array& operator=(const Array& other);
  Array& operator=(Array&& other);
  // Frees the storage; pointer elements are not followed.
  ~Array() override { FreeStorage(Data); }

  const System::Identity& Identify() const override { return Family; }
  Iterand<T> Iterate() override { return Iterand<T>(new ArrayIteration(this)); }

  // The growth fraction.
  virtual float Increment() { return 0.25f; }
  virtual int Remaining() { return Allocated - Size; }

  // The forms that take an Iterand act on its element (Reference()).
  virtual Iterand<T> Append(const Iterand<T>& iterand) { return Append(iterand.Reference()); }
  virtual Iterand<T> Append(const T& value);
  // Inserts before the element at index (0 to Size).
  virtual Iterand<T> InsertAt(const Iterand<T>& iterand, int index) {
    return InsertAt(iterand.Reference(), index);
  }
  virtual Iterand<T> InsertAt(const T& value, int index);
  // The first element equal to value in the mode, or an empty Iterand.
  virtual Iterand<T> Select(const Iterand<T>& iterand, int mode) {
    return Select(iterand.Reference(), mode);
  }
  virtual Iterand<T> Select(const T& value, int mode);
  // Appends.
  virtual Iterand<T> Insert(const Iterand<T>& iterand) { return Insert(iterand.Reference()); }
  virtual Iterand<T> Insert(const T& value) { return Append(value); }
  virtual Iterand<T> Prepend(const Iterand<T>& iterand) { return Prepend(iterand.Reference()); }
  virtual Iterand<T> Prepend(const T& value) { return InsertAt(value, 0); }

  // Removes the last element equal to value (COMPARE_CASELESS).
  virtual Iterand<T> Remove(const T& value);
  // Removes the last element; an empty Iterand for an empty array.
  virtual Iterand<T> Remove() { return Size > 0 ? RemoveAt(Size - 1) : Iterand<T>(); }
  virtual Iterand<T> Remove(const Iterand<T>& iterand) { return Remove(iterand.Reference()); }
  virtual Iterand<T> RemoveAt(int index);
  // Removes the element at index and answers it by value; a default element
  // for an index outside the array.
  virtual T Take(int index);
  // Removes as Remove and RemoveAt do; the result destroys the element when
  // its last copy goes.
  virtual Iterand<T> Delete(const T& value);
  virtual Iterand<T> Delete(const Iterand<T>& iterand) { return Delete(iterand.Reference()); }
  virtual Iterand<T> DeleteAt(int index);
  virtual Iterand<T> Push(const T& value) { return Append(value); }
  virtual Iterand<T> Pop() { return Size < 1 ? Iterand<T>() : RemoveAt(Size - 1); }

  // Sorts the elements first..last (both included) in ascending order of
  // Generic::Compare with COMPARE_CASELESS; bounds outside the array sort
  // nothing. The whole array: Sort(0, Size - 1).
  virtual void Sort(int first, int last);
  // Numbers and pointers: every allocated slot becomes 0 (null); Size stays.
  // Class elements: nothing.
  virtual void Fill();

  // Storage of exactly `amount` elements, the elements kept; 0 grows it by
  // the increment. A negative amount, or one below Size, changes nothing.
  void Reallocate(int amount);
  // Exchanges two elements.
  void Swap(int i, int j);
  // The element at index; outside the array, an assertion line and
  // NullElement<T>().
  T& operator[](int index);
  // Generic::Destroy of each element in index order (deleting what pointer
  // elements point to), then the storage is freed.
  void Destroy();
  using Iterable<T>::Destroy;

  T* Data = nullptr;
  int Size = 0;
  int Allocated = 0;

protected:
  // Moves count elements from `from` to `to` inside the storage; the ranges
  // may overlap.
  void Move(int to, int from, int count);
  // Copies count elements from `from` to `to`; ranges that overlap copy
  // nothing.
  void Copy(int to, int from, int count);

private:
  static constexpr bool Raw = std::is_pointer_v<T> || !std::is_class_v<T>;

  static Policy::Base<T>* MakePolicy(int order, int compare, int dispose, int allocate) {
    return new P(order, compare, dispose, allocate);
  }
  // Storage of `amount` elements, or null for none; FreeStorage gives it back. A
  // request that cannot be met throws std::bad_alloc, as new does.
  static T* Storage(int amount);
  static void FreeStorage(T* data);
  // `data` made to hold `amount` elements with its first `size` kept.
  static T* Resized(T* data, int size, int amount);
  // The storage operations' order of two elements: Generic::Compare in
  // COMPARE_CASELESS (through Policy::Ordering, which gives the same).
  static int Order(const T& left, const T& right) {
    return Policy::Ordering<T>::Compare(left, right, System::COMPARE_CASELESS);
  }
  // The quicksort of Sort on first..last, at `depth` partitions below the
  // top, switching to HeapSort below `limit`.
  void Quicksort(int first, int last, int depth, int limit);
  // Sorts first..last (both included) by a heap.
  void HeapSort(int first, int last);
  // Restores the heap of the `count` elements from `base` below `root`.
  void SiftDown(T* base, int root, int count);
  // Exchanges two elements known to lie inside the array.
  void Exchange(int i, int j) {
    T kept(std::move(Data[i]));
    Data[i] = std::move(Data[j]);
    Data[j] = std::move(kept);
  }

  // Whether value lies inside the storage, where growth or moves would pull
  // it away under an insertion.
  bool Inside(const T& value) const;
  // Places value at index of a storage that has room, moving the elements
  // from index on up one place.
  Iterand<T> Place(const T& value, int index);
  // Removes the element at index (inside the array) into a counted copy.
  Iterand<T> Cut(int index);
  // Moves the elements after index (inside the array) down over it.
  void Close(int index) {
    Move(index, index + 1, Size - index - 1);
    --Size;
  }
  // The index of the last element equal to value (COMPARE_CASELESS), or -1.
  int Last(const T& value);
  void CopyFrom(const Array& other);
  void TakeFrom(Array& other);
};

// Array ----------------------------------------------------------------------

template <typename T, typename P>
Array<T, P>::Array() : Iterable<T>(&MakePolicy, 0, System::COMPARE_CASELESS, DISPOSE_RELEASE, 0) {}

template <typename T, typename P>
Array<T, P>::Array(const Array& other) : Array() {
  CopyFrom(other);
}

template <typename T, typename P>
Array<T, P>::Array(Array&& other) : Array() {
  TakeFrom(other);
}

template <typename T, typename P> Array<T, P>& Array<T, P>::operator=(const Array& other) {
  if (this != &other)
    CopyFrom(other);
  return *this;
}

template <typename T, typename P> Array<T, P>& Array<T, P>::operator=(Array&& other) {
  if (this != &other)
    TakeFrom(other);
  return *this;
}

template <typename T, typename P> void Array<T, P>::CopyFrom(const Array& other) {
  this->SetOption(Iterable<T>::PART_COMPARE, other.Option(Iterable<T>::PART_COMPARE));
  T* data = Storage(other.Size);
  for (int i = 0; i < other.Size; ++i)
    data[i] = other.Data[i];
  FreeStorage(Data);
  Data = data;
  Size = other.Size;
  Allocated = other.Size;
}

template <typename T, typename P> void Array<T, P>::TakeFrom(Array& other) {
  this->SetOption(Iterable<T>::PART_COMPARE, other.Option(Iterable<T>::PART_COMPARE));
  FreeStorage(Data);
  Data = std::exchange(other.Data, nullptr);
  Size = std::exchange(other.Size, 0);
  Allocated = std::exchange(other.Allocated, 0);
}

template <typename T, typename P> void Array<T, P>::Reallocate(int amount) {
  SORREL_ASSERT((Size > 0 && Data != 0) || (Size == 0));
  if (amount == 0) {
    const double base = Allocated > 0 ? Size : 1;
    const double grown = (1.0 + Increment()) * base + 1.0;
    amount = grown < double(INT_MAX) ? int(grown) : INT_MAX;
  }
  if (amount < 0) {
    SORREL_ERROR("Array<>::Allocate - Cannot allocate a negative amount.\n");
    return;
  }
  if (amount < Size) {
    SORREL_WARNING("Array<>::Allocate - Cannot allocate less than size.\n");
    return;
  }
  Data = Resized(Data, Size, amount);
  Allocated = amount;
}

template <typename T, typename P> T* Array<T, P>::Storage(int amount) {
  if (amount <= 0)
    return nullptr;
  if constexpr (Raw) {
    return static_cast<T*>(Policy::Storage<T>::Resize(nullptr, 0, sizeof(T) * size_t(amount)));
  } else {
    return new T[amount];
  }
}

template <typename T, typename P> void Array<T, P>::FreeStorage(T* data) {
  if constexpr (Raw) {
    if (data)
      Policy::Storage<T>::Resize(data, 0, 0);
  } else {
    delete[] data;
  }
}

template <typename T, typename P> T* Array<T, P>::Resized(T* data, int size, int amount) {
  if constexpr (Raw) {
    if (amount == 0) {
      FreeStorage(data);
      return nullptr;
    }
    const size_t kept = sizeof(T) * size_t(size < amount ? size : amount);
    return static_cast<T*>(Policy::Storage<T>::Resize(data, data ? kept : 0, sizeof(T) * size_t(amount)));
  } else {
    T* grown = Storage(amount);
    for (int i = 0; i < size; ++i)
      grown[i] = std::move(data[i]);
    delete[] data;
    return grown;
  }
}

template <typename T, typename P> bool Array<T, P>::Inside(const T& value) const {
  std::less<const T*> less;
  return Data && !less(&value, Data) && less(&value, Data + Allocated);
}

template <typename T, typename P> Iterand<T> Array<T, P>::Place(const T& value, int index) {
  Move(index + 1, index, Size - index);
  Data[index] = value;
  ++Size;
  return Iterand<T>(&Data[index]);
}

template <typename T, typename P> Iterand<T> Array<T, P>::Append(const T& value) {
  // With room left nothing moves, so even an element of this array can be
  // assigned at once.
  if (Size < Allocated) {
    Data[Size] = value;
    return Iterand<T>(&Data[Size++]);
  }
  return InsertAt(value, Size);
}

template <typename T, typename P> Iterand<T> Array<T, P>::InsertAt(const T& value, int index) {
  SORREL_ASSERT(index >= 0 && index <= Size);
  if (index < 0 || index > Size)
    return Iterand<T>();
  // An element of this array would move, or go with the old storage, before
  // it is read.
  if (Inside(value)) {
    const T kept(value);
    return InsertAt(kept, index);
  }
  if (Size == Allocated)
    Reallocate(0);
  if (Size == Allocated)
    return Iterand<T>();
  return Place(value, index);
}

template <typename T, typename P> Iterand<T> Array<T, P>::Select(const T& value, int mode) {
  for (int i = 0; i < Size; ++i)
    if (Policy::Ordering<T>::Compare(Data[i], value, mode) == 0)
      return Iterand<T>(&Data[i]);
  return Iterand<T>();
}

template <typename T, typename P> int Array<T, P>::Last(const T& value) {
  for (int i = Size - 1; i >= 0; --i)
    if (Order(Data[i], value) == 0)
      return i;
  return -1;
}

template <typename T, typename P> Iterand<T> Array<T, P>::Cut(int index) {
  Iterand<T> removed = Iterand<T>::Counted(Data[index]);
  Close(index);
  return removed;
}

template <typename T, typename P> Iterand<T> Array<T, P>::Remove(const T& value) {
  const int index = Last(value);
  return index < 0 ? Iterand<T>() : Cut(index);
}

template <typename T, typename P> Iterand<T> Array<T, P>::RemoveAt(int index) {
  SORREL_ASSERT(index >= 0 && index < Size);
  if (index < 0 || index >= Size)
    return Iterand<T>();
  return Cut(index);
}

template <typename T, typename P> T Array<T, P>::Take(int index) {
  SORREL_ASSERT(index < Size);
  if (index < 0 || index >= Size)
    return T{};
  T taken(Data[index]);
  Close(index);
  return taken;
}

template <typename T, typename P> Iterand<T> Array<T, P>::Delete(const T& value) {
  const int index = Last(value);
  return index < 0 ? Iterand<T>() : DeleteAt(index);
}

template <typename T, typename P> Iterand<T> Array<T, P>::DeleteAt(int index) {
  if (index < 0 || index >= Size)
    return Iterand<T>();
  Iterand<T> removed = Cut(index);
  removed.Iteration = this->Iteration();
  removed.Dispose(DISPOSE_DESTROY);
  return removed;
}

template <typename T, typename P> void Array<T, P>::Sort(int first, int last) {
  if (first < 0 || last >= Size || first >= last)
    return;
  int limit = 0;
  for (int64_t range = int64_t(last) - first + 1; range > 1; range >>= 1)
    limit += 2;
  Quicksort(first, last, 0, limit);
}

template <typename T, typename P> void Array<T, P>::Quicksort(int first, int last, int depth, int limit) {
  while (first < last) {
    if (++depth > limit) {
      HeapSort(first, last);
      return;
    }
    int p = int((int64_t(first) + int64_t(last)) >> 1);
    if (p < 0 || p >= last)
      return;
    int i = first, j = last;
    while (j >= i) {
      while (i <= j && Order(Data[i], Data[p]) <= 0)
        ++i;
      while (i <= j && Order(Data[j], Data[p]) > 0)
        --j;
      if (i > j)
        break;
      Exchange(i, j);
      if (p == j)
        p = i;
      ++i;
      --j;
    }
    // The pivot goes to the end of the elements not greater than it.
    if (p != j)
      Exchange(p, j);
    --j;
    // Recurse into the smaller part, loop on the larger.
    if (std::abs(j - first) > std::abs(last - i)) {
      if (i < last)
        Quicksort(i, last, depth, limit);
      last = j;
    } else {
      if (first < j)
        Quicksort(first, j, depth, limit);
      first = i;
    }
  }
}

template <typename T, typename P> void Array<T, P>::HeapSort(int first, int last) {
  T* base = Data + first;
  const int count = last - first + 1;
  for (int root = count / 2 - 1; root >= 0; --root)
    SiftDown(base, root, count);
  for (int end = count - 1; end > 0; --end) {
    Exchange(first, first + end);
    SiftDown(base, 0, end);
  }
}

template <typename T, typename P> void Array<T, P>::SiftDown(T* base, int root, int count) {
  for (;;) {
    int child = 2 * root + 1;
    if (child >= count)
      return;
    if (child + 1 < count && Order(base[child], base[child + 1]) < 0)
      ++child;
    if (Order(base[root], base[child]) >= 0)
      return;
    T kept(std::move(base[root]));
    base[root] = std::move(base[child]);
    base[child] = std::move(kept);
    root = child;
  }
}

template <typename T, typename P> void Array<T, P>::Fill() {
  if constexpr (Raw) {
    const T value = Generic::Variable<T>().Value();
    for (int i = 0; i < Allocated; ++i)
      Data[i] = value;
  }
}

template <typename T, typename P> void Array<T, P>::Swap(int i, int j) {
  SORREL_ASSERT(i >= 0 && i < Size && j >= 0 && j < Size);
  if (i == j || i < 0 || i >= Size || j < 0 || j >= Size)
    return;
  T kept(std::move(Data[i]));
  Data[i] = std::move(Data[j]);
  Data[j] = std::move(kept);
}

template <typename T, typename P> T& Array<T, P>::operator[](int index) {
  SORREL_ASSERT(index >=0 && index < Size);
  if (index < 0 || index >= Size)
    return NullElement<T>();
  return Data[index];
}

template <typename T, typename P> void Array<T, P>::Destroy() {
  if (!Data)
    return;
  for (int i = 0; i < Size; ++i)
    Generic::Destroy(Data[i]);
  FreeStorage(Data);
  Data = nullptr;
  Size = 0;
  Allocated = 0;
}

template <typename T, typename P> void Array<T, P>::Move(int to, int from, int count) {
  if (count <= 0 || to == from)
    return;
  if constexpr (Raw) {
    std::memmove(static_cast<void*>(Data + to), Data + from, sizeof(T) * size_t(count));
  } else if (to < from || to > from + count) {
    for (int i = 0; i < count; ++i)
      Data[to + i] = std::move(Data[from + i]);
  } else {
    for (int i = count - 1; i >= 0; --i)
      Data[to + i] = std::move(Data[from + i]);
  }
}

template <typename T, typename P> void Array<T, P>::Copy(int to, int from, int count) {
  const int size = count;
  SORREL_ASSERT(to+size <= from || to >= from+size);
  if (count <= 0 || !(to + size <= from || to >= from + size))
    return;
  if constexpr (Raw) {
    std::memcpy(static_cast<void*>(Data + to), Data + from, sizeof(T) * size_t(count));
  } else {
    for (int i = 0; i < count; ++i)
      Data[to + i] = Data[from + i];
  }
}

// ArrayIteration -------------------------------------------------------------

template <typename T, typename P>
Structure::Iteration<T>* Array<T, P>::ArrayIteration::Clone() {
  auto* clone = new ArrayIteration(nullptr);
  clone->Source.Assign(this->Source);
  clone->Policy.Assign(this->Policy);
  clone->Position = Position;
  clone->Stepping = {this->Stepping.Block, this->Stepping.Extent, &clone->Position, nullptr};
  return clone;
}

template <typename T, typename P>
void Array<T, P>::ArrayIteration::Forward(Iterand<T>& iterand) {
  Position = 0;
  iterand.SetDirection(1);
  Array* array = Container();
  if (array && array->Size > 0)
    iterand.Assign(&array->Data[0]);
  else
    iterand = Iterand<T>();
}

template <typename T, typename P>
void Array<T, P>::ArrayIteration::Reverse(Iterand<T>& iterand) {
  Array* array = Container();
  Position = array ? array->Size - 1 : -1;
  iterand.SetDirection(-1);
  if (array && array->Size > 0)
    iterand.Assign(&array->Data[Position]);
  else
    iterand = Iterand<T>();
}

template <typename T, typename P>
void Array<T, P>::ArrayIteration::Move(Iterand<T>& iterand, int steps) {
  const int64_t product = int64_t(steps) * iterand.Direction();
  if (product == 0)
    return;
  const int64_t position = Position + product;
  Position = int(position < INT_MIN ? INT_MIN : position > INT_MAX ? INT_MAX : position);
  Array* array = Container();
  if (array && Position >= 0 && Position < array->Size)
    iterand.Assign(&array->Data[Position]);
  else
    iterand = Iterand<T>();
}

// The same array with nothing added; all three answer the same identity.
template <typename T, typename P = Policy::Default<T>> class UnorderedArray : public Array<T, P> {};

} // namespace Abstract

template <typename T, typename P = Policy::Default<T>>
class Array : public Abstract::UnorderedArray<T, P> {};

} // namespace Sorrel::Structure
