// Sorrel's containers and text beside the standard library, in one process.
//
// Every row runs twice, once for Sorrel and once for its standard peer, with
// the same input. Google Benchmark repeats each run (three times unless
// --benchmark_repetitions says otherwise) and the table at the end takes the
// medians of CPU time: a ratio is Sorrel's time per item over the peer's.
// Rows measured at 1e4 and 1e6 items also show how Sorrel's time per item
// grows between the two; an n log n algorithm stays well under 3x.
//
// The heap figures come from the global allocation functions, replaced below:
// while counting is on they tally the blocks alive and the bytes malloc hands
// out for them (the usable size plus the chunk header). Blocks taken from the
// C heap directly (an Array of numbers or pointers keeps its storage there)
// are not counted.
//
//   bench_containers                              every row
//   bench_containers --benchmark_filter=map_      the Map rows only
//   bench_containers --benchmark_filter=-/1000000 every row but the 1e6 ones

#include "sorrel/structure/array.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/string.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using Sorrel::Structure::Array;
using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::Structure::Map;
using Sorrel::Structure::Mapped;
using Sorrel::Structure::Set;
using Sorrel::System::COMPARE_EXACT;
using Sorrel::System::Orderable;
using Sorrel::System::String;

// Heap counting -------------------------------------------------------------

namespace {

// Left switches this on around the work it measures. It is false during the timed rows, which pay
// only one relaxed load per allocation or release. The three atomics are constant-initialised, so
// allocations made before main already find them valid.
std::atomic<bool> Counting{false};
// Signed on purpose: a block taken while counting was off and given back while it is on lowers the
// tally, which may then pass below zero.
std::atomic<long> Blocks{0};
std::atomic<long> Bytes{0};

// What the block costs the heap: malloc's usable size and its chunk header.
long Footprint(void* block) { return long(malloc_usable_size(block) + sizeof(size_t)); }

void* Take(size_t size) {
  // malloc(0) may return null, but operator new must return a usable pointer even for size 0, so
  // an empty request becomes one byte.
  void* block = std::malloc(size ? size : 1);
  if (!block)
    throw std::bad_alloc();
  if (Counting.load(std::memory_order_relaxed)) {
    Blocks.fetch_add(1, std::memory_order_relaxed);
    // The footprint is read from the block and not from the requested size, so that Give, which is
    // told no size, subtracts exactly what was added here.
    Bytes.fetch_add(Footprint(block), std::memory_order_relaxed);
  }
  return block;
}

void Give(void* block) {
  // Deleting null is legal and does nothing. Without this return it would lower Blocks by one for
  // a block that never existed.
  if (!block)
    return;
  if (Counting.load(std::memory_order_relaxed)) {
    Blocks.fetch_sub(1, std::memory_order_relaxed);
    // This has to come before the free below, because malloc_usable_size may only be asked about a
    // block that is still allocated.
    Bytes.fetch_sub(Footprint(block), std::memory_order_relaxed);
  }
  std::free(block);
}

} // namespace

// The new and delete forms must be replaced together: a block from Take comes from malloc, so it
// has to end in Give's free. Single and array forms share one tally.
void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
// The size the compiler passes is ignored, since Footprint asks malloc about the block itself.
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }

