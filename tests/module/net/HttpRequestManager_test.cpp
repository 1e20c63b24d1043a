/*
 * Checks how HttpRequestManager turns a JSON parameter text into its public fields. A getter reads
 * the text stored in PlayerPrefs under "parametersMap" and a Parser operation reads the text it is
 * given; both refresh a field only when the key has a value. A table of parameters lets the first
 * tests run the same steps for each entry. The manager is one shared instance, so loops call Init
 * to return to a known state. Later tests cover POST mode, values that are not strings, malformed
 * or deeply nested text, calls by message name, and the texts built into the package.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/core/FWDataModel.h"
#include "module/net/HttpRequestManager.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using Text = std::optional<std::string>;

// One parameter with its getter, its Parser operation and the field both refresh.
struct Parameter {
  // Serves both as the JSON key and as the trace label when a check fails.
  const char* key;
  std::function<Text(HttpRequestManager&)> get;
  std::function<void(HttpRequestManager&, const std::string&)> parse;
  // Reads the field without calling the getter, so a test can look at the state without triggering
  // another read of the stored text.
  std::function<Text(const HttpRequestManager&)> field;
  bool starts_unset;  // unset rather than empty text after Init
};

// For fields that hold empty text after Init. The result of the Parser operation is dropped, so
// its effect is judged by the field alone.
#define TEXT_PARAMETER(key, Getter, Parser, member)                                      \
  Parameter {                                                                            \
    key, [](HttpRequestManager& m) -> Text { return m.Getter(); },                       \
        [](HttpRequestManager& m, const std::string& json) { m.Parser(json); },          \
        [](const HttpRequestManager& m) -> Text { return m.member; }, false              \
  }
// Same as TEXT_PARAMETER except for the final true: these fields have no value after Init, and a
// caller can tell that from empty text.
#define OPTIONAL_PARAMETER(key, Getter, Parser, member)                                  \
  Parameter {                                                                            \
    key, [](HttpRequestManager& m) -> Text { return m.Getter(); },                       \
        [](HttpRequestManager& m, const std::string& json) { m.Parser(json); },          \
        [](const HttpRequestManager& m) -> Text { return m.member; }, true               \
  }

// Built once and kept for the whole run, so the entries keep their addresses.
// AGetterChangesNoOtherField relies on that when it compares entries by address.
const std::vector<Parameter>& Parameters() {
  static const std::vector<Parameter> parameters = {
      TEXT_PARAMETER("userId", GetUserId, ParserUserId, userId),
      TEXT_PARAMETER("roomId", GetRoomId, ParserRoomId, roomId),
      TEXT_PARAMETER("imMessage", GetImMessage, ParserImMessage, imMessage),
      TEXT_PARAMETER("sabloUserId", GetSabloUserId, ParserSabloUserId, sabloUserId),
      TEXT_PARAMETER("path", GetPath, ParserPath, path),
      TEXT_PARAMETER("extraData", GetExtraData, ParserExtraData, extraData),
      TEXT_PARAMETER("category", GetCategory, ParserCategory, category),
      TEXT_PARAMETER("otherId", GetOtherId, ParserOtherId, otherId),
      TEXT_PARAMETER("selfId", GetSelfId, ParserSelfId, selfId),
      TEXT_PARAMETER("from", GetAppFrom, ParserAppFrom, from),
      OPTIONAL_PARAMETER("rilandate", GetRilanDate, Parserrilandate, rilandate),
      OPTIONAL_PARAMETER("route", GetRoute, ParserRoute, route),
      OPTIONAL_PARAMETER("role", GetRole, ParserRole, role),
  };
  return parameters;
}

// The value is inserted as raw JSON, so callers add their own quotes: key role with "\"one\""
// gives {"role": "one"}, while "null" gives a real JSON null.
std::string Member(const std::string& key, const std::string& json_value) {
  return "{\"" + key + "\": " + json_value + "}";
}

class HttpRequestManagerTest : public testing::EngineTest {
 protected:
  // Writes the stored text directly, bypassing the manager, so the next getter call has to notice
  // the change by itself.
  static void Store(const std::string& text) { PlayerPrefs::SetString("parametersMap", text); }
  static HttpRequestManager& M() { return *HttpRequestManager::Instance(); }
};

// Absent and null leave the field alone, whereas empty text is a value and overwrites it.
TEST_F(HttpRequestManagerTest, EachGetterRefreshesItsFieldOnlyWhenItsKeyHasAValue) {
  for (const Parameter& p : Parameters()) {
    SCOPED_TRACE(p.key);
    // Clears what the previous table entry left in the shared instance.
    M().Init();
    Store(Member(p.key, "\"one\""));
    EXPECT_EQ(p.get(M()), "one");
    EXPECT_EQ(p.field(M()), "one");

    // An empty object, an object with a different key, and an array, which has no members at all:
    // each must leave the earlier value in place and still return it.
    for (const char* without : {"{}", R"({"other": "x"})", "[]"}) {
      Store(without);
      EXPECT_EQ(p.get(M()), "one") << without;
    }
    Store(Member(p.key, "null"));
    EXPECT_EQ(p.get(M()), "one") << "null counts as absent";
    Store(Member(p.key, "\"\""));
    EXPECT_EQ(p.get(M()), "");
  }
}

// The stored text holds a different userId, so a Parser operation that read the store would give
// "stored" instead of "given".
TEST_F(HttpRequestManagerTest, EachParserReadsItsGivenTextNotTheStoredOne) {
  Store(R"({"userId": "stored"})");
  for (const Parameter& p : Parameters()) {
    SCOPED_TRACE(p.key);
    M().Init();
    p.parse(M(), Member(p.key, "\"given\""));
    EXPECT_EQ(p.field(M()), "given");
    p.parse(M(), "{}");
    p.parse(M(), Member(p.key, "null"));
    EXPECT_EQ(p.field(M()), "given");
  }
}

TEST_F(HttpRequestManagerTest, AGetterChangesNoOtherField) {
  std::string all = "{";
  // The comma is left out while the text is still the single opening brace, giving
  // {"userId":"v","roomId":"v" and so on; the closing brace follows with the next three keys.
  for (const Parameter& p : Parameters()) all += std::string(all.size() > 1 ? "," : "") + "\"" + p.key + "\":\"v\"";
  // Gives a value to the keys outside the table as well, so a getter that refreshed too much would
  // be caught by the checks on those three fields.
  Store(all + ",\"baseUrl\":\"b\",\"fortuneData\":\"f/1/2/3/4\",\"appSecret\":\"s\"}");
  for (const Parameter& p : Parameters()) {
    SCOPED_TRACE(p.key);
    M().Init();
    p.get(M());
    for (const Parameter& other : Parameters()) {
      if (&other == &p) continue;
      // Any other field must still look as Init left it, either unset or empty depending on its
      // kind.
      EXPECT_EQ(other.field(M()), other.starts_unset ? Text() : Text("")) << other.key;
    }
    EXPECT_EQ(M().baseUrl, std::nullopt);
    EXPECT_EQ(M().fortuneData, std::nullopt);
    EXPECT_EQ(M().appSecret, std::nullopt);
  }
}

// Gives fields of both kinds a value first, so that the reset is visible, and then reads with keys
// missing to see what the getters return from a fresh state.
TEST_F(HttpRequestManagerTest, InitResetsTheFieldsToUnsetOrEmptyAndKeepsTheMap) {
  Store(R"({"route": "Tavimor", "userId": "u1", "baseUrl": "https://a/", "rilandate": "d"})");
  M().GetRoute();
  M().GetUserId();
  M().GetRilanDate();
  M().PostTransfer("{}");
  M().map["appId"] = "demo";
  M().nonce = "123456789";

  M().Init();
  EXPECT_FALSE(M().isPost);
  EXPECT_EQ(M().body, std::nullopt);
  EXPECT_EQ(M().nonce, std::nullopt);
  EXPECT_EQ(M().route, std::nullopt);
  EXPECT_EQ(M().rilandate, std::nullopt);
  EXPECT_EQ(M().userId, "");
  // The map is the exception: an entry added before Init is still there afterwards.
  EXPECT_EQ(M().map.at("appId"), "demo");

  // Stores a text without the optional keys, so these getters have nothing to refresh and return
  // what Init left behind.
  Store(R"({"userId": "u2"})");
  EXPECT_EQ(M().GetRoute(), std::nullopt) << "unset, not empty text";
  EXPECT_EQ(M().GetRilanDate(), std::nullopt);
  EXPECT_EQ(M().GetRole(), std::nullopt);
  EXPECT_EQ(M().GetBaseUrl(), std::nullopt);
  EXPECT_EQ(M().GetFortuneData(), std::nullopt);
  EXPECT_EQ(M().GetAppFrom(), "");
}

// PostTransfer switches POST mode on and keeps the body; GetBaseUrl switches it off as a side
// effect, so the order of these calls matters to a caller.
TEST_F(HttpRequestManagerTest, GetBaseUrlLeavesPostModeEvenWithoutABaseUrl) {
  Store(R"({"baseUrl": "https://api.example.invalid/"})");
  EXPECT_EQ(M().GetBaseUrl(), "https://api.example.invalid/");

  M().PostTransfer(R"({"id": 7})");
  EXPECT_TRUE(M().isPost);
  EXPECT_EQ(M().body, R"({"id": 7})");
  M().GetRoute();
  EXPECT_TRUE(M().isPost) << "only GetBaseUrl and Init leave POST mode";

  // Without a baseUrl in the text the earlier address is returned, yet POST mode is still left.
  // The switch does not depend on finding the key.
  Store(R"({"route": "Sablo"})");
  EXPECT_EQ(M().GetBaseUrl(), "https://api.example.invalid/");
  EXPECT_FALSE(M().isPost);
}

TEST_F(HttpRequestManagerTest, GetFortuneDataKeepsTheLastValueSeen) {
  Store(R"({"fortuneData": "f/80/70/60/50"})");
  EXPECT_EQ(M().GetFortuneData(), "f/80/70/60/50");
  // Null counts as absent here too, so the earlier value stays.
  Store(R"({"fortuneData": null})");
  EXPECT_EQ(M().GetFortuneData(), "f/80/70/60/50");
}

// Nothing is cached between calls: a getter follows each change of the stored text.
TEST_F(HttpRequestManagerTest, TheStoredTextIsReadAgainOnEveryCall) {
  // Nothing is stored yet, so the result is empty: SetData returns the stored text and does not
  // take over its argument.
  EXPECT_EQ(M().SetData(R"({"route": "ignored"})"), "");
  Store(R"({"route": "Tavimor"})");
  EXPECT_EQ(M().SetData(""), R"({"route": "Tavimor"})");
  EXPECT_EQ(M().GetRoute(), "Tavimor");
  Store(R"({"route": "SabloLive"})");
  EXPECT_EQ(M().GetRoute(), "SabloLive");
}

// A missing entry, an empty stored text and an empty given text all behave like {}: no error, and
// the fields keep their values.
TEST_F(HttpRequestManagerTest, NothingStoredReadsAsAnObjectWithoutMembers) {
  // The Parser operations fill the fields without writing to PlayerPrefs, which the check for the
  // absent key below confirms.
  M().ParserUserId(R"({"userId": "before"})");
  M().ParserRoute(R"({"route": "Sablo"})");
  ASSERT_FALSE(PlayerPrefs::HasKey("parametersMap"));
  EXPECT_EQ(M().GetUserId(), "before");
  EXPECT_EQ(M().GetRoute(), "Sablo");
  Store("");
  EXPECT_EQ(M().GetUserId(), "before");
  M().ParserUserId("");
  EXPECT_EQ(M().userId, "before");
}

struct TextForm {
  const char* json_value;
  const char* text;
};

TEST_F(HttpRequestManagerTest, ValuesThatAreNotStringsAreTakenAsTheirText) {
  const TextForm cases[] = {
      {"12345678901234567890123", "12345678901234567890123"},
      {"-1.50e+3", "-1.50e+3"},
      {"0", "0"},
      {"true", "true"},
      {"false", "false"},
      {R"({"a": [1, 2.0], "b": null})", R"({"a": [1, 2.0], "b": null})"},
      {"[ ]", "[ ]"},
      {R"("\u6c99\/box\n")", "\xE6\xB2\x99/box\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_value);
    // The blanks and the line break around the value must not end up in the result, and userId
    // must still be found after a nested value.
    Store(std::string("{\"extraData\" :\n ") + c.json_value + " , \"userId\": 5}");
    EXPECT_EQ(M().GetExtraData(), c.text);
    EXPECT_EQ(M().GetUserId(), "5");
  }
}

// A key inside a nested object or an array element does not count, nor does a text whose top level
// is a string, a number or null. These are valid JSON, so they raise no error.
TEST_F(HttpRequestManagerTest, OnlyMembersOfATopLevelObjectCount) {
  M().ParserUserId(R"({"userId": "kept"})");
  for (const char* text : {R"({"outer": {"userId": "inner"}})", R"([{"userId": "inner"}])", R"("userId")", "42",
                           "null"}) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_EQ(M().GetUserId(), "kept");
  }
  // With a repeated key the first one wins.
  Store(R"({"userId": "first", "userId": "second"})");
  EXPECT_EQ(M().GetUserId(), "first");
}

// The whole text is checked before anything is assigned, so an error cannot leave the manager half
// updated.
TEST_F(HttpRequestManagerTest, TextThatIsNotJsonThrowsBeforeAnyFieldChanges) {
  Store(R"({"baseUrl": "https://kept/", "userId": "kept"})");
  M().GetBaseUrl();
  M().GetUserId();
  M().PostTransfer("{}");

  // Some of these hold a complete userId or baseUrl before the broken part. A reader that stopped
  // at the key it wanted would accept them.
  for (const char* text : {"{", R"({"userId":})", "not json", "{} {}", R"({"userId": "a",})", R"({"baseUrl": "x")",
                           R"({"userId": "a"} trailing)"}) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_THROW(M().GetBaseUrl(), ParameterParseError);
    EXPECT_THROW(M().GetUserId(), ParameterParseError);
    EXPECT_THROW(M().ParserRoute(text), ParameterParseError);
    // GetBaseUrl normally leaves POST mode, so this proves that the error comes before that step.
    EXPECT_TRUE(M().isPost);
    EXPECT_EQ(M().baseUrl, "https://kept/");
    EXPECT_EQ(M().userId, "kept");
    EXPECT_EQ(M().route, std::nullopt);
  }
}

TEST_F(HttpRequestManagerTest, ParseErrorNamesTheReaderMessageAndOffsetButNotTheText) {
  const std::string text = R"({"appSecret": "s3cr3t-value", "userId":})";
  // Finds the colon at offset 38 and adds 1, giving 39, the closing brace that stands where a
  // value should begin.
  const std::size_t missing_value = text.find(":}") + 1;
  Store(text);
  try {
    M().GetUserId();
    FAIL() << "no error";
  } catch (const ParameterParseError& e) {
    EXPECT_EQ(e.offset(), missing_value);
    EXPECT_EQ(e.reason(), "Invalid value.");
    const std::string what = e.what();
    EXPECT_NE(what.find(e.reason()), std::string::npos) << what;
    EXPECT_NE(what.find("offset " + std::to_string(missing_value)), std::string::npos) << what;
    // The message may give the position and the reason but must not quote the text, which can
    // carry a secret.
    EXPECT_EQ(what.find("s3cr3t"), std::string::npos) << what;
  }
  // The explicit length of 17 keeps the zero byte and the brace after it. Without it the string
  // would end at the zero byte and be valid JSON.
  const std::string with_nul("{\"userId\": \"a\"}\0{", 17);
  Store(with_nul);
  EXPECT_THROW(M().GetUserId(), ParameterParseError);

  Store(R"({"appSecret": "s3cr3t-value", "fortuneData": "f/1/2/3/4"})");
  M().GetFortuneData();
  M().GetBaseUrl();
  // Successful reads must not write the secret to the log either.
  for (const auto& line : logs) EXPECT_EQ(line.message.find("s3cr3t"), std::string::npos) << line.message;
}

TEST_F(HttpRequestManagerTest, DeepNestingIsAParseErrorNotACrash) {
  // Far beyond the limit, so a reader that recursed once per level without a bound could exhaust
  // the stack.
  const std::size_t levels = 100000;
  const std::string deep = R"({"route":"Sablo","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  Store(deep);
  try {
    M().GetRoute();
    FAIL() << "no error";
  } catch (const ParameterParseError& e) {
    EXPECT_EQ(e.reason(), "arrays and objects nested deeper than 512 levels");
  }
  EXPECT_EQ(M().route, std::nullopt);
  EXPECT_THROW(M().TakeParameterText(deep), ParameterParseError);
  EXPECT_EQ(PlayerPrefs::GetString("parametersMap"), deep) << "a refused text is not stored";
  // As deep as allowed is read, values as written.
  const std::string fits = R"({"route":"Sablo","x":)" + std::string(511, '[') + std::string(511, ']') + "}";
  Store(fits);
  EXPECT_EQ(M().GetRoute(), "Sablo");
  EXPECT_EQ(HttpRequestManager::FindParameter(fits, "x"), std::string(511, '[') + std::string(511, ']'));
}

// SendMessage finds the operation by its name and gives no result back, so the getters are judged
// by the fields they refresh.
TEST_F(HttpRequestManagerTest, OperationsAreReachableAsMessages) {
  GameObject* object = M().gameObject();
  object->SendMessage("PostTransfer", std::string(R"({"id": 1})"));
  EXPECT_TRUE(M().isPost);
  EXPECT_EQ(M().body, R"({"id": 1})");

  Store(R"({"baseUrl": "https://b/", "role": "teacher"})");
  object->SendMessage("GetBaseUrl");
  EXPECT_FALSE(M().isPost);
  EXPECT_EQ(M().baseUrl, "https://b/");
  object->SendMessage("GetRole");
  EXPECT_EQ(M().role, "teacher");
  object->SendMessage("ParserRoute", std::string(R"({"route": "Tavimor"})"));
  EXPECT_EQ(M().route, "Tavimor");
  object->SendMessage("Init");
  EXPECT_EQ(M().route, std::nullopt);
}

// Compares the built-in texts with the package files, then checks that they hold the keys and
// forms the program reads.
TEST_F(HttpRequestManagerTest, BuiltInTextsAreTheShippedDemoParameters) {
  const std::filesystem::path resources = std::filesystem::path(SANDTRAY_TEST_PACKAGE) / "Resources";
  // The argument false selects the "lumo" text; GetSabloCeshi gives "lumo_1".
  const std::string lumo = HttpRequestManager::ReadParameterText(false);
  const std::string lumo_1 = M().GetSabloCeshi();
  EXPECT_EQ(lumo, testing::ReadFile(resources / "lumo.txt"));
  EXPECT_EQ(lumo_1, testing::ReadFile(resources / "lumo_1.txt"));

  for (const std::string* text : {&lumo, &lumo_1}) {
    EXPECT_EQ(HttpRequestManager::FindParameter(*text, "route"), "Sablo");
    const Text fortune = HttpRequestManager::FindParameter(*text, "fortuneData");
    ASSERT_TRUE(fortune.has_value());
    // The fortune text has a format of its own, so being present is not enough; it must also get
    // through its parser.
    EXPECT_NO_THROW(FWDataModel::Parse(*fortune));
    const Text common = HttpRequestManager::FindParameter(*text, "commonParams");
    ASSERT_TRUE(common.has_value());
    // A nested object is returned as its JSON text, hence the opening brace.
    EXPECT_EQ(common->front(), '{');
    for (const char* key : {"baseUrl", "appSecret", "role", "from", "path", "userId", "roomId"})
      EXPECT_TRUE(HttpRequestManager::FindParameter(*text, key).has_value()) << key;
  }
}

// Runs the manager with a package path that the fixture does not fill, so the built-in texts
// cannot be found.
class HttpRequestManagerWithoutPackageTest : public HttpRequestManagerTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.package_path = (m_root / "empty-package").string(); }
};

// A missing text is not fatal: the caller gets empty text, and the error line names the resource
// it looked for.
TEST_F(HttpRequestManagerWithoutPackageTest, MissingBuiltInTextsGiveEmptyTextAndAnError) {
  EXPECT_EQ(M().GetSabloCeshi(), "");
  EXPECT_TRUE(Logged(LogType::Error, "\"lumo_1\" is missing"));
  EXPECT_EQ(HttpRequestManager::ReadParameterText(false), "");
  EXPECT_TRUE(Logged(LogType::Error, "\"lumo\" is missing"));
}

}  // namespace
}  // namespace sandtray
