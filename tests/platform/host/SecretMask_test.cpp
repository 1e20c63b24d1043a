#include "platform/host/SecretMask.h"

#include <string>

#include <gtest/gtest.h>

namespace sandtray {
namespace {

struct MaskCase {
  const char* name;
  const char* text;
  const char* expected;
};

class SecretMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SecretMaskTest, MasksSecretMembersOfJsonAndLeavesEverythingElseAlone) {
  EXPECT_EQ(SecretMask::Apply(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretMaskTest,
    ::testing::Values(
        MaskCase{"PlainText", "demo:ready token=abc", "demo:ready token=abc"},
        MaskCase{"BrokenJson", "{\"token\": \"abc\"", "{\"token\": \"abc\""},
        MaskCase{"JsonScalar", "\"password\"", "\"password\""},
        MaskCase{"NoSecretsKeepsTheTextAsWritten", "{ \"user\" : \"ann\",\n \"n\": 1.50 }",
                 "{ \"user\" : \"ann\",\n \"n\": 1.50 }"},
        MaskCase{"SecretNameAsAValueIsNotASecret", "{\"field\":\"password\"}", "{\"field\":\"password\"}"},
        MaskCase{"NamesAreExact", "{\"Token\":\"a\",\"tokens\":\"b\",\"app_secret\":\"c\"}",
                 "{\"Token\":\"a\",\"tokens\":\"b\",\"app_secret\":\"c\"}"},
        MaskCase{"EveryNameAtTheTop", "{\"appSecret\":\"a\",\"token\":\"b\",\"secret\":\"c\",\"password\":\"d\",\"user\":\"u\"}",
                 "{\"appSecret\":\"***\",\"token\":\"***\",\"secret\":\"***\",\"password\":\"***\",\"user\":\"u\"}"},
        MaskCase{"DeepInsideObjectsAndArrays", "[1,{\"auth\":{\"list\":[{\"token\":\"t\"}],\"password\":\"p\"}}]",
                 "[1,{\"auth\":{\"list\":[{\"token\":\"***\"}],\"password\":\"***\"}}]"},
        MaskCase{"ValuesOfAnyKind", "{\"secret\":{\"inner\":\"x\"},\"token\":42,\"password\":null}",
                 "{\"secret\":\"***\",\"token\":\"***\",\"password\":\"***\"}"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sandtray