namespace {

// The blocks and bytes a piece of code leaves alive on the heap.
struct Heap {
  long Blocks = 0;
  long Bytes = 0;
};

// Returns the net effect of `work`: what it allocates and releases again cancels out, so only
// blocks still alive at its end remain. The tallies are global, so a call nested inside `work`
// would reset the outer count, and allocations by other threads meanwhile would be included.
template <typename Work> Heap Left(Work work) {
  Blocks = 0;
  Bytes = 0;
  Counting = true;
  work();
  Counting = false;
  return Heap{Blocks.load(), Bytes.load()};
}

// Inputs ---------------------------------------------------------------------

std::vector<int> Shuffled(int n, unsigned seed) {
  std::vector<int> keys(size_t(n), 0);
  std::iota(keys.begin(), keys.end(), 0);
  // A fixed seed gives the same order in each run and on both sides of a row. Each key from 0 to
  // n-1 occurs once, so inserting them yields exactly n elements.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  return keys;
}

// 0, n-1, 1, n-2, ...
std::vector<int> OrganPipe(int n) {
  // For n = 5 the two ends move inwards as 0, 4, then 1, 3, then 2, where they meet.
  std::vector<int> values;
  for (int low = 0, high = n - 1; low <= high; ++low, --high) {
    values.push_back(low);
    // With an odd n both ends reach the middle value together. The test keeps it from being added
    // twice and the result at n values.
    if (low != high)
      values.push_back(high);
  }
  return values;
}

std::vector<int> Ascending(int n) {
  std::vector<int> values(size_t(n), 0);
  std::iota(values.begin(), values.end(), 0);
  return values;
}

std::vector<int> Descending(int n) {
  std::vector<int> values = Ascending(n);
  std::reverse(values.begin(), values.end());
  return values;
}

// Values lie between 0 and distinct-1, and `distinct` must be at least 1, as it is the divisor
// below. With n = 10000 and 16 values, each value occurs about 625 times, so a sort meets long
// groups of equal items.
std::vector<int> Repeated(int n, int distinct) {
  std::mt19937 random(7);
  std::vector<int> values(size_t(n), 0);
  for (int& value : values)
    value = int(random() % unsigned(distinct));
  return values;
}

// Words of lower-case letters with "cat" in about one word of four.
std::string Prose(int n) {
  std::mt19937 random(11);
  std::string text;
  while (int(text.size()) < n) {
    // The three letters go in front of the random ones, so a match is usually the start of a
    // longer word and not a word by itself. Such a word has 5 to 10 letters.
    if (random() % 4 == 0)
      text += "cat";
    // 2 + random() % 6 gives 2 to 7 letters.
    for (unsigned letters = 2 + random() % 6; letters > 0; --letters)
      text += char('a' + random() % 26);
    text += ' ';
  }
  // The loop ends only after a whole word and its space, so the text may overshoot. The cut brings
  // it to exactly n characters, possibly in the middle of a word.
  text.resize(size_t(n));
  return text;
}

// Random letters, with the needle only at the very end.
std::string Haystack(int n, const std::string& needle) {
  std::mt19937 random(13);
  std::string text;
  // Stops once the letters and the needle together make n characters: 99,995 letters for n =
  // 100000 and a needle of five. If n is smaller than the needle, the result is the needle alone.
  while (int(text.size()) + int(needle.size()) < n) {
    text += char('a' + random() % 26);
    if (text.size() >= needle.size() && text.compare(text.size() - needle.size(), needle.size(), needle) == 0)
      text.back() = 'a';
  }
  return text + needle;
}

// Rows -----------------------------------------------------------------------

struct Row {
  std::string Name;  // the benchmark name: Name/size/sorrel, Name/size/std
  std::string Label; // what the table shows
  int Size;
  std::function<void(benchmark::State&)> Sorrel;
  std::function<void(benchmark::State&)> Peer;
};

// The one list that Add fills and that main and PrintTable read. A reference to a Row lasts only
// until the next Add, which may reallocate the vector, so main walks the list after the rows have
// all been added.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

// `size` is part of the benchmark's name and also the divisor that PrintTable uses, so it must be
// the number of items one iteration of both functions handles. Rows that time a single call pass
// 1.
void Add(std::string name, std::string label, int size, std::function<void(benchmark::State&)> sorrel,
         std::function<void(benchmark::State&)> peer) {
  Rows().push_back(Row{std::move(name), std::move(label), size, std::move(sorrel), std::move(peer)});
}

// Times `work` on a fresh object from `make` on every iteration; making and
// dropping the object are not timed.
template <typename Object, typename Make, typename Work>
void Timed(benchmark::State& state, Make make, Work work) {
  // The loop body starts and must end with the clock running, so each pause is matched by a
  // resume. The object lives behind a pointer so that its destruction can be placed inside a
  // pause.
  for (auto _ : state) {
    state.PauseTiming();
    auto object = std::make_unique<Object>();
    make(*object);
    state.ResumeTiming();
    work(*object);
    state.PauseTiming();
    // Dropping the object here, before the clock resumes, keeps the release of up to a million
    // elements out of the figures.
    object.reset();
    state.ResumeTiming();
  }
}

// The `make` for rows that start from an empty object. Nothing is reserved in advance, so both
// sides pay for their own growth within the timed work.
void Nothing(auto&) {}

void ArrayRows() {
  // Neither size is 10000, so these rows appear in the main table but get no line in the growth
  // table.
  for (int n : {1000, 1000000}) {
    Add("array_append", "Array<int> append", n,
        [n](benchmark::State& state) {
          Timed<Array<int>>(state, Nothing<Array<int>>, [n](Array<int>& array) {
            for (int i = 0; i < n; ++i)
              array.Append(i);
            // Makes the storage count as used, so the compiler cannot drop the appends as work
            // without effect.
            benchmark::DoNotOptimize(array.Data);
          });
        },
        [n](benchmark::State& state) {
          Timed<std::vector<int>>(state, Nothing<std::vector<int>>, [n](std::vector<int>& vector) {
            for (int i = 0; i < n; ++i)
              vector.push_back(i);
            benchmark::DoNotOptimize(vector.data());
          });
        });
  }
  const int n = 1000000;
  Add("array_walk", "Array<int> Iterand walk", n,
      [n](benchmark::State& state) {
        // Filled once, outside the loop, so only the walk is timed.
        Array<int> array;
        for (int i = 0; i < n; ++i)
          array.Append(i);
        for (auto _ : state) {
          // A long, because the numbers 0 to 999,999 add up to 499,999,500,000, far beyond a
          // 32-bit int.
          long sum = 0;
          for (Iterand<int> it = array.Forward(); it; it.Next())
            sum += it.Reference();
          benchmark::DoNotOptimize(sum);
        }
      },
      [n](benchmark::State& state) {
        std::vector<int> vector(size_t(n), 0);
        std::iota(vector.begin(), vector.end(), 0);
        for (auto _ : state) {
          long sum = 0;
          for (int value : vector)
            sum += value;
          benchmark::DoNotOptimize(sum);
        }
      });
}

void TreeRows() {
  for (int n : {1000, 1000000}) {
    Add("map_lookup", "Map<int,int> lookup hit", n,
        [n](benchmark::State& state) {
          Map<int, int> map;
          for (int key : Shuffled(n, 1))
            map.Insert(key, key);
          // The same keys as were inserted, so each lookup hits, but in another order (seed 2
          // against 1). Looking them up in insertion order could follow the order in which the
          // nodes were allocated and flatter the memory access.
          const std::vector<int> keys = Shuffled(n, 2);
          for (auto _ : state) {
            long sum = 0;
            for (int key : keys)
              if (Iterand<Mapped<int, int>> found = map.Select(key))
                sum += found.Reference().Value.Value();
            benchmark::DoNotOptimize(sum);
          }
        },
        [n](benchmark::State& state) {
          std::map<int, int> map;
          for (int key : Shuffled(n, 1))
            map.emplace(key, key);
          const std::vector<int> keys = Shuffled(n, 2);
          for (auto _ : state) {
            long sum = 0;
            for (int key : keys)
              if (auto found = map.find(key); found != map.end())
                sum += found->second;
            benchmark::DoNotOptimize(sum);
          }
        });
    Add("map_insert", "Map<int,int> insert", n,
        [n](benchmark::State& state) {
          // Shuffled before Timed starts, so its cost is not measured. As no key repeats, each
          // insertion adds an element, and how either map treats an existing key does not enter
          // the comparison.
          const std::vector<int> keys = Shuffled(n, 1);
          Timed<Map<int, int>>(state, Nothing<Map<int, int>>, [&keys](Map<int, int>& map) {
            for (int key : keys)
              map.Insert(key, key);
          });
        },
        [n](benchmark::State& state) {
          const std::vector<int> keys = Shuffled(n, 1);
          Timed<std::map<int, int>>(state, Nothing<std::map<int, int>>, [&keys](std::map<int, int>& map) {
            for (int key : keys)
              map.emplace(key, key);
          });
        });
    Add("set_insert", "Set<int> insert", n,
        [n](benchmark::State& state) {
          const std::vector<int> keys = Shuffled(n, 1);
          Timed<Set<int>>(state, Nothing<Set<int>>, [&keys](Set<int>& set) {
            for (int key : keys)
              set.Insert(key);
          });
        },
        [n](benchmark::State& state) {
          const std::vector<int> keys = Shuffled(n, 1);
          Timed<std::set<int>>(state, Nothing<std::set<int>>, [&keys](std::set<int>& set) {
            for (int key : keys)
              set.insert(key);
          });
        });
  }
}

void ListRows() {
  const int n = 100000;
  Add("list_append", "List<int> append", n,
      [n](benchmark::State& state) {
        Timed<List<int>>(state, Nothing<List<int>>, [n](List<int>& list) {
          for (int i = 0; i < n; ++i)
            list.Append(i);
        });
      },
      [n](benchmark::State& state) {
        Timed<std::list<int>>(state, Nothing<std::list<int>>, [n](std::list<int>& list) {
          for (int i = 0; i < n; ++i)
            list.push_back(i);
        });
      });
  Add("list_walk", "List<int> Iterand walk", n,
      [n](benchmark::State& state) {
        // The list is built once and only read afterwards, so the iterations all walk the same
        // nodes.
        List<int> list;
        for (int i = 0; i < n; ++i)
          list.Append(i);
        for (auto _ : state) {
          long sum = 0;
          for (Iterand<int> it = list.Forward(); it; it.Next())
            sum += it.Reference();
          benchmark::DoNotOptimize(sum);
        }
      },
      [n](benchmark::State& state) {
        std::list<int> list;
        for (int i = 0; i < n; ++i)
          list.push_back(i);
        for (auto _ : state) {
          long sum = 0;
          for (int value : list)
            sum += value;
          benchmark::DoNotOptimize(sum);
        }
      });
}

void SortRows() {
  struct Order {
    const char* Name;
    const char* Label;
    // A plain function pointer: the named generators fit, and so does a lambda that captures
    // nothing, like the one that fixes Repeated at 16 values. A capturing lambda would not
    // convert.
    std::vector<int> (*Values)(int);
    // Having both 10000 and 1000000 here is what gives an order its line in the growth table. The
    // 1000 of the first order shows in the main table only.
    std::vector<int> Sizes;
  };
  const Order orders[] = {
      {"list_sort_organ", "List::Sort 0, n-1, 1, n-2, ...", OrganPipe, {1000, 10000, 1000000}},
      {"list_sort_sorted", "List::Sort ascending input", Ascending, {10000, 1000000}},
      {"list_sort_reversed", "List::Sort descending input", Descending, {10000, 1000000}},
      {"list_sort_repeated", "List::Sort random, 16 values",
       [](int n) { return Repeated(n, 16); }, {10000, 1000000}},
  };
  for (const Order& order : orders) {
    for (int n : order.Sizes) {
      // Both lambdas below capture this by copy. They run later, from main, when this variable is
      // gone, so a reference would dangle.
      const std::vector<int> values = order.Values(n);
      Add(order.Name, order.Label, n,
          [values](benchmark::State& state) {
            Timed<List<int>>(
                state,
                [&values](List<int>& list) {
                  // The list is refilled for each iteration, untimed, because Sort works in place
                  // and a second pass would otherwise meet sorted input.
                  for (int value : values)
                    list.Append(value);
                },
                [](List<int>& list) { list.Sort(Orderable::ORDER_ASCENDING); });
          },
          [values](benchmark::State& state) {
            Timed<std::list<int>>(
                state, [&values](std::list<int>& list) { list.assign(values.begin(), values.end()); },
                [](std::list<int>& list) { list.sort(); });
          });
    }
  }
  for (int n : {10000, 100000, 1000000}) {
    const std::vector<int> values = Repeated(n, 16);
    Add("array_sort_repeated", "Array::Sort random, 16 values", n,
        [values](benchmark::State& state) {
          // Sort is given the first and last index, 0 and 9999 for 10000 elements, where std::sort
          // below takes an end one past the last.
          Timed<Array<int>>(
              state,
              [&values](Array<int>& array) {
                for (int value : values)
                  array.Append(value);
              },
              [](Array<int>& array) { array.Sort(0, array.Size - 1); });
        },
        [values](benchmark::State& state) {
          Timed<std::vector<int>>(
              state, [&values](std::vector<int>& vector) { vector = values; },
              [](std::vector<int>& vector) { std::sort(vector.begin(), vector.end()); });
        });
  }
}

void TextRows() {
  const int n = 100000;
  Add("string_append_char", "String append one char", n,
      [n](benchmark::State& state) {
        Timed<String>(state, Nothing<String>, [n](String& string) {
          // One character per call, cycling through a to z, with no capacity reserved, so the cost
          // of growing the text is part of the figure.
          for (int i = 0; i < n; ++i)
            string.Append(char('a' + i % 26));
          benchmark::DoNotOptimize(string.Data);
        });
      },
      [n](benchmark::State& state) {
        Timed<std::string>(state, Nothing<std::string>, [n](std::string& string) {
          for (int i = 0; i < n; ++i)
            string.push_back(char('a' + i % 26));
          benchmark::DoNotOptimize(string.data());
        });
      });

  // Sixteen characters that differ only in the last one (compare) or not at
  // all (equality, hash).
  const std::string left = "0123456789abcdef";
  const std::string right = "0123456789abcdeg";
  // With a size of 1 the time per item in the table is the time of one call, not of one character.
  Add("sequence_compare", "Sequence exact compare, 16 chars", 1,
      [=](benchmark::State& state) {
        String a(left.c_str()), b(right.c_str());
        for (auto _ : state) {
          // Tells the compiler that `a` may be used or changed elsewhere. Otherwise, as the inputs
          // never change, it could work out the result once and leave the loop empty.
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(a.Compare(b, COMPARE_EXACT));
        }
      },
      [=](benchmark::State& state) {
        std::string a = left, b = right;
        for (auto _ : state) {
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(a.compare(b));
        }
      });
  Add("sequence_equals", "Sequence exact equality, 16 chars", 1,
      [=](benchmark::State& state) {
        // Built separately from the same characters. As they are equal, no early difference can
        // end the comparison before the last character.
        String a(left.c_str()), b(left.c_str());
        for (auto _ : state) {
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(a.Equals(b, COMPARE_EXACT));
        }
      },
      [=](benchmark::State& state) {
        std::string a = left, b = left;
        for (auto _ : state) {
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(a == b);
        }
      });
  Add("sequence_hash", "Sequence hash, 16 chars", 1,
      [=](benchmark::State& state) {
        String a(left.c_str());
        for (auto _ : state) {
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(a.Hash());
        }
      },
      [=](benchmark::State& state) {
        // The two sides use different hash functions, so this row compares their speed and not
        // their values.
        std::string a = left;
        for (auto _ : state) {
          benchmark::DoNotOptimize(a);
          benchmark::DoNotOptimize(std::hash<std::string>{}(a));
        }
      });

  const std::string needle = "zebra";
  const std::string haystack = Haystack(n, needle);
  // The size is the length of the text, so the table gives the time per character of the haystack,
  // not per search.
  Add("string_find", "String find (IndexOf)", n,
      [=](benchmark::State& state) {
        String text(haystack.data(), int(haystack.size()));
        for (auto _ : state)
          benchmark::DoNotOptimize(text.IndexOf(needle.c_str()));
      },
      [=](benchmark::State& state) {
        std::string text = haystack;
        for (auto _ : state)
          benchmark::DoNotOptimize(text.find(needle));
      });

  // These count characters of the input, so the time per item is per character and not per
  // replacement. The two sizes also give the row its growth line.
  for (int size : {10000, 1000000}) {
    const std::string prose = Prose(size);
    Add("string_replace", "String::Replace every \"cat\" by \"tiger\"", size,
        [prose](benchmark::State& state) {
          // Construct loads the original text again before each iteration, since Replace changes
          // it and a second pass would find different matches.
          Timed<String>(
              state, [&prose](String& text) { text.Construct(prose.data(), int(prose.size())); },
              [](String& text) {
                text.Replace("cat", "tiger");
                benchmark::DoNotOptimize(text.Data);
              });
        },
        [prose](benchmark::State& state) {
          Timed<std::string>(
              state, [&prose](std::string& text) { text = prose; },
              [](std::string& text) {
                // std::string has no call that replaces each occurrence, so the peer builds a
                // second string in one pass instead of shifting the tail at every match.
                std::string replaced;
                // Reserves the input's length only. Each "tiger" is two characters longer than
                // "cat", so 1,000 matches need 2,000 more, and the growth this causes is timed.
                replaced.reserve(text.size());
                size_t from = 0;
                // Copies the stretch before each match, adds "tiger" and goes on 3 characters
                // after the match's start, the length of "cat". For "a cat b" the match is at 2,
                // giving "a tiger", and the search resumes at 5.
                for (size_t at; (at = text.find("cat", from)) != std::string::npos; from = at + 3)
                  replaced.append(text, from, at - from).append("tiger");
                // Adds what follows the last match, " b" in that example, or the whole text when
                // there was none. A text that ends in a match leaves `from` at its end, which
                // append accepts as an empty piece.
                replaced.append(text, from);
                // Hands the result to the caller's object. The old buffer is then freed when
                // `replaced` goes out of scope, still inside the timed work.
                text.swap(replaced);
                benchmark::DoNotOptimize(text.data());
              });
        });
  }
}

// The table ------------------------------------------------------------------

// Keeps the console's report and the median CPU time of every run by name.
class Collector : public benchmark::ConsoleReporter {
public:
  Collector() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run has no usable time. Without an entry for it, PrintTable leaves the row out.
      if (run.error_occurred)
        continue;
      // With repetitions, the median aggregate; without, the single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Single runs count only when there are no repetitions. Otherwise each repetition would be
      // stored under the same name as the median.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single)
        Nanoseconds[run.run_name.function_name] = run.GetAdjustedCPUTime() * Scale(run.time_unit);
    }
  }

  // Nanoseconds per iteration, under the name that Key builds. main passes it to PrintTable after
  // the run, and a name filtered out on the command line is simply absent.
  std::map<std::string, double> Nanoseconds;

