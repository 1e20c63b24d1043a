#include "platform/host/SecretMask.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sandtray {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The parts a module installs; the engine itself knows none.
const std::vector<std::string> kParts = {"secret", "token", "password", "key", "sign"};

class SecretMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_before = SecretMask::NameParts();
    SecretMask::SetNameParts(kParts);
  }
  void TearDown() override { SecretMask::SetNameParts(m_before); }

 private:
  std::vector<std::string> m_before;
};

struct MaskCase {
  const char* name;
  const char* text;
  const char* expected;
};

class SecretMaskApplyTest : public SecretMaskTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SecretMaskApplyTest, MasksSecretMembersOfJsonAndLeavesEverythingElseAlone) {
  EXPECT_EQ(SecretMask::Apply(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretMaskApplyTest,
    ::testing::Values(
        MaskCase{"PlainText", "demo:ready", "demo:ready"},
        MaskCase{"JsonScalar", "\"password\"", "\"password\""},
        MaskCase{"NoSecretsKeepsTheTextAsWritten", "{ \"user\" : \"ann\",\n \"n\": 1.50 }",
                 "{ \"user\" : \"ann\",\n \"n\": 1.50 }"},
        MaskCase{"SecretNameAsAValueIsNotASecret", "{\"field\":\"password\"}", "{\"field\":\"password\"}"},
        MaskCase{"PartsAnywhereInAnyCase",
                 "{\"AppSecret\":\"a\",\"accessToken\":\"b\",\"app_secret\":\"c\",\"APIKEY\":\"d\",\"Signature\":\"e\","
                 "\"userPassword\":\"f\",\"user\":\"u\"}",
                 "{\"AppSecret\":\"***\",\"accessToken\":\"***\",\"app_secret\":\"***\",\"APIKEY\":\"***\","
                 "\"Signature\":\"***\",\"userPassword\":\"***\",\"user\":\"u\"}"},
        MaskCase{"DeepInsideObjectsAndArrays", "[1,{\"auth\":{\"list\":[{\"token\":\"t\"}],\"password\":\"p\"}}]",
                 "[1,{\"auth\":{\"list\":[{\"token\":\"***\"}],\"password\":\"***\"}}]"},
        MaskCase{"ValuesOfAnyKindNumbersAsWritten",
                 "{\"secret\":{\"inner\":[\"x\",{}]},\"token\":42,\"password\":null,\"n\":1.50,\"after\":[true]}",
                 "{\"secret\":\"***\",\"token\":\"***\",\"password\":\"***\",\"n\":1.50,\"after\":[true]}"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST_F(SecretMaskTest, TextMeantAsJsonIsNeverShownWhenItCannotBeRead) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"cut short", R"({"appSecret": "s3cr3t-1", "route": "Sablo")", "at offset"},
      {"not JSON at all", "appSecret=s3cr3t-1&token=abc", "Invalid value"},
      {"a NUL hides the rest", std::string("{}\0{\"appSecret\":\"s3cr3t-1\"}", 27), "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = SecretMask::ApplyToJson(c.text);
    EXPECT_THAT(shown, Not(HasSubstr("s3cr3t-1")));
    EXPECT_THAT(shown, HasSubstr(std::to_string(c.text.size()) + " bytes, not readable JSON"));
    EXPECT_THAT(shown, HasSubstr(c.reason));
  }
  EXPECT_EQ(SecretMask::ApplyToJson(""), "");
  EXPECT_EQ(SecretMask::ApplyToJson(R"({"appSecret":"x","route":"Sablo"})"), R"({"appSecret":"***","route":"Sablo"})");
}

TEST_F(SecretMaskTest, DeepNestingIsRefusedWithoutRunningOutOfStack) {
  const std::size_t levels = 100000;
  const std::string deep = "{\"secret\":\"s3cr3t-1\",\"x\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
  const std::string shown = SecretMask::ApplyToJson(deep);
  EXPECT_THAT(shown, HasSubstr("nested deeper than 512 levels"));
  EXPECT_THAT(shown, Not(HasSubstr("s3cr3t-1")));
  // Texts that need not be JSON are left as they are, deep or not, but never read recursively.
  EXPECT_EQ(SecretMask::Apply(deep), deep);

  const std::string fits = "{\"x\":" + std::string(510, '[') + "{\"token\":1}" + std::string(510, ']') + "}";
  EXPECT_THAT(SecretMask::ApplyToJson(fits), HasSubstr("{\"token\":\"***\"}"));
}

TEST_F(SecretMaskTest, TheNamesComeFromWhoeverInstallsThem) {
  SecretMask::SetNameParts({});
  EXPECT_FALSE(SecretMask::IsSecretName("appSecret")) << "the engine has no names of its own";
  EXPECT_EQ(SecretMask::Apply(R"({"appSecret":"a"})"), R"({"appSecret":"a"})");

  SecretMask::SetNameParts({"PIN", ""});
  EXPECT_EQ(SecretMask::NameParts(), std::vector<std::string>{"pin"});
  EXPECT_TRUE(SecretMask::IsSecretName("cardPin"));
  EXPECT_FALSE(SecretMask::IsSecretName("token"));
}

}  // namespace
}  // namespace sandtray
