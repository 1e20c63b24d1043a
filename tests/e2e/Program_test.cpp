// Runs the built `sandtray` program as a process and checks its exit code, output and trace.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/e2e/ProgramFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using testing::Outcome;

// The checks read files under m_dir that the program was told to write by relative name, so these
// tests rely on the fixture running the program with m_dir as its working directory.
class ProgramTest : public testing::ProgramFixture {
 protected:

  // Every line of the trace parsed; a line that is not a JSON object fails the test.
  std::vector<rapidjson::Document> ReadTrace(const fs::path& path) {
    // A file that cannot be opened gives an empty list and no failure here, because the loop
    // simply does not start. Callers therefore assert on the size of what they get before indexing
    // into it.
    std::vector<rapidjson::Document> events;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      // Counted before parsing, so a failure names the line as an editor would number it, starting
      // from 1.
      ++number;
      rapidjson::Document event;
      event.Parse(line.c_str());
      EXPECT_FALSE(event.HasParseError()) << "trace line " << number << " is not JSON: " << line;
      // The order of the conditions matters: RapidJSON asserts when HasMember is called on a value
      // that is not an object, so the parse result and the type are tested first.
      EXPECT_TRUE(!event.HasParseError() && event.IsObject() && event.HasMember("event") && event.HasMember("time") &&
                  event.HasMember("frame"))
          << "trace line " << number << ": " << line;
      // An object that lacks one of the required members has already failed the test but is still
      // kept, which is why Events checks for "event" again. Documents cannot be copied, hence the
      // move.
      if (!event.HasParseError() && event.IsObject()) events.push_back(std::move(event));
    }
    return events;
  }

  // Picks the events of one name, in trace order. The result points into the given vector, so keep
  // that vector in a named variable that outlives the result and do not add to it meanwhile;
  // passing the return value of ReadTrace directly would leave dangling pointers.
  static std::vector<const rapidjson::Document*> Events(const std::vector<rapidjson::Document>& trace,
                                                        const std::string& name) {
    std::vector<const rapidjson::Document*> out;
    for (auto& e : trace)
      if (e.HasMember("event") && e["event"].IsString() && name == e["event"].GetString()) out.push_back(&e);
    return out;
  }

};

