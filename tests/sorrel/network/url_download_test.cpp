/*
 * Downloads local files and HTTP documents into a String and checks the bytes, the result and the
 * log. The sources are made on the spot in a temporary folder or served by a Python peer on this
 * machine. In the tests each target String starts with some text: a success must replace it
 * entirely, a failure must leave it untouched. Error messages are looked up among all captured
 * ones, since constructing the Url can log as well.
 */
#include "sorrel/network/url.h"

#include "sorrel/network/http/http_client.h"

#include "support/console_capture.h"
#include "support/python_peer.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace Sorrel::Test {
namespace {

using Network::Url;
using System::String;

// 200 KiB of every byte value, NULs among them.
std::string BinaryContent() {
  // 7 and 256 share no factor, so each run of 256 bytes holds every value once: 0, 7, 14 and so
  // on, with index 37 giving 259 % 256 = 3.
  std::string bytes(200 * 1024, '\0');
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>((index * 7) % 256);
  return bytes;
}

// Looks for a part of a message, so neither its position in the log nor the text around it
// matters.
bool SomeMessageHolds(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& message : messages)
    if (message.find(text) != std::string::npos)
      return true;
  return false;
}

TEST(UrlDownload, ReadsAFileWholeWhateverOutHeld) {
  TemporaryFolder folder;
  const std::string content = BinaryContent();
  const std::string path = folder.Write("launcher.bin", content);
  // The same file by plain path and by URL. The path begins with "/", so it can follow the host
  // directly.
  for (const std::string& text : {path, "file://localhost" + path}) {
    SCOPED_TRACE(text);
    Url url(text.c_str());
    String out("what was there before");
    ErrorCapture capture;
    EXPECT_TRUE(url.Download(out, false));
    EXPECT_EQ(Text(out), content);
    EXPECT_NE(capture.Text().find("Url::Download - Downloading \"" + text + "\""),
              std::string::npos);
  }
}

TEST(UrlDownload, FetchesOverHttpByteForByte) {
  TemporaryFolder folder;
  const std::string content = BinaryContent();
  folder.Write("launcher.bin", content);
  // Serves the folder itself, so files written later can be fetched too, as empty.bin is below.
  PythonPeer server(folder.Path(), "HTTP/1.0");
  ASSERT_NE(server.Port(), 0);
  Url url(server.Url("/launcher.bin").c_str());
  String out("what was there before");
  ErrorCapture capture;
  EXPECT_TRUE(url.Download(out, false)) << capture.Text();
  EXPECT_EQ(Text(out), content);
  folder.Write("empty.bin", "");
  String emptied("what was there before");
  // An empty body is a success, so it must clear the old text and not count as a failed download.
  EXPECT_TRUE(Url(server.Url("/empty.bin").c_str()).Download(emptied, false));
  EXPECT_EQ(Text(emptied), "");

  // Not text: refused, and out stays.
  String kept("kept");
  // This URL was fetched above with false. Only the second argument differs, so the refusal comes
  // from asking for text.
  EXPECT_FALSE(url.Download(kept, true));
  EXPECT_EQ(Text(kept), "kept");
  EXPECT_TRUE(SomeMessageHolds(LogMessages(capture.Text()),
                       "Url::Download - Could not download document, or content type was not "
                       "text."));
}

TEST(UrlDownload, FailuresLeaveOutAsItWas) {
  // Opening a pipe would wait for a writer, and /dev/zero never ends.
  TimeLimit limit(std::chrono::seconds(10));
  TemporaryFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  // The link's target is a device, so the check for a regular file has to follow the link.
  std::filesystem::create_symlink("/dev/zero", folder / "zero");
  struct Case {
    std::string Url;
    // The error line's text; empty for none.
    std::string Error;
  } cases[] = {
      {folder / "missing.bin", "Url::Download - File not found [" + folder / "missing.bin" + "]"},
      {folder.Path(), "Url::Download - Not a regular file [" + folder.Path() + "]"},
      {folder / "pipe", "Url::Download - Not a regular file [" + folder / "pipe" + "]"},
      {"file://localhost" + folder / "zero",
       "Url::Download - Not a regular file [file://localhost" + folder / "zero" + "]"},

      {"https://127.0.0.1/x", "Url::Download - Scheme not supported [https://127.0.0.1/x]"},
      {"ftp://127.0.0.1/x", "Url::Download - Scheme not supported [ftp://127.0.0.1/x]"},
      // A file URL needs an authority: it does not construct.
      {"file:///etc/hostname", "Url::Download - Scheme not supported [file:///etc/hostname]"},
      {"gopher://127.0.0.1/x", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Url);
    ErrorCapture capture;
    Url url(test.Url.c_str());
    String out("kept");
    // Created after the Url, so that the counts concern Download and not what the constructor
    // logged about an unknown scheme such as gopher.
    ConsoleCounts counts;
    EXPECT_FALSE(url.Download(out, false));
    EXPECT_EQ(Text(out), "kept");
    if (test.Error.empty()) {
      EXPECT_EQ(counts.Errors(), 0);
    } else {
      EXPECT_GE(counts.Errors(), 1);
      EXPECT_TRUE(SomeMessageHolds(LogMessages(capture.Text()), test.Error)) << capture.Text();
    }
  }
}

TEST(UrlDownload, AFileOverTheLimitFailsAsABodyOverItDoes) {
  TemporaryFolder folder;
  // Sparse: none of its bytes is ever written.
  const std::string huge = folder.Write("huge.bin", "");
  // One byte above the limit is the smallest size that must be refused.
  std::filesystem::resize_file(huge, Network::HttpClient::LargestBody + 1);
  PythonPeer peer;
  ASSERT_NE(peer.Port(), 0);
  // The peer announces 10^12 bytes.
  for (const std::string& text : {huge, peer.Url("/huge")}) {
    SCOPED_TRACE(text);
    ErrorCapture capture;
    String out("kept");
    EXPECT_FALSE(Url(text.c_str()).Download(out, false));
    EXPECT_EQ(Text(out), "kept");
    const std::vector<std::string> messages = LogMessages(capture.Text());
    // Both sources must name the same limit, 1024 * 1024 * 1024 bytes, and do so without filling
    // the String.
    EXPECT_TRUE(SomeMessageHolds(messages, "exceeds 1073741824 bytes")) << capture.Text();
  }
}

} // namespace
} // namespace Sorrel::Test
