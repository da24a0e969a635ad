/*
 * Checks that a DrivePath stores its text byte for byte, mixed separators and trailing blank
 * included, and that assignment and copying carry it over.
 */
#include "sorrel/system/storage/drive_path.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sorrel::System;
using Sorrel::Test::Text;

TEST(DrivePath, KeepsItsTextAsGiven) {
  DrivePath path("C:\\a//b/name. ");
  EXPECT_EQ(Text(path), "C:\\a//b/name. ");
  EXPECT_EQ(path.Count(), 0);
  EXPECT_EQ(&path.Identify(), &Path::Family);
  path = String("other");
  EXPECT_EQ(Text(path), "other");
  const DrivePath copy(path);
  EXPECT_EQ(Text(copy), "other");
}
