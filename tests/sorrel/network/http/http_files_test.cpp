#include "sorrel/network/http/http_files.h"

#include "sorrel/network/http/http_response.h"
#include "sorrel/system/string.h"

#include "support/temporary_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Sorrel::Test {
namespace {

using Network::HttpResponse;
using System::String;

// Distinct names of up to eight pieces, among them capitals, digits, marks
// and bytes above 0x7F (UTF-8), and names that begin others; none ends in a
// dot, and none needs escaping in the page.
std::vector<std::string> Names(size_t count) {
  static const char* const pieces[] = {"a", "b", "A", "Z", "0", "9", "_", "-", ".", "\xc3\xa9", "\xe2\x82\xac"};
  std::mt19937 random(7);
  std::set<std::string> names;
  while (names.size() < count) {
    std::string name;
    for (unsigned length = 1 + random() % 8; length > 0; --length)
      name += pieces[random() % std::size(pieces)];
    if (name.back() != '.')
      names.insert(name);
  }
  std::vector<std::string> shuffled(names.begin(), names.end());
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  return shuffled;
}

// The names the listing's links show, in the page's order.
std::vector<std::string> Listed(const std::string& page) {
  std::vector<std::string> names;
  const std::string link = "<td class=name><a href=\"";
  for (size_t at = page.find(link); at != std::string::npos; at = page.find(link, at + 1)) {
    const size_t start = page.find("\">", at) + 2;
    names.push_back(page.substr(start, page.find("</a>", start) - start));
  }
  return names;
}

// The sort runs once over the whole folder, so its order is checked on one
// large enough that inserting entries one by one took seconds.
TEST(HttpFiles, AListingOfTwentyThousandEntriesHasFoldersThenFilesEachInByteOrder) {
  TemporaryFolder root;
  std::filesystem::create_directory(root / "web");
  root.Write("web/browse.html", "<hv:listing/>");
  std::filesystem::create_directory(root / "big");
  std::vector<std::string> files = Names(20000);
  std::vector<std::string> folders(files.end() - 1000, files.end());
  files.resize(files.size() - folders.size());
  for (const std::string& name : folders)
    std::filesystem::create_directory(root / ("big/" + name));
  for (const std::string& name : files)
    root.Write("big/" + name, "");

  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root.Path());
  HttpResponse response;
  String body;
  const bool served = Network::HttpFiles::Serve(String("./big"), String("/big"), response, body,
                                                "HttpFiles test");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(served);

  // std::string orders bytes as unsigned, a name that begins another first.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = folders;
  expected.insert(expected.end(), files.begin(), files.end());
  EXPECT_EQ(Listed(Text(body)), expected);
}

// The names a path's rules would shorten (trailing dots and blanks, a
// trailing separator) are served as they stand: a request never reaches the
// folder around the served one, nor a file of a shorter name.
TEST(HttpFiles, ARequestReachesOnlyTheEntryItNames) {
  TemporaryFolder root;
  std::filesystem::create_directory(root / "web");
  root.Write("web/browse.html", "<hv:listing/>");
  root.Write("outside", "");
  std::filesystem::create_directory(root / "served");
  for (const char* folder : {".. ", "..\t"}) {
    std::filesystem::create_directory(root / ("served/" + std::string(folder)));
    root.Write("served/" + std::string(folder) + "/inside", "");
  }
  root.Write("served/x", "plain");
  root.Write("served/x.", "dotted");
  root.Write("served/x ", "spaced");

  enum Answer { NOTHING, FILE, LISTING };
  struct Row {
    const char* Request;
    Answer Kind;
    // The file's bytes, or the names the listing shows.
    std::vector<std::string> Shown;
  };
  const Row rows[] = {
      {"/.. ", LISTING, {"inside"}},
      {"/..\t", LISTING, {"inside"}},
      {"/.. /", LISTING, {"inside"}},
      {"/x.", FILE, {"dotted"}},
      {"/x ", FILE, {"spaced"}},
      {"/x", FILE, {"plain"}},
      {"/x..", NOTHING, {}},
      {"/x/", NOTHING, {}},
      {"/", LISTING, {"..\t", ".. ", "x", "x ", "x."}},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root.Path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Request);
    HttpResponse response;
    String body;
    const String relative(row.Request);
    const String path = Network::HttpFiles::Under("served", relative);
    EXPECT_EQ(Network::HttpFiles::Serve(path, relative, response, body, "HttpFiles test"),
              row.Kind != NOTHING);
    if (row.Kind == LISTING) {
      EXPECT_EQ(Listed(Text(body)), row.Shown);
    } else if (row.Kind == FILE) {
      EXPECT_EQ(std::vector<std::string>{Text(body)}, row.Shown);
    }
  }
  std::filesystem::current_path(previous);
}

} // namespace
} // namespace Sorrel::Test
