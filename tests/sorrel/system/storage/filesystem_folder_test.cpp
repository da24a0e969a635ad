/*
 * Runs FilesystemFolder in real temporary directories and confirms its effects through
 * std::filesystem, so that an answer of true is tied to a change on disk. An operation whose
 * target is already there, missing or of the wrong kind has to answer false. Each test makes its
 * own TemporaryFolder, so none depends on what another left behind.
 */
#include "sorrel/system/storage/filesystem_folder.h"

#include "support/console_capture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Sorrel::System;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::TemporaryFolder;

TEST(FilesystemFolder, CreateMakesEveryMissingFolder) {
  TemporaryFolder folder;
  FilesystemFolder folders;
  const String deep((folder / "a/b/c").c_str());
  EXPECT_TRUE(folders.Create(deep));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/c"));
  EXPECT_FALSE(folders.Create(deep)) << "it exists already";
  EXPECT_TRUE(folders.Create(String((folder / "a/d").c_str())));
  EXPECT_TRUE(folders.Exists(String((folder / "a/d").c_str())));

  // A regular file stands where a parent folder would be needed, so nothing can be created below
  // it.
  folder.Write("file", "x");
  EXPECT_FALSE(folders.Create(String((folder / "file/below").c_str())));
  EXPECT_FALSE(folders.Create(String()));
}

TEST(FilesystemFolder, CreatesAndDeletesEntriesByName) {
  TemporaryFolder folder;
  FilesystemFolder folders;
  const String base(folder.Path().c_str());

  EXPECT_TRUE(folders.CreateFolder(base, "sub"));
  EXPECT_FALSE(folders.CreateFolder(base, "sub"));
  EXPECT_TRUE(folders.CreateFile(base, "file"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "file"));
  EXPECT_FALSE(folders.CreateFile(base, "file")) << "something is there";
  EXPECT_FALSE(folders.CreateFile(base, "sub"));

  // The four operations share one signature, so one loop can call each through a member pointer.
  for (auto operation : {&FilesystemFolder::CreateFolder, &FilesystemFolder::DeleteFolder,
                         &FilesystemFolder::CreateFile, &FilesystemFolder::DeleteFile})
    EXPECT_FALSE((folders.*operation)(base, nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path())) << "no name never means the folder itself";

  EXPECT_FALSE(folders.DeleteFile(base, "missing"));
  EXPECT_FALSE(folders.DeleteFile(base, "sub")) << "a folder is no file";
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
  EXPECT_TRUE(folders.DeleteFile(base, "file"));
  EXPECT_FALSE(std::filesystem::exists(folder / "file"));
  EXPECT_TRUE(folders.DeleteFolder(base, "sub"));
  EXPECT_FALSE(folders.DeleteFolder(base, "sub"));

  FileStatus status;
  EXPECT_TRUE(folders.Status(status, base).Exists);
  // The mask drops the permission bits and leaves the POSIX file type, where 0x4000 means a
  // directory.
  EXPECT_EQ(status.Mode & 0xF000, 0x4000);
}

TEST(FilesystemFolder, RenameNeverReplaces) {
  TemporaryFolder folder;
  FilesystemFolder folders;
  std::filesystem::create_directory(folder / "one");
  // An empty directory is the telling target: POSIX rename would replace it without an error, so
  // the refusal must come from FilesystemFolder itself.
  std::filesystem::create_directory(folder / "two");
  const String one((folder / "one").c_str());
  const std::string two = folder / "two";
  {
    ErrorCapture capture;
    EXPECT_FALSE(folders.Rename(one, two.data(), static_cast<int>(two.size())));
    EXPECT_NE(capture.Text().find("FilesystemFolder::Rename - Could not rename file. [" + folder / "one" +
                                  "] to [" + two + "]"),
              std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "one"));
  const std::string three = folder / "three";
  EXPECT_TRUE(folders.Rename(one, three.data(), static_cast<int>(three.size())));
  EXPECT_TRUE(std::filesystem::is_directory(three));
}
