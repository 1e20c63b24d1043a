// The sandboxed state: libraries a script must not reach, and the memory and instruction limits
// that end a runaway call while the process and the state go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/lua/LuaTestSupport.h"

namespace sandtray::testing {
namespace {

// Runs sandbox.lua in a state with tight limits, checks which library functions a script can
// reach, and drives calls past the instruction and memory limits. After each ended call the same
// state is used again, because a limit must stop the call and not the state. The last two tests
// read limits from the engine settings instead, first with nothing set and then with the JSON that
// LuaStateSettingsTest supplies through Configure.
class LuaStateTest : public LuaTest {
 protected:
  LuaLimits Limits() override {
    LuaLimits limits;
    // 8 << 20 is 8388608, the number expected in the memory limit's error message.
    limits.memory_bytes = 8u << 20;
    limits.instructions = 5'000'000;
    return limits;
  }
  void SetUp() override {
    LuaTest::SetUp();
    RunFixture("sandbox.lua");
  }
};

TEST_F(LuaStateTest, ForbiddenFunctionsAreAbsent) {
  for (const char* path : {"os.execute", "os.exit", "os.remove", "os.rename", "os.getenv", "os.tmpname", "io",
                           "io.popen", "io.open", "package.loadlib", "dofile", "loadfile", "debug.sethook",
                           "debug.setlocal", "debug.setupvalue", "debug.getregistry"})
    EXPECT_TRUE(CallFixture("lookup", {path}).is_null()) << path;
  // These must be found, which shows that the nulls above do not come from a lookup that finds
  // nothing.
  for (const char* path : {"os.time", "os.clock", "string.format", "table.insert", "math.floor", "coroutine.wrap",
                           "utf8.char", "debug.traceback", "require", "package.preload", "load", "pcall"})
    EXPECT_FALSE(CallFixture("lookup", {path}).is_null()) << path;
  EXPECT_EQ(CallFixture("lookup", {"package.cpath"}), Value(""));
  EXPECT_EQ(CallFixture("lookup", {"package.path"}), Value(""));
  EXPECT_EQ(CallFixture("searchers", {}), Value(1)) << "the preload searcher only";
  CallFixture("say", {});
  EXPECT_TRUE(Logged(LogType::Log, "from a script\t42\tnil")) << "print goes to the engine log";
  const Value refused = CallFixture("load_binary", {});
  EXPECT_THAT(refused.kind() == Value::Kind::String ? refused.AsString() : "", ::testing::HasSubstr("binary chunk"));
  // The previous function returned its refusal as text, but this one lets the error escape, so the
  // call itself fails and the message is in the log.
  bool ok = true;
  CallFixture("load_binary_mode", {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Logged(LogType::Error, "only text chunks"));
}

TEST_F(LuaStateTest, ARunawayCallIsEndedAndTheStateGoesOn) {
  // The limit must also end a loop that guards itself against errors or runs in a coroutine. The
  // sum of 1 to 1000, 500500, then shows that the state still computes correctly.
  for (const char* runaway : {"spin", "spin_guarded", "spin_in_coroutine"}) {
    logs.clear();
    bool ok = true;
    CallFixture(runaway, {}, &ok);
    EXPECT_FALSE(ok) << runaway;
    EXPECT_TRUE(Logged(LogType::Error, "instruction limit of 5000000")) << runaway;
    // The next call gets a fresh budget.
    EXPECT_EQ(CallFixture("small_work", {1000}), Value(500500)) << runaway;
  }
}

TEST_F(LuaStateTest, AnAllocationPastTheMemoryLimitIsRefusedAndTheStateGoesOn) {
  bool ok = true;
  CallFixture("grow", {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Logged(LogType::Error, "memory limit of 8388608 bytes"));
  // The failed call leaves its tables behind as garbage, so a collection has to run before the
  // memory in use says anything.
  lua->Collect();
  EXPECT_LT(lua->memory_used(), lua->limits().memory_bytes / 2) << "the garbage was collected";
  EXPECT_EQ(CallFixture("small_work", {10}), Value(55));
}

TEST_F(LuaStateTest, LimitsComeFromTheSettings) {
  // The test engine's settings are empty: the defaults.
  const LuaLimits defaults = LuaLimits::FromSettings();
  EXPECT_EQ(defaults.memory_bytes, LuaLimits{}.memory_bytes);
  EXPECT_EQ(defaults.instructions, LuaLimits{}.instructions);
}

class LuaStateSettingsTest : public LuaTest {
 protected:
  void Configure(EngineSettings& settings) override {
    // The memory limit is a usable 1 MiB, while the instruction limit of 0 is the bad value that
    // must be refused.
    settings.settings_json = R"({"lua": {"memoryLimitBytes": 1048576, "instructionLimit": 0}})";
  }
};

TEST_F(LuaStateSettingsTest, SetLimitsAreReadAndABadOneKeepsTheDefault) {
  // Read explicitly, since the fixture's own state is built from Limits(), which this class leaves
  // at the defaults.
  const LuaLimits limits = LuaLimits::FromSettings();
  EXPECT_EQ(limits.memory_bytes, 1048576u);
  // Refusing one setting must not discard the other: memory keeps its configured 1048576 while
  // this falls back.
  EXPECT_EQ(limits.instructions, LuaLimits{}.instructions);
  EXPECT_TRUE(Logged(LogType::Warning, "lua.instructionLimit"));
}

}  // namespace
}  // namespace sandtray::testing
