#include "sorrel/system/formatter.h"

#include "sorrel/system/string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Sorrel::System;

namespace {

// Records the capacity after every allocation.
class Recording : public String {
public:
  std::vector<int> Steps;
  void Allocate(int amount) override {
    String::Allocate(amount);
    Steps.push_back(Allocated);
  }
};

void Format(String& string, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Format(String& string, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatter::FormatArguments(string, format, arguments);
  va_end(arguments);
}

} // namespace

TEST(Formatter, GrowsByQuartersUntilTheTextFits) {
  Recording string;
  string.Allocate(7);
  string.Steps.clear();
  // A format of 12 characters reserves 15; the text is 40 characters long.
  const std::string ten(10, 't');
  Format(string, "%s%s%s%s%s%s", ten.c_str(), ten.c_str(), ten.c_str(), ten.c_str(), "", "");
  EXPECT_EQ(string.Steps, (std::vector<int>{16, 21, 27, 34, 43}));
  EXPECT_EQ(string.Size, 40);
  EXPECT_EQ(string.Data[40], '\0');
  EXPECT_EQ(std::string(string.Data), std::string(40, 't'));
}

TEST(Formatter, ExactFitNeedsNoGrowth) {
  Recording string;
  string.Allocate(15);
  string.Steps.clear();
  Format(string, "%s", "fifteen chars!!");
  EXPECT_TRUE(string.Steps.empty());
  EXPECT_EQ(string.Allocated, 16);
  EXPECT_EQ(string.Size, 15);
  EXPECT_STREQ(string.Data, "fifteen chars!!");
}

TEST(Formatter, EmptyFormatGivesAnEmptyOwnedText) {
  String nothing;
  Format(nothing, "%s", "");
  EXPECT_EQ(nothing.Size, 0);
  EXPECT_GT(nothing.Allocated, 0);
  EXPECT_EQ(nothing.Data[0], '\0');

  String old("old text");
  Format(old, "%s", "");
  EXPECT_EQ(old.Size, 0);
  EXPECT_EQ(old.Data[0], '\0');
}

TEST(Formatter, AnEncodingErrorEndsWithAnEmptyText) {
  // Outside ASCII a wide character cannot be converted in the C locale.
  const wchar_t wide[] = {L'a', static_cast<wchar_t>(0x263A), L'\0'};
  String string("before");
  Format(string, "x%lsy", wide);
  EXPECT_EQ(string.Size, 0);
  EXPECT_EQ(string.Data[0], '\0');
}