private:
  // The factor that turns a time in the run's unit into nanoseconds: 2.5 ms times 1e6 is 2,500,000
  // ns. The default covers nanoseconds.
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kSecond:
      return 1e9;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kMicrosecond:
      return 1e3;
    default:
      return 1.0;
    }
  }
};

// Gives for example "map_insert/1000000/std". main registers under this name and PrintTable looks
// it up, so both must build it here. The size in it keeps apart rows that share a Name.
std::string Key(const Row& row, const char* side) {
  return row.Name + "/" + std::to_string(row.Size) + "/" + side;
}

void PrintTable(const std::map<std::string, double>& measured) {
  std::printf("\nMedian CPU time per item, Sorrel beside the standard library\n");
  std::printf("%-44s %9s %12s %12s %9s\n", "operation", "items", "Sorrel ns", "std ns", "ratio");
  for (const Row& row : Rows()) {
    auto sorrel = measured.find(Key(row, "sorrel"));
    auto peer = measured.find(Key(row, "std"));
    // A filter can select one side alone, and a ratio needs both.
    if (sorrel == measured.end() || peer == measured.end())
      continue;
    // One iteration handles Size items: 5,000,000 ns for 1,000,000 items is 5 ns each. A ratio
    // above 1 means that Sorrel took longer than its peer.
    const double mine = sorrel->second / row.Size;
    const double theirs = peer->second / row.Size;
    std::printf("%-44s %9d %12.2f %12.2f %9.2f\n", row.Label.c_str(), row.Size, mine, theirs, mine / theirs);
  }

  std::printf("\nGrowth of Sorrel's time per item from 1e4 to 1e6 items (n log n: under 3x)\n");
  for (const Row& small : Rows()) {
    if (small.Size != 10000)
      continue;
    // Finds the partner by Name, so the rows for the two sizes must be added under the same one.
    for (const Row& large : Rows()) {
      if (large.Name != small.Name || large.Size != 1000000)
        continue;
      // If 1e4 items take 100 ns each and 1e6 items 150 ns each, the line shows 1.50. That is what
      // n log n alone predicts, as the logarithm grows from 4 to 6 in base ten. Slower memory
      // access for larger data can add to it.
      auto a = measured.find(Key(small, "sorrel"));
      auto b = measured.find(Key(large, "sorrel"));
      if (a != measured.end() && b != measured.end())
        std::printf("%-44s %9.2f\n", small.Label.c_str(), (b->second / large.Size) / (a->second / small.Size));
    }
  }
}

