/*
 * Checks that PrivateFile::Write replaces a file's whole content, and that a failed write returns
 * false and logs the path with an error number.
 */
#include "sorrel/system/private_file.h"

#include "sorrel/system/string.h"

#include "support/console_capture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using Sorrel::System::PrivateFile;
using Sorrel::System::String;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::TemporaryFolder;

TEST(PrivateFile, WritesTheWholeContentOrSaysWhyNot) {
  TemporaryFolder folder;
  // The old text is longer on purpose: if it were overwritten without being cut, "freshder and
  // longer text" would remain.
  const std::string path = folder.Write("token", "an older and longer text");
  ASSERT_TRUE(PrivateFile::Write(String(path.c_str()), String("fresh")));
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
            "fresh");

  ErrorCapture errors;
  // A relative path is refused as an invalid argument, and a missing parent folder is not created
  // but reported as not found.
  EXPECT_FALSE(PrivateFile::Write(String("relative/token"), String("x")));
  EXPECT_FALSE(PrivateFile::Write(String((folder / "missing/token").c_str()), String("x")));
  EXPECT_EQ(LogMessages(errors.Text()),
            (std::vector<std::string>{
                "PrivateFile::Write - Could not write \"relative/token\", error 22.\n",
                "PrivateFile::Write - Could not write \"" + folder / "missing/token" + "\", error 2.\n"}));
}
