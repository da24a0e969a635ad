/*
 * Checks the two ways of reading settings: Configuration::Load, which goes line by line and adds a
 * Properties for each section, and ConfigurationParser, which fills a single Properties. Each case
 * gives a text, the expected entries in compact form and the exact error messages. The two readers
 * differ on blanks, quotes and backslashes, so their tables of cases are not interchangeable.
 * Further tests cover missing files, folders, pipes and repeated loads.
 */
#include "sorrel/system/configuration.h"

#include "support/console_capture.h"
#include "support/pipe_writer.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace Sorrel::System;
using Sorrel::Structure::Iterand;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::PipeWriter;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using Sorrel::Test::TimeLimit;

// A reading that never ends is the likely fault here, so the tests of
// readings set a limit far tighter than the test program's own.

namespace {

// name{entry=value, ...}: the entries in the map's order.
std::string Summary(Properties& properties) {
  // The text of a Properties is its section name; entries that stand before any section header
  // therefore show as "{...}" with no name.
  std::string summary = Text(properties) + "{";
  for (Iterand<Properties::EntryMap::Pair> entry = properties.Entries.Forward(); entry; entry.Next()) {
    if (summary.back() != '{')
      summary += ", ";
    summary += Text(entry.Reference().Key.Value()) + "=" + Text(entry.Reference().Value.Value());
  }
  return summary + "}";
}

// The sections in order, separated by blanks.
std::string Summary(Configuration& configuration) {
  std::string summary;
  for (Iterand<Properties*> section = configuration.Sections.Forward(); section; section.Next())
    summary += (summary.empty() ? "" : " ") + Summary(*section.Reference());
  return summary;
}

bool Load(Configuration& configuration, const std::string& path) {
  return configuration.Load(path.data(), static_cast<int>(path.size()));
}

struct ReadCase {
  const char* Text;
  const char* Summary;
  std::vector<std::string> Errors;
};

} // namespace

TEST(Configuration, LoadsSectionsLineByLine) {
  const TimeLimit limit(std::chrono::seconds(5));
  // A blank before "=" is an error here, and one after it belongs to the value. A backslash drops
  // the rest of its line and appends the next one without its leading blanks, so " a b ", "c" and
  // "d" join into " a b cd". Names ignore case and the first value stays: with a=1, both A=2 and
  // a=3 are ignored, yet the continuation of a=3 is still appended, giving "1more".
  const ReadCase cases[] = {
      {"[server]\nport=9696\n[client]\nname=alpha\n", "server{port=9696} client{name=alpha}", {}},
      {"port = 9696\n", "", {"Configuration::Load - Missing \"=\" after attribute name, line 0 column 4\n"}},
      {"port= 9696\n", "{port= 9696}", {}},
      {"key=one\\\n two\n", "{key=onetwo}", {}},
      {"k= a b \\ dropped\n  c\\\nd\\\n\nz=1", "{k= a b cd, z=1}", {}},
      {"a=1\n[s]\nb=2\n", "{a=1} s{b=2}", {}},
      {"# comment\n; comment\n! comment\n// comment\n", "", {}},
      {"[broken\na=b\n", "{a=b}", {"Properties::Load - Missing \"]\" after section name, line 0 column 7\n"}},
      {"[s] rest\n\n  [t]\n", "s{} t{}", {}},
      {"a=1\nA=2\na=3\\\n more\n", "{a=1more}", {}},
      // CR LF: the empty piece between CR and LF continues the value, and
      // the line after it stands alone.
      {"key=one\\\r\n two\r\nnext=1\r\n", "{key=one, next=1}",
       {"Configuration::Load - Missing \"=\" after attribute name, line 1 column 4\n"}},
      {"\r\r\nx\n", "", {"Configuration::Load - Missing \"=\" after attribute name, line 2 column 1\n"}},
      {"", "", {}},
  };
  TemporaryFolder folder;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Configuration configuration;
    ErrorCapture capture;
    // Faulty lines are only logged: the load still succeeds and keeps the entries it could read.
    EXPECT_TRUE(Load(configuration, folder.Write("settings", c.Text)));
    EXPECT_EQ(LogMessages(capture.Text()), c.Errors);
    EXPECT_EQ(Summary(configuration), c.Summary);
  }
}

TEST(Configuration, AFileThatCannotBeReadGivesFalseAndCreatesNothing) {
  TemporaryFolder folder;
  Configuration configuration;
  ErrorCapture capture;
  EXPECT_FALSE(Load(configuration, folder / "missing"));
  EXPECT_FALSE(Load(configuration, folder / "missing/below"));
  // A missing file is reported by the result alone, unlike a folder, which is also logged.
  EXPECT_EQ(capture.Text(), "");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  EXPECT_EQ(configuration.Sections.Count, 0);

  const std::string path = folder.Write("read-only", "[s]\nk=v\n");
  // Without write permission the load must still succeed, so it may not depend on opening the file
  // for writing.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_TRUE(Load(configuration, path));
  EXPECT_EQ(Summary(configuration), "s{k=v}");
}

