// `sandtray run --product` as a process: the program plays the host, serves the packed content
// tree on loopback itself, and the launcher downloads, converts and opens the product's bundle.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/e2e/ProgramFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Outcome;

// Launches products with `sandtray run` and judges them from outside, by exit code, console text,
// trace, log file and the bundles left in DataDir(). A typical test calls Pack, hands the returned
// tree to --serve, and filters the events from ReadTrace with Steps and Texts. The data directory
// lasts for the whole test, so a second run there finds what the first one downloaded. In these
// tests exit code 1 means a launch that began and failed, and 2 means arguments or files refused
// beforehand.
const fs::path kContent = SANDTRAY_SOURCE_DIR "/content";

// One line of the trace, flattened. A string member that the line lacks is left empty, so a test
// can search for a step without first checking the kind of event.
struct TraceEvent {
  std::string event;
  std::string step;     // launch events
  std::string text;     // host_message text, server_request line, log message
  std::string scene;
  std::string bundle;
  std::int64_t frame = 0;
};

// Adds readers for what a launch leaves behind. They keep no state of their own, so each call
// shows the files as they are at that moment.
class LaunchProgramTest : public testing::ProgramFixture {
 protected:
  // Packs the repository's content into the test's directory; the server tree's path.
  fs::path Pack() {
    Outcome packed = Run({"pack", "--content", kContent.string(), "--out", (m_dir / "content-out").string()});
    // ASSERT cannot be used in a function that returns a value, so a failed pack is recorded here
    // and the path is returned all the same.
    EXPECT_EQ(packed.exit_code, 0) << packed.out << packed.err;
    return m_dir / "content-out" / "server";
  }

  // Parses the trace line by line, as each line is a JSON document of its own. A bad line fails
  // the test but does not stop the reading. A missing file gives an empty vector without a
  // failure, so callers must check what they got.
  std::vector<TraceEvent> ReadTrace(const std::string& name) {
    std::vector<TraceEvent> events;
    std::ifstream in(m_dir / name);
    std::string line;
    while (std::getline(in, line)) {
      rapidjson::Document document;
      document.Parse(line.c_str());
      // HasMember is valid on objects only, so the type test has to stay before it.
      if (document.HasParseError() || !document.IsObject() || !document.HasMember("event")) {
        ADD_FAILURE() << "not a trace event: " << line;
        continue;
      }
      TraceEvent event;
      event.event = document["event"].GetString();
      event.frame = document["frame"].GetInt64();
      // Gives the empty string for a member that is absent or not a string, since calling
      // GetString on another type breaks rapidjson's precondition.
      auto text = [&document](const char* key) {
        return document.HasMember(key) && document[key].IsString() ? std::string(document[key].GetString())
                                                                   : std::string();
      };
      event.step = text("step");
      event.scene = text("scene");
      event.bundle = text("bundle");
      // The member that holds the text depends on the event: "request" for server_request,
      // "message" for log, and "text" for the others, such as host_message.
      event.text = text(event.event == "server_request" ? "request" : event.event == "log" ? "message" : "text");
      events.push_back(std::move(event));
    }
    return events;
  }

  // The launch steps in trace order. Progress events are dropped so that the exact lists in the
  // tests do not depend on how many of them a download reports.
  static std::vector<std::string> Steps(const std::vector<TraceEvent>& trace) {
    std::vector<std::string> steps;
    for (const auto& e : trace)
      if (e.event == "launch" && e.step != "download_progress") steps.push_back(e.step);
    return steps;
  }
  // The texts of one kind of event in trace order. An event without text still yields an entry, so
  // ElementsAre("") means one empty message, not none.
  static std::vector<std::string> Texts(const std::vector<TraceEvent>& trace, const std::string& event) {
    std::vector<std::string> texts;
    for (const auto& e : trace)
      if (e.event == event) texts.push_back(e.text);
    return texts;
  }

  // The files the launcher keeps beside the key-value store.
  std::vector<std::string> BundleFiles() const {
    std::vector<std::string> names;
    // With an error code a missing directory yields an empty range instead of an exception, so a
    // launch that stored nothing gives an empty list.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DataDir() / "persistent", ec)) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can only match at the start, which makes this a prefix
      // test.
      if (name.rfind("playerprefs", 0) != 0) names.push_back(name);
    }
    // Directory iteration has no fixed order, and the exact list matches need one.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A loopback port nothing listens on: bound once by the system's choice, then closed.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to choose; getsockname then
  // reads the choice back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The conditions run left to right, so bind and getsockname are skipped once a step has failed.
  // The result is then 0, which the caller must check.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  ::close(fd);
  // The port is stored in network byte order: on a little-endian machine 8080 (0x1F90) would
  // otherwise read as 36895 (0x901F).
  return ntohs(address.sin_port);
}