TEST_F(ProgramTest, TheDemoRunsAndTracesItsSceneAndHostMessages) {
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "60", "--trace", "trace.jsonl"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  auto trace = ReadTrace(m_dir / "trace.jsonl");
  ASSERT_FALSE(trace.empty());
  auto loaded = Events(trace, "scene_loaded");
  // ASSERT rather than EXPECT, since the next line indexes element 0.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_STREQ((*loaded[0])["scene"].GetString(), "Demo");

  std::vector<std::string> texts;
  for (auto* e : Events(trace, "host_message")) texts.emplace_back((*e)["text"].GetString());
  EXPECT_THAT(texts, ::testing::Contains("demo:ready"));
  EXPECT_THAT(texts, ::testing::Contains("demo:removed Pebble-3"));

  // Both start below zero so that a first event at time 0 and frame 0 passes. The comparisons
  // allow equality because several events may belong to one frame.
  double last_time = -1;
  std::int64_t last_frame = -1;
  for (auto& e : trace) {
    EXPECT_GE(e["time"].GetDouble(), last_time);
    EXPECT_GE(e["frame"].GetInt64(), last_frame);
    last_time = e["time"].GetDouble();
    last_frame = e["frame"].GetInt64();
  }
  auto summary = Events(trace, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ((*summary[0])["frames"].GetInt(), 60);
  // Ties the two records together: the total in the summary must equal the number of host_message
  // lines collected above.
  EXPECT_EQ((*summary[0])["hostMessages"].GetInt(), static_cast<int>(texts.size()));
  EXPECT_EQ((*summary[0])["errors"].GetInt(), 0);

  EXPECT_THAT(run.out, HasSubstr("scene 'Demo' loaded"));
  EXPECT_THAT(run.out, HasSubstr("host message: demo:ready"));
  EXPECT_THAT(run.out, HasSubstr("summary: 60 frames of 'Demo'"));
  EXPECT_TRUE(fs::is_directory(DataDir() / "persistent")) << "data defaults to $XDG_DATA_HOME/sandtray";
  EXPECT_FALSE(fs::exists(m_dir / "sandtray-data")) << "nothing is written into the working directory";
}

// The three secrets sit at different depths: a top-level member, a member of a nested object, and
// a member of an object inside an array. Masking that stopped at the first level would let the
// last two through.
TEST_F(ProgramTest, SecretsInHostCallArgumentsNeverReachTheTraceOrTheConsole) {
  const std::string argument =
      R"({"visitor":"ann","appSecret":"s3cr3t-app","auth":{"token":"t0ken-value","list":[{"password":"pa55"}]}})";
  // Verbose output and a log file are both switched on so that the search below covers the trace,
  // the log and the two console streams.
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "3", "--trace", "trace.jsonl", "--verbose", "--log",
                     "run.log", "--call", "Director.Configure=" + argument});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string raw = testing::ReadFile(m_dir / "trace.jsonl");
  const std::string log = testing::ReadFile(m_dir / "run.log");
  // Proves that the call was logged at all; otherwise the searches for absent text would also pass
  // on an empty log.
  EXPECT_THAT(log, HasSubstr("host call Director.Configure("));
  // Searches the raw text, not parsed members, so a secret is found wherever it might turn up,
  // even inside a message.
  for (const char* secret : {"s3cr3t-app", "t0ken-value", "pa55"}) {
    EXPECT_THAT(raw, Not(HasSubstr(secret)));
    EXPECT_THAT(log, Not(HasSubstr(secret)));
    EXPECT_THAT(run.out, Not(HasSubstr(secret)));
    EXPECT_THAT(run.err, Not(HasSubstr(secret)));
  }

  auto trace = ReadTrace(m_dir / "trace.jsonl");
  auto calls = Events(trace, "host_call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ((*calls[0])["object"].GetString(), "Director");
  EXPECT_STREQ((*calls[0])["method"].GetString(), "Configure");
  // The trace stores the argument as a string that itself holds JSON, so it takes a second parse
  // to look at its members. The harmless "visitor" must survive while each secret value becomes
  // "***".
  rapidjson::Document masked;
  masked.Parse((*calls[0])["argument"].GetString());
  ASSERT_TRUE(masked.IsObject());
  EXPECT_STREQ(masked["visitor"].GetString(), "ann");
  EXPECT_STREQ(masked["appSecret"].GetString(), "***");
  EXPECT_STREQ(masked["auth"]["token"].GetString(), "***");
  EXPECT_STREQ(masked["auth"]["list"][0]["password"].GetString(), "***");
  EXPECT_THAT(run.out, HasSubstr("configured for visitor 'ann'")) << "the receiver got the real argument";
}

// The first argument spells its secret names in three styles: capitalised, camel case and with an
// underscore. The second lacks its closing brace, so its members cannot be told apart and only its
// size may be shown.
TEST_F(ProgramTest, SecretNamesOfAnySpellingAndUnreadableArgumentsAreNeverShown) {
  const std::string spelled = R"({"visitor":"ann","AppSecret":"s3cr3t-1","accessToken":"s3cr3t-2","app_secret":"s3cr3t-3"})";
  const std::string broken = R"({"visitor":"bob","appSecret":"s3cr3t-4")";
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "3", "--verbose", "--trace", "trace.jsonl", "--call",
                     "Director.Configure=" + spelled, "--call", "Director.Configure=" + broken});
  const std::string raw = testing::ReadFile(m_dir / "trace.jsonl");
  for (const char* secret : {"s3cr3t-1", "s3cr3t-2", "s3cr3t-3", "s3cr3t-4"}) {
    EXPECT_THAT(raw, Not(HasSubstr(secret)));
    EXPECT_THAT(run.out, Not(HasSubstr(secret)));
    EXPECT_THAT(run.err, Not(HasSubstr(secret)));
  }
  // The broken text is 39 bytes long, so the expected words are "39 bytes, not readable JSON".
  const std::string described = std::to_string(broken.size()) + " bytes, not readable JSON";
  EXPECT_THAT(raw, HasSubstr(described));
  EXPECT_THAT(run.out, HasSubstr(described));
  EXPECT_THAT(run.out, HasSubstr("configured for visitor 'ann'"));
}