// The heap bytes per element of a container that `fill` makes and fills
// with n elements; the container is dropped after the count.
template <typename Container, typename Fill> double PerElement(int n, Fill fill) {
  Container* container = nullptr;
  // The container is made inside the counted work, so its own block and whatever its constructor
  // allocates are included.
  Heap heap = Left([&] {
    container = new Container();
    fill(*container);
  });
  // Counting is off again by now, so this release does not alter the tallies.
  delete container;
  // The container's own object is spread over the n elements and hardly shows: 3,200,048 bytes
  // over 100,000 elements print as 32.0.
  return double(heap.Bytes) / n;
}

void PrintHeap() {
  const int n = 100000;
  // Made before any counting starts, so its storage is not charged to a container. The four
  // containers are filled with the same distinct keys in the same order.
  const std::vector<int> keys = Shuffled(n, 3);
  const double sorrelMap = PerElement<Map<int, int>>(n, [&](auto& map) {
    for (int key : keys)
      map.Insert(key, key);
  });
  const double stdMap = PerElement<std::map<int, int>>(n, [&](auto& map) {
    for (int key : keys)
      map.emplace(key, key);
  });
  const double sorrelList = PerElement<List<int>>(n, [&](auto& list) {
    for (int key : keys)
      list.Append(key);
  });
  const double stdList = PerElement<std::list<int>>(n, [&](auto& list) {
    for (int key : keys)
      list.push_back(key);
  });

  std::printf("\nHeap bytes per element (%d elements; the containers' own objects included)\n", n);
  std::printf("%-44s %12s %12s %9s\n", "container", "Sorrel", "std", "ratio");
  std::printf("%-44s %12.1f %12.1f %9.2f\n", "Map<int,int> / std::map<int,int>", sorrelMap, stdMap,
              sorrelMap / stdMap);
  std::printf("%-44s %12.1f %12.1f %9.2f\n", "List<int> / std::list<int>", sorrelList, stdList,
              sorrelList / stdList);

  std::printf("\nHeap held by an empty container\n");
  std::printf("%-44s %12s %12s\n", "container", "blocks", "bytes");
  auto empty = [&](const char* label, auto make) {
    // The type comes from what `make` returns. The pointer is declared outside the counted work,
    // so the container is still alive when its own footprint is subtracted.
    std::unique_ptr<std::remove_pointer_t<decltype(make())>> container;
    // The pointer starts out null, so reset frees nothing and the tally holds only what `make`
    // allocated. A container whose constructor allocates nothing leaves one block, its own, and
    // prints 0 and 0.
    Heap heap = Left([&] { container.reset(make()); });
    // The container object itself is the caller's: leave its own block out.
    std::printf("%-44s %12ld %12ld\n", label, heap.Blocks - 1, heap.Bytes - Footprint(container.get()));
  };
  empty("Map<int,int>", [] { return new Map<int, int>(); });
  empty("List<int>", [] { return new List<int>(); });
  empty("Array<int>", [] { return new Array<int>(); });
  empty("std::map<int,int>", [] { return new std::map<int, int>(); });
  empty("std::list<int>", [] { return new std::list<int>(); });
  empty("std::vector<int>", [] { return new std::vector<int>(); });
}

} // namespace

