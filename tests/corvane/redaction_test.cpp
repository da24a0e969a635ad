/*
 * Checks that the value of a token member in JSON text is replaced by three asterisks while the
 * other bytes come through unchanged. One table of inputs and expected texts drives three tests:
 * the static call on a whole text, Append on two pieces and Show on two pieces. The last two cut
 * each text at every position, so the state a Redaction carries from one piece to the next is
 * tried inside names, escapes and values.
 */
#include "corvane/redaction.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using Corvane::Desktop::Redaction;
using Sorrel::System::String;
using Sorrel::System::Substring;
using Sorrel::Test::Of;
using Sorrel::Test::Text;

namespace {

struct Case {
  const char* Text;
  const char* Shown;
};

// The mask has one fixed form: 12345 and true gain quotes, and an empty value also becomes "***",
// so neither type nor length shows through.
const Case CASES[] = {
    {R"({"payload":{"file":"/tmp/t-1","token":"5f2a"}})",
     R"({"payload":{"file":"/tmp/t-1","token":"***"}})"},
    {R"({ "token" : "a\"b\\" , "x":1})", R"({ "token" : "***" , "x":1})"},
    {R"({"token":12345,"token":true})", R"({"token":"***","token":"***"})"},
    {R"({"token":"",  "t":"token"})", R"({"token":"***",  "t":"token"})"},
    // Only a member's name counts, whole and unescaped; structured values
    // stay.
    {R"({"tokens":"a","atoken":"b","tok\u0065n":"c","token":{"k":"d"}})",
     R"({"tokens":"a","atoken":"b","tok\u0065n":"c","token":{"k":"d"}})"},
    {R"({"message":"\"token\":\"x\""})", R"({"message":"\"token\":\"x\""})"},
    {R"(["token","x"])", R"(["token","x"])"},
    {"not json at all", "not json at all"},
    // A text cut short inside the value hides what came.
    {R"({"token":"5f2)", R"({"token":"***)"},
};

} // namespace

TEST(Redaction, HidesTheValuesOfTokenMembersAndKeepsEverythingElse) {
  for (const Case& c : CASES)
    EXPECT_EQ(Text(Redaction::Of(Of(c.Text))), c.Shown) << c.Text;
}

TEST(Redaction, PiecesRedactedOneAfterTheOtherJoinIntoTheWholeRedacted) {
  for (const Case& c : CASES) {
    const std::string text = c.Text;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      Redaction redaction;
      String out;
      redaction.Append(text.data(), static_cast<int>(cut), out);
      redaction.Append(text.data() + cut, static_cast<int>(text.size() - cut), out);
      EXPECT_EQ(Text(out), c.Shown) << text << " cut at " << cut;
    }
  }
  // Reset starts a text afresh.
  Redaction redaction;
  String out;
  // These 11 bytes end inside the value, after the mask has been written. Reset drops that state,
  // so the b is copied as the start of a new text instead of being swallowed as more of the value.
  redaction.Append(R"({"token":"a)", 11, out);
  redaction.Reset();
  redaction.Append(R"(b"})", 3, out);
  EXPECT_EQ(Text(out), R"({"token":"***b"})");
}

TEST(Redaction, ShowsAPieceThatHidesNothingWhereItLies) {
  for (const Case& c : CASES) {
    const std::string text = c.Text;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      Redaction redaction;
      String spare;
      std::string shown;
      for (const auto& [from, to] : {std::pair{size_t{0}, cut}, std::pair{cut, text.size()}}) {
        const char* const start = text.data() + from;
        const Substring piece = redaction.Show(start, static_cast<int>(to - from), spare);
        // Data may be null for an empty piece, and std::string must not be given a null pointer
        // even with size 0.
        shown.append(piece.Data ? piece.Data : "", static_cast<size_t>(piece.Size));
        // Where nothing is hidden, the piece must point into the input itself rather than into
        // spare, even when it is empty.
        if (text == c.Shown) {
          EXPECT_EQ(piece.Data, start) << text << " cut at " << cut;
        }
      }
      EXPECT_EQ(shown, c.Shown) << text << " cut at " << cut;
    }
  }
}
