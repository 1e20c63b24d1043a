#include "platform/web/PackageLocation.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/web/DownloadHandlerBuffer.h"
#include "tests/platform/web/WebTest.h"

namespace sandtray {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using LocationTest = testing::WebTest;

TEST_F(LocationTest, FileUrlsReadLocalFiles) {
  // A space, %, # and ? all mean something else in a URL, so FileUrl has to escape them for the
  // same path to come back.
  auto path = m_root / "local dir" / "100% sand#1?.txt";
  testing::WriteFile(path, "grains");
  auto request = WebRequest::Get(PackageLocation::FileUrl(path.string()));
  Fetch(request);
  EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
  // A local read reports 200 like an HTTP answer, so callers can test one code for both.
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->downloadHandler()->text(), "grains");
  EXPECT_EQ(request->downloadProgress(), 1.0f);

  auto missing = WebRequest::Get(PackageLocation::FileUrl((m_root / "missing.txt").string()));
  Fetch(missing);
  EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(missing->error(), StartsWith("Cannot read file"));

  auto post = WebRequest::Post(PackageLocation::FileUrl(path.string()), "overwrite", "text/plain");
  Fetch(post);
  EXPECT_EQ(post->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(post->error(), HasSubstr("GET and HEAD only"));
  EXPECT_EQ(testing::ReadFile(path), "grains");
}

TEST_F(LocationTest, PackageLocationsReadFromThePackageDirectory) {
  testing::WriteFile(m_root / "package" / "Scenes" / "intro.txt", "from the package");
  // The scheme matches without case, and . and .. are resolved first: a path may step up as long
  // as it stays inside.
  const char* inside[] = {"package://Scenes/intro.txt", "PACKAGE://Scenes/./intro.txt",
                          "package://Scenes/../Scenes/intro.txt"};
  for (const char* url : inside) {
    SCOPED_TRACE(url);
    auto request = WebRequest::Get(url);
    Fetch(request);
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_EQ(request->downloadHandler()->text(), "from the package");
  }

  // A file:// URL under the package directory is an ordinary local file.
  auto direct = WebRequest::Get(PackageLocation::FileUrl((m_root / "package" / "Scenes" / "intro.txt").string()));
  Fetch(direct);
  EXPECT_EQ(direct->downloadHandler()->text(), "from the package");
}

TEST_F(LocationTest, PackagePathsThatLeaveThePackageAreRefused) {
  testing::WriteFile(m_root / "outside.txt", "not in the package");
  struct Case {
    std::string url;
    const char* error;
  };
  // Scenes/../../outside.txt goes down one level and up two, so it ends above the package;
  // stepping up just once is accepted in the test above.
  const Case cases[] = {
      {"package://../outside.txt", "leaves the package"},
      {"package://Scenes/../../outside.txt", "leaves the package"},
      {"package://" + (m_root / "outside.txt").string(), "relative to the package"},
      {"package://..\\outside.txt", "backslash"},
      {"package://", "no path"},
      {"package://.", "package directory itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(c.url);
    auto operation = request->SendWebRequest();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    EXPECT_EQ(request->downloadHandler()->text(), "");
  }
}

TEST_F(LocationTest, OtherSchemesAndMalformedUrlsAreRefusedWithoutTraffic) {
  // The addresses name the running server, so a request that slipped through would show in its
  // count.
  std::string host = "127.0.0.1:" + std::to_string(m_server.port());
  struct Case {
    std::string url;
    const char* error;
  };
  // The length 12 keeps the zero byte in the last string (6 + 1 + 5 characters); a plain literal
  // would end at it and pass as /hello.
  const Case cases[] = {
      {"ftp://" + host + "/hello", "Unsupported protocol 'ftp'"},
      {"gopher://" + host + "/hello", "Unsupported protocol 'gopher'"},
      {"dict://" + host + "/hello", "Unsupported protocol 'dict'"},
      {"scp://" + host + "/hello", "Unsupported protocol 'scp'"},
      {"HTTPX://" + host + "/hello", "Unsupported protocol 'httpx'"},
      {"", "Malformed URL"},
      {host + "/hello", "Malformed URL"},
      {"http://" + host + "/hello\r\nX-Injected: 1", "control character"},
      {std::string("http://") + host + std::string("/hello\0.evil", 12), "control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(c.url);
    auto operation = request->SendWebRequest();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    RunFrame();
    EXPECT_TRUE(operation->isDone());
  }
  EXPECT_EQ(m_server.requests(), 0);
}

}  // namespace
}  // namespace sandtray
