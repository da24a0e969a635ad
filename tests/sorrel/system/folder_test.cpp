/*
 * Checks folder listing, creation, renaming and deletion on real directories, with links and
 * awkward names as the hard cases. Enumerate fills the Files and Folders lists of a Folder, and
 * with true it fills those of the sub-folders too. The helpers walk these lists: Texts gathers one
 * level, Entry finds a sub-folder by name and Listed collects the whole tree. The delete tests
 * place things outside the tree and check afterwards that they are still there.
 */
#include "sorrel/system/folder.h"

#include "sorrel/system/storage/filesystem_folder.h"

#include "support/console_capture.h"
#include "support/path_check.h"
#include "support/temporary_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::PathFault;
using Sorrel::Test::PathText;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;

namespace {

// The texts of a list's entries, in a set: listings come in the order the
// system gives.
template <typename T> std::set<std::string> Texts(List<T>& list) {
  // A set hides duplicates, which is why a test that cares about them checks Count as well.
  std::set<std::string> texts;
  for (Iterand<T> it = list.Forward(); it; it.Next())
    texts.insert(Text(it.Reference()));
  return texts;
}

// The sub-folder of a listing whose text ends with the name.
Folder* Entry(Folder& folder, const std::string& name) {
  // The separator in front keeps "sub" from matching a name such as "mysub". The result points
  // into the list, so it must be looked up again after the next Enumerate; it is null if nothing
  // matches.
  for (Iterand<Folder> it = folder.Folders.Forward(); it; it.Next())
    if (Text(it.Reference()).ends_with("/" + name))
      return &it.Reference();
  return nullptr;
}

} // namespace

TEST(Folder, ListsFilesAndFolders) {
  TemporaryFolder temporary;
  temporary.Write("one", "1");
  temporary.Write("two", "2");
  std::filesystem::create_directory(temporary / "sub");
  temporary.Write("sub/deep", "3");

  Folder folder(temporary.Path().c_str());
  ASSERT_TRUE(folder.Enumerate(false));
  EXPECT_EQ(Texts(folder.Files), (std::set<std::string>{temporary / "one", temporary / "two"}));
  EXPECT_EQ(Texts(folder.Folders), (std::set<std::string>{temporary / "sub"}));
  // The sub-folder itself is listed, but its own lists stay empty without recursion.
  EXPECT_EQ(Entry(folder, "sub")->Files.Count, 0) << "no recursion";
  EXPECT_EQ(PathFault(folder.Files[0]), "");

  ASSERT_TRUE(folder.Enumerate(true));
  EXPECT_EQ(folder.Files.Count, 2) << "the lists are emptied first";
  EXPECT_EQ(Texts(Entry(folder, "sub")->Files), (std::set<std::string>{temporary / "sub/deep"}));

  EXPECT_FALSE(Folder((temporary / "missing").c_str()).Enumerate(false));
  // A folder without a name can't be listed either.
  EXPECT_FALSE(Folder().Enumerate(false));
}

TEST(Folder, ListingTheRootNamesEntriesFromIt) {
  Folder root("/");
  ASSERT_TRUE(root.Enumerate(false));
  // Without this check an empty listing would let the loop below pass with nothing tested.
  ASSERT_GT(root.Folders.Count, 0);
  for (Iterand<Folder> it = root.Folders.Forward(); it; it.Next()) {
    EXPECT_TRUE(Text(it.Reference()).starts_with("/"));
    // The root already ends in a separator, so joining an entry must not add a second one.
    EXPECT_FALSE(Text(it.Reference()).starts_with("//"));
  }
}