// Each case must end with exit code 2 before the scene loads, and the error must give the path of
// the settings file as well as the fragment for that case.
TEST_F(ProgramTest, BadSettingsExitWithTwoNamingTheFileAndKey) {
  struct Case {
    const char* name;
    const char* text;  // null: no file at all
    const char* fragment;
  };
  const Case cases[] = {
      {"invalid JSON", "{\"platform\": \"Android\",\n  oops}", "not valid JSON"},
      {"not an object", "[1]", "must be a JSON object"},
      {"wrong type", "{\"persistentDataPath\": 5}", "'persistentDataPath' must be a text"},
      {"unknown reachability", "{\"reachability\": \"satellite\"}", "'reachability'"},
      {"unknown platform", "{\"platform\": \"Amiga\"}", "'platform'"},
      {"missing package", "{\"packagePath\": \"no-such-dir\"}", "'packagePath'"},
      {"missing file", nullptr, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = m_dir / "settings.json";
    // The cases share one path, so the file of the previous case has to go first; without this the
    // "missing file" case would read the settings left by the one before it.
    fs::remove(file);
    if (c.text) testing::WriteFile(file, c.text);
    Outcome run = Run({"run", "--scene", "Demo", "--frames", "1", "--settings", file.string(), "--trace", "t.jsonl"});
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(file.string()));
    EXPECT_THAT(run.err, HasSubstr(c.fragment));
    EXPECT_THAT(run.out, Not(HasSubstr("scene 'Demo' loaded"))) << "nothing runs";
  }
}

// The two data paths are given in different ways: "state" is relative and must land beside the
// settings file in config, while the cache path is absolute. The unknown "laterSubsystem" key must
// not make the run fail.
TEST_F(ProgramTest, ASettingsFileMovesTheDataAndKeepsUnknownKeys) {
  testing::WriteFile(m_dir / "config" / "settings.json",
                     R"({"persistentDataPath": "state", "temporaryCachePath": ")" + (m_dir / "cache").string() +
                         R"(", "platform": "LinuxPlayer", "reachability": "none", "version": "3.1",
                         "laterSubsystem": {"anything": [1, 2]}})");
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "2", "--settings", "config/settings.json"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::is_directory(m_dir / "config" / "state")) << "relative paths are read from the file's directory";
  EXPECT_TRUE(fs::is_directory(m_dir / "cache"));
  // With both paths set, the default data directory must not be created.
  EXPECT_FALSE(fs::exists(DataDir()));
}

// The third call follows Quit yet still runs, because the calls are handled in the same frame and
// quitting takes effect at its end. The summary therefore reports 1 frame out of the 60 asked for.
// Ping is written once without "=" and once with an empty argument; both forms must work.
TEST_F(ProgramTest, HostCallsRunInOrderAndQuitEndsTheRunEarly) {
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "60", "--trace", "trace.jsonl", "--call", "Director.Ping",
                     "--call", "Director.Quit", "--call", "Director.Ping="});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  auto trace = ReadTrace(m_dir / "trace.jsonl");
  // Calls and messages go into one list so that their interleaving is checked too: each pong has
  // to follow its own Ping directly.
  std::vector<std::string> order;
  for (auto& e : trace) {
    std::string event = e["event"].GetString();
    if (event == "host_call") order.push_back(std::string("call ") + e["method"].GetString());
    if (event == "host_message") order.push_back(std::string("message ") + e["text"].GetString());
  }
  EXPECT_THAT(order, ::testing::ElementsAre("call Ping", "message demo:pong 1", "call Quit", "call Ping",
                                            "message demo:pong 2"));
  auto summary = Events(trace, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ((*summary[0])["frames"].GetInt(), 1);
  EXPECT_TRUE((*summary[0])["quit"].GetBool());
}

// Unlike a bad command line, which exits with 2, this run starts and writes its trace; the logged
// error then turns the exit code into 1.
TEST_F(ProgramTest, AHostCallToAnUnknownObjectIsLoggedAndTheRunFails) {
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "2", "--trace", "trace.jsonl", "--call", "Ghost.Haunt=1"});
  EXPECT_EQ(run.exit_code, 1);
  auto trace = ReadTrace(m_dir / "trace.jsonl");
  auto logs = Events(trace, "log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_STREQ((*logs[0])["level"].GetString(), "Error");
  std::string message = (*logs[0])["message"].GetString();
  EXPECT_THAT(message, HasSubstr("Ghost"));
  EXPECT_THAT(message, HasSubstr("Haunt"));
  EXPECT_THAT(run.err, HasSubstr("1 error(s) were logged"));
}