TEST_F(LaunchProgramTest, TheFirstLaunchDownloadsTheBundleAndTheSecondLoadsItFromDisk) {
  const fs::path server = Pack();

  Outcome first =
      Run({"run", "--product", "Sablo", "--serve", server.string(), "--trace", "first.jsonl", "--log", "first.log"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const auto trace1 = ReadTrace("first.jsonl");
  EXPECT_THAT(Texts(trace1, "host_message"), ElementsAre("")) << "a first start sends the host the empty text";
  EXPECT_THAT(first.out, HasSubstr("host message: \"\""));
  // The whole chain of a first start. The second run below goes from "version" straight to the
  // copy on disk, with no download and no recompression.
  EXPECT_THAT(Steps(trace1), ElementsAre("network", "version", "download_needed", "download_started", "downloaded",
                                         "recompressed", "bundle_opened", "main_scene_active"));
  const auto bundle = std::find_if(trace1.begin(), trace1.end(), [](auto& e) { return e.step == "download_started"; });
  ASSERT_NE(bundle, trace1.end());
  EXPECT_EQ(bundle->bundle, "mainscenesablo_android_7");
  // The version file holds just "7", hence the 1 byte logged. That digit also ends the name of the
  // bundle requested next. The size of the bundle is left open.
  EXPECT_THAT(Texts(trace1, "server_request"),
              ElementsAre("GET /master/1.8.1/Scene/versionsablo.txt 200 1",
                          HasSubstr("GET /master/1.8.1/Scene/mainscenesablo_android_7 200 ")));
  const auto active = std::find_if(trace1.begin(), trace1.end(), [](auto& e) { return e.step == "main_scene_active"; });
  ASSERT_NE(active, trace1.end());
  EXPECT_EQ(active->scene, "MainScene_Sablo");
  EXPECT_THAT(first.out, HasSubstr("launch: download "));
  EXPECT_THAT(first.out, HasSubstr("scene 'MainScene_Sablo' loaded"));
  EXPECT_THAT(BundleFiles(), ElementsAre("mainscenesablo_android_7")) << "only the complete bundle is left";

  // Nothing is cleaned between the runs: the stored bundle is the condition under test.
  Outcome second = Run(
      {"run", "--product", "Sablo", "--serve", server.string(), "--trace", "second.jsonl", "--log", "second.log"});
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  const auto trace2 = ReadTrace("second.jsonl");
  EXPECT_THAT(Steps(trace2), ElementsAre("network", "version", "bundle_on_disk", "loading_from_disk", "main_scene_active"));
  EXPECT_THAT(Texts(trace2, "server_request"), ElementsAre("GET /master/1.8.1/Scene/versionsablo.txt 200 1"))
      << "only the version is asked for";
  EXPECT_THAT(Texts(trace2, "host_message"), ElementsAre(""));
  EXPECT_THAT(second.out, Not(HasSubstr("launch: download")));
  EXPECT_THAT(BundleFiles(), ElementsAre("mainscenesablo_android_7"));

  // The demo parameter text carries an app secret; it is shown masked only, in the log file
  // (the console shows the parameter text with --verbose only).
  for (const Outcome* run : {&first, &second}) EXPECT_THAT(run->out, Not(HasSubstr("demo-app-secret-not-real")));
  // The masked form must be present, or the absence checked below could simply mean that the
  // parameter text was never logged.
  for (const char* name : {"first.log", "second.log"})
    EXPECT_THAT(testing::ReadFile(m_dir / name), HasSubstr("\"appSecret\":\"***\"")) << name;
  for (const char* name : {"first.jsonl", "second.jsonl", "first.log", "second.log"})
    EXPECT_THAT(testing::ReadFile(m_dir / name), Not(HasSubstr("demo-app-secret-not-real"))) << name;
}

TEST_F(LaunchProgramTest, EachProductOpensItsOwnMainScene) {
  const fs::path server = Pack();
  for (const auto& [product, scene, bundle] :
       {std::tuple{"Tavimor", "MainScene", "mainscene_android_12"},
        std::tuple{"SabloLive", "MainScene_SabloLive", "mainscenesablolive_android_3"}}) {
    SCOPED_TRACE(product);
    Outcome run = Run({"run", "--product", product, "--serve", server.string(), "--trace", "t.jsonl"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto trace = ReadTrace("t.jsonl");
    const auto active = std::find_if(trace.begin(), trace.end(), [](auto& e) { return e.step == "main_scene_active"; });
    ASSERT_NE(active, trace.end());
    EXPECT_EQ(active->scene, scene);
    // Both products run in the same data directory, so the bundle of the first may still lie there
    // in the second round; an exact list would be too strict.
    EXPECT_THAT(BundleFiles(), Contains(bundle));
  }
}

TEST_F(LaunchProgramTest, AServerThatIsDownEndsTheLaunchWithTheErrorWithinTheFrameBound) {
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  testing::WriteFile(m_dir / "settings.json",
                     R"({"content": {"releaseBase": ")" + base + R"(master/", "testBase": ")" + base + R"(test/"}})");

  Outcome run = Run({"run", "--product", "Sablo", "--settings", "settings.json", "--frames", "90", "--trace", "t.jsonl"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("the launch of 'Sablo' ended with an error"));
  const auto trace = ReadTrace("t.jsonl");
  const auto errors = Texts(trace, "log");
  // Fatal on purpose, because errors[0] is read next. The same message has to appear in the trace
  // and on standard error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("Cannot connect"));
  EXPECT_THAT(run.err, HasSubstr(errors[0]));
  EXPECT_THAT(Steps(trace), ElementsAre("network", "failed"));
  // Calling back() on an empty vector is undefined, so an empty trace must end the test here.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().event, "summary");
  EXPECT_LT(trace.back().frame, 90) << "the error ends the run before the bound";
  EXPECT_THAT(BundleFiles(), ::testing::IsEmpty());
}

TEST_F(LaunchProgramTest, ALaunchThatDoesNotReachItsMainSceneWithinTheBoundFails) {
  // Without a network the launcher waits for it and never asks for the version.
  const fs::path server = Pack();
  // The server is given and its content is packed, so the missing network is the only thing that
  // holds the launch back.
  testing::WriteFile(m_dir / "settings.json", R"({"reachability": "none"})");
  Outcome run = Run({"run", "--product", "Tavimor", "--serve", server.string(), "--settings", "settings.json",
                     "--frames", "12", "--trace", "t.jsonl"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("MainScene was not active after 12 frames"));
  const auto trace = ReadTrace("t.jsonl");
  EXPECT_THAT(Steps(trace), ElementsAre("not_reached"));
  EXPECT_THAT(Texts(trace, "server_request"), ::testing::IsEmpty());
  // Waiting uses up the whole bound, unlike a refused connection, which ends its run early.
  EXPECT_EQ(trace.back().frame, 12);
}

TEST_F(LaunchProgramTest, AnUnknownProductExitsWithTwoNamingItAndRunsNothing) {
  // One letter longer than a real name, so a comparison by prefix would wrongly accept it.
  Outcome run = Run({"run", "--product", "Sabloo", "--trace", "t.jsonl"});
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("'Sabloo' is not a product"));
  EXPECT_THAT(run.err, HasSubstr("Tavimor, Sablo or SabloLive"));
  EXPECT_FALSE(fs::exists(DataDir())) << "no module was started";
  EXPECT_FALSE(fs::exists(m_dir / "t.jsonl"));
}

TEST_F(LaunchProgramTest, AParameterFileIsHandedOverWithItsSecretsNeverShown) {
  const fs::path server = Pack();
  // One secret is at the top level and one inside "auth", so masking has to reach nested objects.
  // The userId is no secret and must stay readable, which proves that the text was printed at all.
  testing::WriteFile(m_dir / "host.json",
                     R"({"route": "Sablo", "from": "mine_page", "appSecret": "host-secret-4711",
                         "auth": {"token": "host-token-0815"}, "userId": "u-1"})");
  Outcome run = Run({"run", "--product", "Sablo", "--params", "host.json", "--serve", server.string(), "--trace",
                     "t.jsonl", "--verbose"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("#trc#==>沙盘新loading")) << "the file's \"from\" reached the launcher";
  EXPECT_THAT(run.out, HasSubstr("\"userId\":\"u-1\""));
  std::size_t shown = 0;
  // Counts the occurrences; the search resumes one character past each hit, otherwise it would
  // find the same one forever.
  for (std::size_t at = run.out.find("\"userId\":\"u-1\""); at != std::string::npos;
       at = run.out.find("\"userId\":\"u-1\"", at + 1))
    ++shown;
  EXPECT_EQ(shown, 1u) << "a verbose console shows the parameter text once:\n" << run.out;
  const std::string trace = testing::ReadFile(m_dir / "t.jsonl");
  // No --log is passed, so this is the default place of the log file.
  const std::string log = testing::ReadFile(DataDir() / "cache" / "sandtray-run.log");
  EXPECT_THAT(log, HasSubstr("\"userId\":\"u-1\""));
  for (const char* secret : {"host-secret-4711", "host-token-0815"}) {
    EXPECT_THAT(run.out, Not(HasSubstr(secret)));
    EXPECT_THAT(run.err, Not(HasSubstr(secret)));
    EXPECT_THAT(trace, Not(HasSubstr(secret)));
    EXPECT_THAT(log, Not(HasSubstr(secret)));
  }
}

TEST_F(LaunchProgramTest, TheDefaultConsoleShowsStepsAndProgressAndTheLogFileHasEverything) {
  const fs::path server = Pack();
  // Neither --verbose nor --log is given, as the defaults are what is tested. Run sends the output
  // to a file, so the program does not write to a terminal.
  Outcome run = Run({"run", "--product", "Sablo", "--serve", server.string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("launch: version '7' of Sablo"));
  EXPECT_THAT(run.out, HasSubstr("launch: download complete (")) << "with the bytes and the rate";
  EXPECT_THAT(run.out, HasSubstr("summary: "));
  EXPECT_THAT(run.out, Not(HasSubstr("Has Network!"))) << "engine log lines need --verbose";
  EXPECT_THAT(run.out, Not(HasSubstr("ParametersTransmit"))) << "so does the parameter text";
  EXPECT_THAT(run.out, Not(HasSubstr("\x1b["))) << "no bar drawing when the output is not a terminal";
  const std::string log = testing::ReadFile(DataDir() / "cache" / "sandtray-run.log");
  EXPECT_THAT(log, HasSubstr("Has Network!"));
  EXPECT_THAT(log, HasSubstr("host call LoadSceneManager.ParametersTransmit (the parameter text, "));
  EXPECT_THAT(log, HasSubstr("launch: download complete ("));
  EXPECT_THAT(log, HasSubstr("summary: "));
  EXPECT_THAT(run.out, HasSubstr("log file:                " + (DataDir() / "cache" / "sandtray-run.log").string()));
}

TEST_F(LaunchProgramTest, AProductWithoutAContentBaseSuggestsServe) {
  Outcome run = Run({"run", "--product", "Sablo"});
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("no content base is set"));
  EXPECT_THAT(run.err, HasSubstr("--serve build/content-out/server"));
  EXPECT_FALSE(fs::exists(DataDir())) << "nothing ran";
}

TEST_F(LaunchProgramTest, BadLaunchOptionsExitWithTwoNamingWhatIsWrong) {
  // Each parameter file written here carries the same secret, so the loop can check that no error
  // message quotes the contents.
  testing::WriteFile(m_dir / "other.json", R"({"route": "Tavimor", "appSecret": "zzz-secret"})");
  testing::WriteFile(m_dir / "broken.json", "{\"route\": \"Sablo\",\n \"appSecret\": \"zzz-secret\" oops}");
  testing::WriteFile(m_dir / "noroute.json", R"({"appSecret": "zzz-secret"})");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> fragments;
  };
  // Covers a route that contradicts the product, broken JSON, a missing route, an unreadable file,
  // a bad server directory, and options that exclude or require one another. Each fragment must
  // appear on standard error.
  const Case cases[] = {
      {{"run", "--product", "Sablo", "--params", "other.json"},
       {"parameter file 'other.json'", "\"route\" is 'Tavimor', not the product 'Sablo'"}},
      {{"run", "--product", "Sablo", "--params", "broken.json"}, {"parameter file 'broken.json'", "line 2, column 28"}},
      {{"run", "--product", "Sablo", "--params", "noroute.json"}, {"'noroute.json'", "no \"route\""}},
      {{"run", "--product", "Sablo", "--params", "missing.json"}, {"'missing.json'", "cannot be read"}},
      {{"run", "--product", "Sablo", "--serve", "no-such-dir"}, {"--serve 'no-such-dir' is not a directory"}},
      {{"run", "--product", "Sablo", "--scene", "Demo", "--frames", "1"}, {"--scene and --product"}},
      {{"run", "--scene", "Demo"}, {"--frames N is required with --scene"}},
      {{"run", "--scene", "Demo", "--frames", "1", "--params", "other.json"}, {"--params FILE goes with --product"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome run = Run(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    for (const auto& fragment : c.fragments) EXPECT_THAT(run.err, HasSubstr(fragment));
    EXPECT_THAT(run.err, Not(HasSubstr("zzz-secret")));
    EXPECT_THAT(run.out, Not(HasSubstr("zzz-secret")));
    // The cases share one directory, so a single case that starts the program's modules would fail
    // this check in the later rounds as well.
    EXPECT_FALSE(fs::exists(DataDir())) << "nothing ran";
  }
}

TEST_F(LaunchProgramTest, DeeplyNestedParametersAndSettingsAreRefusedWithoutACrash) {
  // Far above the limit of 512, and deep enough that a parser taking a stack frame per level could
  // exhaust the stack.
  constexpr std::size_t kLevels = 100000;
  std::string parameters = R"({"route": "Sablo", "appSecret": "zzz-secret", "x": )";
  // Every bracket is closed again, so this file is well-formed and its depth is the only ground
  // for refusing it.
  parameters.append(kLevels, '[');
  parameters.append(kLevels, ']');
  testing::WriteFile(m_dir / "deep.json", parameters + "}");
  std::string settings = R"({"content": )";
  // These brackets are never closed, so the depth has to be noticed on the way down, before the
  // parser meets the end of the text.
  settings.append(kLevels, '[');
  testing::WriteFile(m_dir / "deep-settings.json", settings);
  struct Case {
    std::vector<std::string> args;
    std::string where;
  };
  const Case cases[] = {
      {{"run", "--product", "Sablo", "--params", "deep.json"}, "parameter file 'deep.json'"},
      {{"run", "--scene", "Demo", "--frames", "1", "--settings", "deep-settings.json"}, "deep-settings.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome run = Run(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.err;  // -1 when the program was killed by a signal
    EXPECT_THAT(run.err, HasSubstr(c.where));
    EXPECT_THAT(run.err, HasSubstr("nested deeper than 512 levels"));
    EXPECT_THAT(run.err, Not(HasSubstr("zzz-secret")));
  }
}

// The demo's Lua screens through the full chain: Main opens Home; the screens timeline taps into
// the list, scrolls it, goes back, and opens and closes the popup.
TEST_F(LaunchProgramTest, TheScreensTimelineWalksHomeListHomeAndThePopup) {
  const fs::path server = Pack();
  std::string settings = testing::ReadFile(kContent / "settings" / "demo.json");
  // Cuts the closing brace and all that follows, so that more members can be added before a new
  // one. This needs demo.json to be an object with at least one member, because the added text
  // starts with a comma.
  settings.erase(settings.rfind('}'));
  // The child runs in m_dir, so these relative paths lie there; content-out/package comes from the
  // Pack call above.
  settings += R"(, "persistentDataPath": "data/persistent", "temporaryCachePath": "data/cache",
    "packagePath": "content-out/package"})";
  testing::WriteFile(m_dir / "settings.json", settings);
  Outcome run = Run({"run", "--product", "Sablo", "--serve", server.string(), "--settings", "settings.json", "--update",
                     "--frames", "300", "--input", (kContent / "timelines" / "screens.json").string(), "--log", "s.log"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  std::vector<std::string> changes, popup;
  const std::string text = testing::ReadFile(m_dir / "s.log");
  std::istringstream log(text);
  for (std::string line; std::getline(log, line);) {
    // Keeps what follows the prefix, so a logged refresh becomes "Home -> List".
    if (auto at = line.find("#trc#==> Main:OnAfterRefresh "); at != std::string::npos)
      changes.push_back(line.substr(at + std::string("#trc#==> Main:OnAfterRefresh ").size()));
    // 15 is the length of "#trc#==> Hello:", so only the name of the callback remains, such as
    // "Awake". Change the number together with the prefix.
    if (auto at = line.find("#trc#==> Hello:"); at != std::string::npos) popup.push_back(line.substr(at + 15));
    // Goes into the same list as the screen changes, so the match below also proves that the
    // scroll came between opening and leaving the list.
    if (line.find("#trc#==> List:Scrolling") != std::string::npos) changes.push_back("scrolled");
  }
  EXPECT_THAT(changes, ElementsAre("UIStartLoading -> Home", "Home -> List", "scrolled", "List -> Home"));
  // The popup's callbacks are matched exactly, so opening it twice or leaving it undestroyed would
  // fail.
  EXPECT_THAT(popup, ElementsAre("Awake", "Refresh", "OnClose", "OnDestroy"));
  EXPECT_THAT(text, HasSubstr("List: 50 cells, the first 'Figure 1', the last 'Figure 50'"));
  EXPECT_THAT(run.out, HasSubstr("input events replayed:   11 of 11"));
}

}  // namespace
}  // namespace sandtray
