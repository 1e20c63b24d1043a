// Runs the built `sandtray` program with input timelines and checks what it reports.

#include <filesystem>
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

// Runs the Demo scene with an input timeline and judges the result by exit code, console text and
// the files left behind. The child's working directory is m_dir, so a relative name such as
// walk.json finds what the test wrote there. A bad timeline has to be refused before the scene
// loads, while a good one is counted in the summary as events replayed out of events read.
class InputTimelineProgramTest : public testing::ProgramFixture {};

TEST_F(InputTimelineProgramTest, AnInvalidTimelineExitsWithTwoNamingTheFileAndThePlace) {
  struct Case {
    const char* text;  // null: no file
    const char* fragment;
  };
  const Case cases[] = {
      {R"({"events": [{"time": 0, "type": "key", "key": "W", "down": true},
                      {"time": 1, "type": "tuch", "finger": 0}]})",
       "events[1]: unknown type 'tuch'"},
      {"{\"events\": [\n  {\"time\": 0 \"type\": \"key\"}]}", "line 2, column 14: not valid JSON"},
      {R"({"events": [{"time": 0, "type": "click", "y": 3}]})", "events[0]: member 'x' is missing"},
      {R"({"events": [{"time": 1, "type": "scroll", "dx": 0, "dy": 1},
                      {"time": 0.5, "type": "scroll", "dx": 0, "dy": 1}]})",
       "events[1]: time 0.5 is before"},
      {nullptr, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    const fs::path file = m_dir / "timeline.json";
    // The cases share one file name, so without the removal the null case would read the text of
    // the case before it. Removing a file that does not exist is no error.
    fs::remove(file);
    if (c.text) testing::WriteFile(file, c.text);
    Outcome run = Run({"run", "--scene", "Demo", "--frames", "5", "--input", file.string(), "--trace", "t.jsonl"});
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("input timeline '" + file.string() + "'"));
    EXPECT_THAT(run.err, HasSubstr(c.fragment));
    EXPECT_THAT(run.out, Not(HasSubstr("scene 'Demo' loaded"))) << "nothing runs";
    EXPECT_FALSE(fs::exists(m_dir / "t.jsonl")) << "nothing is written";
  }
}

TEST_F(InputTimelineProgramTest, TheTimelineIsReplayedAndCountedInTheSummary) {
  // Two events at 0.1 are accepted, as only a time that goes backwards is refused. The run ends
  // long before second 60, which leaves 3 of 4 replayed.
  testing::WriteFile(m_dir / "walk.json", R"({"events": [
    {"time": 0, "type": "touch", "finger": 0, "phase": "began", "x": 10, "y": 10},
    {"time": 0.1, "type": "touch", "finger": 0, "phase": "ended", "x": 30, "y": 10},
    {"time": 0.1, "type": "click", "x": 5, "y": 5},
    {"time": 60, "type": "key", "key": "W", "down": true}]})");
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "15", "--input", "walk.json"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("input timeline 'walk.json': 4 events"));
  EXPECT_THAT(run.out, HasSubstr("input events replayed:   3 of 4")) << "the key's time never came";
}

TEST_F(InputTimelineProgramTest, TheDemoTimelineReplaysCompletelyInTheDemoRun) {
  const fs::path demo = fs::path(SANDTRAY_SOURCE_DIR) / "content" / "timelines" / "demo-input.json";
  rapidjson::Document document;
  document.Parse(testing::ReadFile(demo).c_str());
  // The order of the checks matters: HasMember may be called on an object only.
  ASSERT_TRUE(document.IsObject() && document.HasMember("events") && document["events"].IsArray());
  const auto count = document["events"].Size();
  // An empty timeline would satisfy the summary check below with "0 of 0".
  ASSERT_GT(count, 0u);

  // The 90 frames must reach the time of the last event, so a longer demo timeline needs a higher
  // count here.
  Outcome run = Run({"run", "--scene", "Demo", "--frames", "90", "--input", demo.string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("input events replayed:   " + std::to_string(count) + " of " + std::to_string(count)));
  EXPECT_THAT(run.out, HasSubstr("warnings: 0, errors: 0"));
}

}  // namespace
}  // namespace sandtray
