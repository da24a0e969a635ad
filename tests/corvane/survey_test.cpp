/*
 * Checks the option calls of the survey's two sides on objects that are built but not run, so no
 * port is needed. SetOption's answer is compared together with the atomic Timeout it should or
 * should not have changed, and GetOption is read back through a caller's buffer and its size. A
 * server starts at 1000 and a client at -1, and the refusals are checked against those values.
 */
#include "corvane/survey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Corvane::SurveyClient;
using Corvane::SurveyServer;
using Sorrel::System::String;

// The tests that bind the survey's ports live in tests/corvane/survey_ports.

namespace {

// One SetOption call on a new server and what must hold after it.
struct SetCase {
  const char* Name;
  int32_t Flag;
  // Text when Binary is false; else the bytes of Number.
  const char* Text;
  bool Binary;
  int32_t Number;
  int32_t Size;
  bool Answer;
  // Refused rows expect 1000 here, the value the server started with.
  int32_t Timeout;
};

} // namespace

TEST(SurveyServer, SetOptionTakesTheTimeoutAsTextByNameOrAsFourBytesWithFlagZero) {
  const SetCase cases[] = {
      {"TIMEOUT", 1, "2500", false, 0, 4, true, 2500},
      {"timeout", 1, "-1", false, 0, 2, true, -1},
      {"TimeOut", 1, "12x", false, 0, 3, true, 12},
      {"timeout", 1, "abc", false, 0, 3, true, 0},
      // Only the bytes given are read.
      {"timeout", 1, "25009", false, 0, 3, true, 250},
      {"timeout", 1, nullptr, false, 0, 4, true, 0},
      // By its name the timeout is text, even in four bytes with flag 0.
      {"timeout", 0, nullptr, true, 2500, 4, true, 0},
      {"anything", 0, nullptr, true, 700, 4, true, 700},
      {"", 0, nullptr, true, -1, 4, true, -1},
      {"anything", 1, nullptr, true, 700, 4, false, 1000},
      {"anything", 0, nullptr, true, 700, 2, false, 1000},
      {"anything", 0, nullptr, false, 0, 4, false, 1000},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + (c.Text ? c.Text : "") + " " +
                 std::to_string(c.Number));
    // A new server for each row, so a refused row cannot pass on a value left by the row before.
    SurveyServer server;
    EXPECT_EQ(server.Timeout.load(), 1000);
    const void* value = c.Binary ? static_cast<const void*>(&c.Number) : c.Text;
    EXPECT_EQ(server.SetOption(0, c.Flag, String(c.Name), value, c.Size), c.Answer);
    EXPECT_EQ(server.Timeout.load(), c.Timeout);
  }
}

TEST(SurveyServer, GetOptionCopiesTheTextWithoutAZeroAndLowersTheSize) {
  SurveyServer server;
  ASSERT_TRUE(server.SetOption(0, 1, String("TIMEOUT"), "2500", 4));

  char buffer[10];
  // The filling shows which bytes were written: the four of the text and no closing zero.
  std::memset(buffer, 'x', sizeof(buffer));
  int32_t size = sizeof(buffer);
  EXPECT_TRUE(server.GetOption(0, 1, String("Timeout"), buffer, &size));
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), "2500xxxxxx");

  // A buffer too small takes the start of the text and keeps its size.
  std::memset(buffer, 'x', sizeof(buffer));
  // The size is the room going in and the bytes copied coming out; two of "2500" give "25".
  size = 2;
  EXPECT_TRUE(server.GetOption(0, 0, String("timeout"), buffer, &size));
  EXPECT_EQ(size, 2);
  EXPECT_EQ(std::string(buffer, 3), "25x");

  int32_t number = 0;
  size = sizeof(number);
  EXPECT_TRUE(server.GetOption(0, 0, String("whatever"), &number, &size));
  EXPECT_EQ(number, 2500);
  EXPECT_EQ(size, 4);
}

TEST(SurveyServer, GetOptionRefusesOtherRequestsAndWritesNothing) {
  SurveyServer server;
  int32_t number = 77;
  int32_t size = sizeof(number);
  EXPECT_FALSE(server.GetOption(0, 1, String("whatever"), &number, &size));
  EXPECT_FALSE(server.GetOption(0, 0, String("timeout"), &number, nullptr));
  // Eight bytes would have room for the integer, yet the size must match it and not merely
  // suffice.
  size = 8;
  EXPECT_FALSE(server.GetOption(0, 0, String("whatever"), &number, &size));
  EXPECT_EQ(number, 77);
  EXPECT_EQ(size, 8);
}

TEST(SurveyClient, HasNoOptionsAndATimeoutWithoutLimit) {
  SurveyClient client;
  EXPECT_EQ(client.Timeout.load(), -1);
  int32_t number = 2500;
  int32_t size = sizeof(number);
  EXPECT_FALSE(client.SetOption(0, 0, String("timeout"), &number, size));
  EXPECT_FALSE(client.GetOption(0, 0, String("timeout"), &number, &size));
  EXPECT_EQ(client.Timeout.load(), -1);
  EXPECT_EQ(number, 2500);
}
