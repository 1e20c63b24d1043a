/*
 * Turns slash-separated fortune text into a gender and four scores, and checks both the accepted
 * forms and the error raised for each malformed one. `Parse` is tested on plain text without the
 * engine. The default constructor is tested with the module fixture, since it takes its text from
 * the host parameters and falls back on the last fortune seen.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "module/core/FWDataModel.h"
#include "module/net/HttpRequestManager.h"
#include "platform/runtime/JsonUtility.h"
#include "platform/runtime/PlayerPrefs.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct GoodFortune {
  const char* text;
  FWDataModel expected;
};

TEST(FWDataModelParse, ReadsGenderAndFourScores) {
  // Accepted besides the plain form are a leading sign, whitespace around a number, an empty
  // gender, both int32 limits and extra fields, which are ignored.
  const GoodFortune cases[] = {
      {"f/80/70/60/50", {"f", 80, 70, 60, 50}},
      {"m/-5/+7/0/2147483647", {"m", -5, 7, 0, kMax}},
      {"f/-2147483648/0/0/0", {"f", kMin, 0, 0, 0}},
      {"f/1/2/3/4/extra/5", {"f", 1, 2, 3, 4}},
      {"/1/2/3/4", {"", 1, 2, 3, 4}},
      {"f/ 80 /70\t/60/50", {"f", 80, 70, 60, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FWDataModel::Parse(c.text), c.expected);
  }
}

// `message_part` needs to appear somewhere in the error text; it is not the full message.
struct BadFortune {
  const char* text;
  const char* message_part;
};

TEST(FWDataModelParse, MalformedFortuneThrowsNamingTheFault) {
  // Fields are numbered from 0, the gender. A trailing slash still yields a fifth, empty field, so
  // "f/80/70/60/" fails as a number while "f/80/70/60" fails on the field count. Empty text counts
  // as one field.
  const BadFortune cases[] = {
      {"", "1 \"/\"-separated field"},
      {"f/80/70/60", "4 \"/\"-separated field"},
      {"f/80/x/60/50", "field 2 (love score) \"x\" is not a whole number"},
      {"f/80/70/60/2147483648", "field 4 (career score) \"2147483648\" is out of the int32 range"},
      {"f/-2147483649/70/60/50", "field 1 (total score) \"-2147483649\" is out of the int32 range"},
      {"f/80/70/60/", "field 4 (career score) \"\" is not a whole number"},
      {"f/8.5/70/60/50", "field 1 (total score)"},
      {"f/80/70/+-6/50", "field 3 (wealth score)"},
      {"f/80/0x10/60/50", "field 2 (love score)"},
      {"f/80/70/6 0/50", "field 3 (wealth score)"},
      {"f/80/70/60/-", "field 4 (career score)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      FWDataModel::Parse(c.text);
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const DataModelError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(FWDataModelJson, WritesTheFiveFieldsUnderTheirNames) {
  EXPECT_EQ(JsonUtility::ToJson(FWDataModel("m", 1, -2, 3, 4)),
            R"({"gender":"m","totalScore":1,"loveScore":-2,"wealthScore":3,"careerScore":4})");
}

// The default constructor takes the fortune data from the host parameters.
class FWDataModelFromHostTest : public testing::ModuleTest {};

TEST_F(FWDataModelFromHostTest, DefaultConstructorReadsTheHostFortuneData) {
  PlayerPrefs::SetString("parametersMap", R"({"fortuneData": "f/80/70/60/50"})");
  EXPECT_EQ(FWDataModel(), FWDataModel("f", 80, 70, 60, 50));
}

TEST_F(FWDataModelFromHostTest, DefaultConstructorUsesTheLastFortuneDataSeen) {
  PlayerPrefs::SetString("parametersMap", R"({"fortuneData": "m/1/2/3/4"})");
  FWDataModel first;
  // This map has no fortune, so the second model is built from the "m/1/2/3/4" seen when `first`
  // was made.
  PlayerPrefs::SetString("parametersMap", R"({"userId": "u"})");
  EXPECT_EQ(FWDataModel(), first);
}

TEST_F(FWDataModelFromHostTest, NoFortuneDataThrows) {
  // Empty text, a missing key and a null value all count as no fortune. The test also needs a
  // start with no fortune remembered, or the fallback would supply one.
  for (const char* text : {"", "{}", R"({"fortuneData": null})"}) {
    SCOPED_TRACE(text);
    PlayerPrefs::SetString("parametersMap", text);
    try {
      FWDataModel model;
      ADD_FAILURE() << "made " << model.gender;
    } catch (const DataModelError& e) {
      EXPECT_NE(std::string(e.what()).find("no fortune data"), std::string::npos) << e.what();
    }
  }
}

TEST_F(FWDataModelFromHostTest, ParameterTextThatIsNotJsonReachesTheCaller) {
  // The closing brace is left out, so the map itself cannot be parsed. That error arrives under
  // its own type rather than as a `DataModelError`.
  PlayerPrefs::SetString("parametersMap", R"({"fortuneData": "f/1/2/3/4")");
  EXPECT_THROW(FWDataModel(), ParameterParseError);
}

}  // namespace
}  // namespace sandtray