int main(int argc, char** argv) {
  // The heap keeps what it got from the system for the whole run: otherwise
  // whether a row pays page faults again depends on which rows freed large
  // blocks before it (malloc adjusts its thresholds as it goes), on both
  // sides alike.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  // These calls only fill the list; nothing is timed before RunSpecifiedBenchmarks. The texts and
  // the sort inputs are already built here, even for rows that a filter later leaves out. The
  // order of the calls is the order of the table.
  ArrayRows();
  TreeRows();
  ListRows();
  SortRows();
  TextRows();
  for (const Row& row : Rows()) {
    benchmark::RegisterBenchmark(Key(row, "sorrel").c_str(), row.Sorrel);
    benchmark::RegisterBenchmark(Key(row, "std").c_str(), row.Peer);
  }

  // Three repetitions and their aggregates unless the command line says
  // otherwise: later flags win.
  std::vector<char*> arguments{argv[0]};
  // Named, non-const strings, because Initialize takes char* arguments: data() gives a writable
  // pointer, and the text must outlive the call.
  std::string repetitions = "--benchmark_repetitions=3";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  arguments.push_back(repetitions.data());
  arguments.push_back(aggregates.data());
  for (int i = 1; i < argc; ++i)
    arguments.push_back(argv[i]);
  int count = int(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  // Initialize takes the flags it knows out of the array and lowers `count`, so whatever remains
  // after the program's name is an unknown argument and ends the run.
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
    return 1;

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  PrintTable(collector.Nanoseconds);
  // Comes after the benchmarks, so that counting is never on during a timed row.
  PrintHeap();
  return 0;
}
