/*
 * Checks a cookie's printed form, its stored record byte by byte, the refusal of damaged records,
 * and its ordering. The expected bytes are built by hand from Int, Entry and Record rather than by
 * the cookie's own code, so a change in the stored format shows up here. Fill supplies the one
 * cookie that Record describes, and the two have to change together.
 */
#include "sorrel/network/http/http_cookie.h"

#include "support/memory_stream.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Sorrel::Network {
namespace {

using Sorrel::Test::MemoryStream;
using Sorrel::Test::Text;

std::string Printed(const HttpCookie& cookie) {
  System::String text;
  cookie.Print(text);
  return Text(text);
}

// A 32-bit number as stored: little-endian.
std::string Int(std::int32_t value) {
  // The unsigned form makes the shifts work on plain bits: 16 becomes 10 00 00 00 in hex, and -1
  // becomes four bytes of ff.
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
          static_cast<char>((bits >> 16) & 0xff), static_cast<char>(bits >> 24)};
}

// An active part's entry: offset, size, count 0 and Keep 1.
std::string Entry(int offset, int size) { return Int(offset) + Int(size) + Int(0) + '\1'; }

// id=42 with Domain, Path and Secure; its record with the stored capacity,
// the count of parts and an entry that may be changed.
void Fill(HttpCookie& cookie) {
  *cookie.Name = "id";
  *cookie.Value = "42";
  *cookie.CookiePath = "/";
  *cookie.Domain = "local";
  *cookie.Secure = "Secure";
}

// The parts share one text of 16 bytes: "id" at 0, "42" at 2, "local" at 4, "/" at 9 and "Secure"
// at 10. A part that is not set is stored as a lone -1, without size, count or Keep.
std::string Record(int size, int capacity, int count, const std::string& domain) {
  return "HttpCookie@Path@" + Int(size) + Int(capacity) + "id42local/Secure" + Int(count) +
         Entry(0, 2) + Entry(2, 2) + Int(-1) + domain + Int(-1) + Entry(9, 1) + Entry(10, 6) +
         Int(-1);
}

TEST(HttpCookie, PrintsTheAttributeForm) {
  HttpCookie plain;
  *plain.Name = "id";
  *plain.Value = "42";
  EXPECT_EQ(Printed(plain), "id=\"42\"");

  HttpCookie some;
  Fill(some);
  EXPECT_EQ(Printed(some), "id=\"42\";Domain=\"local\";Path=\"/\";Secure");
  // The raw text follows the fixed order of the parts, not that of the assignments: Fill sets the
  // path before the domain.
  EXPECT_EQ(Text(some), "id42local/Secure");

  HttpCookie all;
  *all.Version = "1";
  *all.MaxAge = "60";
  *all.Comment = "c";
  *all.Name = "n";
  // Name and value are printed even when the value was never set; other parts without a value are
  // left out.
  EXPECT_EQ(Printed(all), "n=\"\";Comment=\"c\";Max-Age=\"60\";Version=\"1\"");
}

TEST(HttpCookie, StoresTheGoldenRecordAndLoadsItBack) {
  HttpCookie cookie;
  Fill(cookie);
  MemoryStream stream;
  ASSERT_TRUE(cookie.Store(stream));
  EXPECT_EQ(stream.Bytes, Record(16, cookie.Allocated, 8, Entry(4, 5)));

  // The stored capacity need not match the text: a record that says 0 for its 16 bytes loads just
  // as well.
  for (const int capacity : {cookie.Allocated, 0}) {
    SCOPED_TRACE(capacity);
    MemoryStream bytes(Record(16, capacity, 8, Entry(4, 5)));
    HttpCookie loaded;
    ASSERT_TRUE(loaded.Load(bytes));
    EXPECT_EQ(Printed(loaded), Printed(cookie));
    EXPECT_EQ(Text(*loaded.Domain), "local");
    for (const System::Path* part : {loaded.Comment, loaded.MaxAge, loaded.Version})
      EXPECT_FALSE(part->IsActivated());
    EXPECT_EQ(loaded.Count(), 8);
  }
}

TEST(HttpCookie, RefusesCorruptedRecordsAndStaysFresh) {
  const std::string good = Record(16, 17, 8, Entry(4, 5));
  // In turn: a negative size, an offset of 100 in a text of 16 bytes, a ninth part, a record cut
  // in half, and a wrong class name.
  const std::string corrupted[] = {
      Record(-1, 17, 8, Entry(4, 5)),
      Record(16, 17, 8, Entry(100, 5)),
      Record(16, 17, 9, Entry(4, 5)) + Entry(16, 0),
      good.substr(0, good.size() / 2),
      "HttpCookiX@" + good.substr(11),
  };
  for (const std::string& bytes : corrupted) {
    SCOPED_TRACE(bytes.size());
    MemoryStream stream(bytes);
    HttpCookie cookie;
    EXPECT_FALSE(cookie.Load(stream));
    // A refused load must leave no trace: all eight parts are still there, and the name and value
    // print as empty.
    EXPECT_EQ(cookie.Count(), 8);
    EXPECT_EQ(Printed(cookie), "=\"\"");
    MemoryStream again(good);
    ASSERT_TRUE(cookie.Load(again)) << "a refused record leaves the cookie fresh";
    EXPECT_EQ(Printed(cookie), "id=\"42\";Domain=\"local\";Path=\"/\";Secure");
  }
}

TEST(HttpCookie, ComparesByNameWithCase) {
  HttpCookie a, b, upper;
  *a.Name = "a";
  *a.Value = "2";
  *b.Name = "b";
  *b.Value = "1";
  *upper.Name = "A";
  // The values run against the names, "2" for a and "1" for b, so the result shows that the names
  // decide.
  EXPECT_LT(a.Compare(b, System::COMPARE_EXACT), 0);
  EXPECT_GT(b.Compare(a, System::COMPARE_EXACT), 0);
  // Case counts even when a caseless comparison is asked for.
  EXPECT_NE(a.Compare(upper, System::COMPARE_CASELESS), 0);
  *upper.Name = "a";
  // Equal names are enough: one cookie has a value and the other has none.
  EXPECT_EQ(a.Compare(upper, System::COMPARE_EXACT), 0);
}

} // namespace
} // namespace Sorrel::Network