// In the last case the call has no dot and so names no method. The message must quote "NoMethod"
// but not the argument after it, which is why "zzz" is looked for in the error output.
TEST_F(ProgramTest, BadCommandLinesExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* fragment;
  };
  const Case cases[] = {
      {{}, "subcommand"},
      {{"run", "--frames", "3"}, "--scene"},
      {{"run", "--scene", "Demo", "--frames", "-1"}, "--frames"},
      {{"run", "--scene", "Demo", "--frames", "1", "--call", "NoMethod={\"token\":\"zzz\"}"}, "NoMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    Outcome run = Run(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.fragment));
    EXPECT_THAT(run.err, Not(HasSubstr("zzz")));
  }
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("run"));
}

TEST_F(ProgramTest, HelpAndVersionSpeakToANewcomer) {
  Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  // MatchesRegex has to match the whole output, so an additional line would fail. "sandtray 1.2.3
  // (app version 4)" followed by a newline would pass.
  EXPECT_THAT(version.out, ::testing::MatchesRegex("sandtray [0-9]+\\.[0-9]+\\.[0-9]+ \\(app version .+\\)\n"));
  // Examples and defaults read the same from any checkout: no build-tree absolute paths.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"run", "--help"}, {"pack", "--help"}, {"serve", "--help"}}) {
    Outcome help = Run(args);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_THAT(help.out, Not(HasSubstr(SANDTRAY_SOURCE_DIR))) << args[0];
    // Two steps up from the executable: for /b/bin/sandtray this is /b.
    EXPECT_THAT(help.out, Not(HasSubstr(fs::path(SANDTRAY_EXE).parent_path().parent_path().string()))) << args[0];
  }
}

// "Dem" is the beginning of a real name, so this also shows that a scene is not picked by prefix.
TEST_F(ProgramTest, AnUnknownSceneNamesTheBuiltInScenes) {
  Outcome run = Run({"run", "--scene", "Dem", "--frames", "1"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_THAT(run.err, HasSubstr("'Dem' is not a built-in scene"));
  EXPECT_THAT(run.err, HasSubstr("the built-in scenes are: Demo, EmptyScene, LoadingScene"));
}

TEST_F(ProgramTest, AHugeSceneIsCountedNotListed) {
  constexpr int kObjects = 60000;
  std::string scene = R"({"objects": [)";
  // A comma goes before each object except the first, so for i = 1 the text added is: ,{"name":
  // "Pebble-1"}
  for (int i = 0; i < kObjects; ++i) scene += (i ? "," : "") + std::string(R"({"name": "Pebble-)") + std::to_string(i) + "\"}";
  scene += "]}";
  // The scene name "Beach" is looked up as Scenes/Beach.scene.json below packagePath, which is
  // itself relative to the directory of the settings file.
  testing::WriteFile(m_dir / "package" / "Scenes" / "Beach.scene.json", scene);
  testing::WriteFile(m_dir / "settings.json", R"({"packagePath": "package"})");
  // Verbose mode must keep the console just as short, so both modes are held to the same limits.
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "default");
    std::vector<std::string> args{"run", "--scene", "Beach", "--frames", "1", "--settings", "settings.json",
                                  "--log", "run.log"};
    if (verbose) args.push_back("--verbose");
    Outcome run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("scene 'Beach' loaded with 60000 objects"));
    EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 100) << "a count, not a line per object";
    EXPECT_THAT(run.out, HasSubstr("objects alive:           60000 (Pebble-0, "));
    const std::string log = testing::ReadFile(m_dir / "run.log");
    // The last object is the one searched for, so a list cut short would fail. The newline in the
    // pattern shows that the name ends its line.
    EXPECT_THAT(log, HasSubstr("  Pebble-59999\n")) << "the log file lists every object";
  }
}

}  // namespace
}  // namespace sandtray