TEST(ConfigurationConcurrency, APipeIsLoadedOnceItsWriterCloses) {
  const TimeLimit limit(std::chrono::seconds(10));
  TemporaryFolder folder;
  // Declared after folder, so it is destroyed first, while the folder holding the pipe still
  // exists.
  const PipeWriter writer(folder / "pipe", "[s]\nk=v\n");
  Configuration configuration;
  EXPECT_TRUE(Load(configuration, folder / "pipe"));
  EXPECT_EQ(Summary(configuration), "s{k=v}");
}

TEST(Configuration, AFolderIsNoConfiguration) {
  TemporaryFolder folder;
  Configuration configuration;
  ErrorCapture capture;
  EXPECT_FALSE(Load(configuration, folder.Path()));
  EXPECT_EQ(configuration.Sections.Count, 0);
  EXPECT_TRUE(Contains(LogMessages(capture.Text()),
                       "Configuration::Load - Could not read file. \"" + folder.Path() + "\".\n"));
}

TEST(Configuration, ASecondLoadAddsTheSectionsAgain) {
  TemporaryFolder folder;
  const std::string path = folder.Write("settings", "top=1\n[s]\nk=v\n");
  Configuration configuration;
  EXPECT_TRUE(Load(configuration, path));
  EXPECT_TRUE(Load(configuration, path));
  // Sections are neither merged nor replaced by name; even the nameless one appears twice.
  EXPECT_EQ(Summary(configuration), "{top=1} s{k=v} {top=1} s{k=v}");
}

TEST(Configuration, LoadPropertiesReadsAWholeFileOfProperties) {
  const TimeLimit limit(std::chrono::seconds(5));
  TemporaryFolder folder;
  File file(folder.Write("properties", "a=1\n[s]\nb=2\n  [t] c=3\nd = 'four'\n").c_str());
  Properties properties;
  Configuration::LoadProperties(file, properties);
  // Section headers neither end the reading nor name the result, and a header's whole line is
  // skipped, so c=3 is lost. Blanks around "=" and the quotes are dropped.
  EXPECT_EQ(Summary(properties), "{a=1, b=2, d=four}");
}

TEST(ConfigurationParser, ParsesPropertiesUpToASection) {
  const TimeLimit limit(std::chrono::seconds(5));
  struct Case {
    const char* Text;
    const char* Summary;
    bool Stopped;
    std::vector<std::string> Errors;
  };
  const Case cases[] = {
      {"name = 'quoted value'\n", "{name=quoted value}", false, {}},
      {"key=one\\\n two\nnext=1", "{key=onetwo, next=1}", false, {}},
      {"a=\"x\"\nb='\nc=\"\nd=''\ne='x\"", "{a=x, b=', c=\", d=, e='x\"}", false, {}},
      {"a=1\n[s]\nb=2", "{a=1}", true, {}},
      {"# c\n! c\n; c\n// c\nk=v #", "{k=v #}", false, {}},
      {"key=\nnext=1", "{key=, next=1}", false, {}},
      {"k=a\\ b\\ c\nz=1\\", "{k=abc, z=1}", false, {}},
      {"a=1\na=2\\\n more\n", "{a=1more}", false, {}},
      {"x=1\\\n[s]", "{x=1}", true, {}},
      {"\tport 9696\nk=v",
       "{k=v}",
       false,
       {"ConfigurationParser::ParseProperties - Missing \"=\" after attribute name, line 0 column 5\n",
        "ConfigurationParser::ParseProperties - Missing \"=\" after attribute name, line 0 column 9\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    ConfigurationParser parser(c.Text);
    Properties properties;
    ErrorCapture capture;
    EXPECT_EQ(parser.ParseProperties(properties), c.Stopped);
    EXPECT_EQ(LogMessages(capture.Text()), c.Errors);
    EXPECT_EQ(Summary(properties), c.Summary);
    EXPECT_EQ(parser.Eof(), !c.Stopped);
    // The bracket is left unread when parsing stops, so that a caller can go on with the section
    // from there.
    EXPECT_EQ(parser.Is('['), c.Stopped);
  }
}

TEST(ConfigurationParser, LoadsEverySectionIntoOneProperties) {
  const TimeLimit limit(std::chrono::seconds(5));
  // Entries of all sections gather in one map, and the last section name read is the one that
  // stays: "[a]" and then "[b]" give b with the entries of both. An unclosed header gives no name,
  // but the lines after it are still read.
  const ReadCase cases[] = {
      {"x=1\n[a]\nk=v", "a{k=v, x=1}", {}},
      {"[a]\nx=1\n[b]\ny=2\n", "b{x=1, y=2}", {}},
      {"[a][b]c=1", "b{c=1}", {}},
      {"[broken\nk=v\n[c] d=4",
       "c{d=4, k=v}",
       {"ConfigurationParser::Load - ParseSection \"]\" after section name, line 0 column 7\n"}},
      {"[end", "{}", {"ConfigurationParser::Load - ParseSection \"]\" after section name, line 0 column 4\n"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Text);
    ConfigurationParser parser(c.Text);
    Properties properties;
    ErrorCapture capture;
    parser.Load(properties);
    EXPECT_EQ(LogMessages(capture.Text()), c.Errors);
    EXPECT_EQ(Summary(properties), c.Summary);
    EXPECT_TRUE(parser.Eof());
  }
}