TEST(Folder, LinksAreListedAsFilesAndNeverFollowed) {
  TemporaryFolder outside;
  outside.Write("keep", "outside");
  TemporaryFolder temporary;
  const std::string tree = temporary / "tree";
  std::filesystem::create_directories(tree + "/a/b");
  temporary.Write("tree/a/b/file", "x");
  // This link leads back to the top of the tree; a listing that followed it would not come to an
  // end.
  std::filesystem::create_directory_symlink(tree, tree + "/a/b/loop");
  std::filesystem::create_directory_symlink(outside.Path(), tree + "/a/outside");
  // Its target does not exist, so the entry can be found only by looking at the link itself.
  std::filesystem::create_symlink(tree + "/gone", tree + "/dangling");

  Folder folder(tree.c_str());
  ASSERT_TRUE(folder.Enumerate(true));
  EXPECT_EQ(Texts(folder.Files), (std::set<std::string>{tree + "/dangling"}));
  Folder* a = Entry(folder, "a");
  ASSERT_NE(a, nullptr);
  // The link leads to a folder but stands among the files, and so does the loop further down.
  EXPECT_EQ(Texts(a->Files), (std::set<std::string>{tree + "/a/outside"}));
  Folder* b = Entry(*a, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Texts(b->Files), (std::set<std::string>{tree + "/a/b/file", tree + "/a/b/loop"}));
  EXPECT_EQ(b->Folders.Count, 0);

  EXPECT_FALSE(folder.Delete(false)) << "not empty";
  // Links inside the tree are removed as entries. Their targets stay, as the checks on the outside
  // folder show.
  EXPECT_TRUE(folder.Delete(true));
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_TRUE(std::filesystem::is_directory(outside.Path()));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  EXPECT_FALSE(folder.Delete(true)) << "gone";
}

TEST(Folder, ALinkToAFolderIsNotEmptiedByDelete) {
  TemporaryFolder outside;
  outside.Write("keep", "outside");
  TemporaryFolder temporary;
  std::filesystem::create_directory_symlink(outside.Path(), temporary / "link");
  Folder link((temporary / "link").c_str());
  // Here the folder itself is the link. Delete refuses, and both the link and the folder behind it
  // remain, unlike links met inside a tree.
  EXPECT_FALSE(link.Delete(true));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
  EXPECT_TRUE(std::filesystem::is_symlink(temporary / "link"));
}

TEST(Folder, ReportsABadDriveLetterOnEachCheck) {
  {
    ErrorCapture capture;
    const Folder folder("1:\\data");
    const std::string line = "Folder::Construct - Invalid drive letter specified \"1\"";
    const std::string& text = capture.Text();
    // The same line must appear twice, so the second search starts one character after the first
    // hit.
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << "once for the name, once for the folder";
    EXPECT_EQ(Text(folder), "1:\\data");
    EXPECT_EQ(PathText(folder), "1:\\[data]") << "reported, and cut as a drive all the same";
  }
  ConsoleCounts counts;
  // These must raise no error: an upper-case and a lower-case drive letter, and a single letter
  // without a colon, which is no drive at all.
  const Folder drive("C:\\data");
  const Folder letter("a");
  const FolderName name("b:x");
  EXPECT_EQ(counts.Errors(), 0);
}

TEST(Folder, CopiesShareTheFolderSystemButNotTheLists) {
  TemporaryFolder temporary;
  temporary.Write("file", "x");
  Folder folder(temporary.Path().c_str());
  ASSERT_TRUE(folder.Enumerate(false));
  const Folder copy(folder);
  EXPECT_EQ(Text(copy), Text(folder));
  EXPECT_EQ(PathText(copy), PathText(folder));
  EXPECT_EQ(copy.Holder(), folder.Holder());
  // A copy begins with empty lists and has to be enumerated itself, although it shares the folder
  // system.
  EXPECT_EQ(copy.Files.Count, 0);

  Folder other("other");
  other = folder;
  EXPECT_EQ(other.Holder(), folder.Holder());
  EXPECT_EQ(other.Files.Count, 0);
  EXPECT_NE(dynamic_cast<FilesystemFolder*>(other.Holder().Value()), nullptr);

  // A new path drops the old listing, since those entries belong to the former folder. The closing
  // separator is cut as well.
  folder.Construct("/x/", 3);
  EXPECT_EQ(Text(folder), "/x");
  EXPECT_EQ(folder.Files.Count, 0);
}

TEST(Folder, WithoutAFolderSystemAnswersNothing) {
  TemporaryFolder temporary;
  Folder folder(static_cast<FolderSystem*>(nullptr));
  // The path names a folder that exists, as the last check confirms with an ordinary Folder. The
  // refusals in between thus come from the lack of a folder system.
  folder.Construct(temporary.Path().c_str(), static_cast<int>(temporary.Path().size()));
  FileStatus status;
  status.Exists = true;
  EXPECT_FALSE(folder.Exists());
  EXPECT_FALSE(folder.Enumerate(false));
  EXPECT_FALSE(folder.CreateFile("x"));
  EXPECT_FALSE(folder.Status(status));
  EXPECT_FALSE(status.Exists);
  EXPECT_FALSE(folder.Status().Exists);
  EXPECT_TRUE(Folder(temporary.Path().c_str()).Exists());
}

TEST(Folder, ForwardsToItsFolderSystem) {
  TemporaryFolder temporary;
  Folder folder((temporary / "made/below").c_str());
  // Neither part of made/below exists yet, so Create has to make the folder above it too.
  EXPECT_TRUE(folder.Create());
  EXPECT_TRUE(folder.CreateFolder("sub"));
  EXPECT_TRUE(folder.CreateFile("file"));
  EXPECT_TRUE(folder.Status().Exists);
  EXPECT_TRUE(folder.DeleteFile("file"));
  EXPECT_TRUE(folder.DeleteFolder("sub"));
  const std::string renamed = temporary / "renamed";
  // The new name is a full path with its length, which moves the folder out of made and up one
  // level.
  EXPECT_TRUE(folder.Rename(renamed.data(), static_cast<int>(renamed.size())));
  EXPECT_TRUE(std::filesystem::is_directory(renamed));
}

namespace {

// Every text a recursive listing holds, at every level.
void Listed(Folder& folder, std::multiset<std::string>& texts) {
  // Relies on a listing made with recursion; otherwise the lists below the first level are empty.
  // The multiset keeps repeats, so an entry listed twice is noticed.
  for (Iterand<File> it = folder.Files.Forward(); it; it.Next())
    texts.insert(Text(it.Reference()));
  for (Iterand<Folder> it = folder.Folders.Forward(); it; it.Next()) {
    texts.insert(Text(it.Reference()));
    Listed(it.Reference(), texts);
  }
}

} // namespace

// Entries whose names the path rules would shorten: to "." or ".." (the
// tree itself, the folder around it) or to another entry's name. The tree
// stands beside a file and a folder of its own, which must outlive it.
TEST(Folder, ListingsAndDeletesReachEntriesByTheirListedNames) {
  struct Case {
    std::vector<std::string> Folders;
    std::vector<std::string> Files;
  };
  // Cut by the path rules, ".. " would become "..", and deleting tree/.. would take the neighbours
  // with it. In the same way "a." and "a " would both turn into "a", so one entry would be reached
  // twice and the others missed.
  const Case cases[] = {
      {{".. "}, {}},          {{"..\t"}, {}},          {{"..\n"}, {}},     {{"..\\"}, {}},
      {{". "}, {}},           {{" "}, {}},             {{"\\"}, {}},       {{"a", "a.", "a ", "..."}, {}},
      {{}, {"x", "x.", "x ", "x\\", ".. ", ". "}},
  };
  for (const Case& c : cases) {
    TemporaryFolder temporary;
    const std::string tree = temporary / "tree";
    std::filesystem::create_directory(tree);
    // These neighbours stand where a wrongly shortened name would lead, and their content is read
    // again after the delete.
    temporary.Write("beside", "kept");
    std::filesystem::create_directory(temporary / "sibling");
    temporary.Write("sibling/inside", "kept");
    temporary.Write("tree/file", "x");
    std::multiset<std::string> expected{tree + "/file"};
    for (const std::string& name : c.Folders) {
      std::filesystem::create_directory(tree + "/" + name);
      temporary.Write("tree/" + name + "/inner", "x");
      // A folder adds two texts, its own and that of the file inside, so the listing must also get
      // into a folder with such a name.
      expected.insert({tree + "/" + name, tree + "/" + name + "/inner"});
    }
    for (const std::string& name : c.Files) {
      temporary.Write("tree/" + name, "x");
      expected.insert(tree + "/" + name);
    }
    SCOPED_TRACE(c.Folders.empty() ? "files" : c.Folders[0]);

    Folder folder(tree.c_str());
    ASSERT_TRUE(folder.Enumerate(true));
    std::multiset<std::string> listed;
    Listed(folder, listed);
    EXPECT_EQ(listed, expected);

    EXPECT_TRUE(folder.Delete(true));
    // The status of the path itself is taken without following links, so this means that nothing
    // at all is left under the name.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree)));
    EXPECT_EQ(temporary.Read("beside"), "kept");
    EXPECT_EQ(temporary.Read("sibling/inside"), "kept");
  }
}
