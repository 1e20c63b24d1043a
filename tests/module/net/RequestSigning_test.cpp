#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "module/net/HttpRequestManager.h"
#include "module/net/SigningSettings.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// 64 printable ASCII characters, used only by these tests.
constexpr const char* kTestSecret = "test-signing-secret:0123456789abcdefghijklmnopqrstuvwxyz+ABCDEFG";
static_assert(std::char_traits<char>::length(kTestSecret) == 64);

// MD5 as lower-case hex through OpenSSL directly, independent of the module's digest classes.
std::string ReferenceMd5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) ADD_FAILURE() << "EVP_Digest";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The signature of a signing input written out by hand, computed as the server checks it.
std::string ReferenceSign(const std::string& input, const std::string& app_secret) {
  return Upper(ReferenceMd5(ReferenceMd5(input + kTestSecret) + app_secret));
}

bool IsSignatureForm(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::vector<std::string> KeysOf(const std::map<std::string, std::string>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Parameter text with every "commonParams" member, a "network" of the host's own, a value with
// "&" and "=" and one that is not a string.
constexpr const char* kFullParameters = R"({
  "baseUrl": "https://api.example.invalid/",
  "appSecret": "app-secret-7",
  "fortuneData": "f/80/70/60/50",
  "commonParams": {
    "appid": "A1", "vs": "2.3.0", "apikey": "K&k=1", "client": "ios", "agent": "Agent/1.0",
    "appType": 2, "channel": "store", "deviceId": "D-9", "iosidfa": "IDFA", "brand": "Brand",
    "model": "M 7", "carrier": "Carrier", "lang": "zh-CN", "uuid": "U-1", "network": "WIFI-from-host",
    "unlisted": "not copied"
  }
})";

class RequestSigningTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.settings_json = std::string(R"({"signing": {"secret": ")") + kTestSecret + "\"}}";
  }
  static void Store(const std::string& text) { PlayerPrefs::SetString("parametersMap", text); }
  static HttpRequestManager& M() { return *HttpRequestManager::Instance(); }

  void ExpectNoLogHolds(const std::string& fragment) const {
    for (const auto& line : logs) {
      EXPECT_EQ(line.message.find(fragment), std::string::npos) << line.message;
      EXPECT_EQ(line.stack.find(fragment), std::string::npos) << line.stack;
    }
  }
};

struct SignCase {
  const char* name;
  std::map<std::string, std::string> map;
  std::optional<std::string> app_secret;
  const char* input;  // the signing input without the secret, written out by hand
};

TEST_F(RequestSigningTest, SignatureOfAFixedMapMatchesAnIndependentDigest) {
  const SignCase cases[] = {
      {"capitals sort first",
       {{"iosidfa", "I"}, {"appid", "a1"}, {"deviceId", "d"}, {"appType", "2"}, {"nonce", "abc123XYZ"}},
       "s1",
       "appType=2&appid=a1&deviceId=d&iosidfa=I&nonce=abc123XYZ"},
      {"values are not escaped", {{"body", R"({"a":"x&y=z"})"}, {"agent", "a b/c?d"}}, "s2",
       R"(agent=a b/c?d&body={"a":"x&y=z"})"},
      {"empty values and an unset nonce", {{"nonce", ""}, {"seed", "17"}, {"lang", ""}}, "s3",
       "lang=&nonce=&seed=17"},
      {"unset app secret adds nothing", {{"appid", "a"}}, std::nullopt, "appid=a"},
      {"UTF-8 bytes", {{"model", "\xE6\xB2\x99\xE7\x9B\x98"}}, "\xE5\xAF\x86", "model=\xE6\xB2\x99\xE7\x9B\x98"},
      {"empty map", {}, "s4", ""},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.name);
    M().map = c.map;
    M().appSecret = c.app_secret;
    const std::string sign = M().GetSign();
    EXPECT_EQ(sign, ReferenceSign(c.input, c.app_secret.value_or("")));
    EXPECT_TRUE(IsSignatureForm(sign)) << sign;
    EXPECT_EQ(M().map, c.map) << "GetSign changes nothing";
  }
}

TEST_F(RequestSigningTest, GetQueryCarriesTheKeysInByteOrderAndIsSignedWithTheNonce) {
  Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  Store(kFullParameters);
  const std::string nonce = M().GetNonce();
  const std::string query = M().GetParameters();

  EXPECT_EQ(M().baseUrl, "https://api.example.invalid/");
  EXPECT_EQ(M().appSecret, "app-secret-7");
  EXPECT_EQ(M().fortuneData, "f/80/70/60/50");
  EXPECT_EQ(M().nonce, nonce);
  EXPECT_EQ(M().parameters, query);
  ASSERT_TRUE(M().sign.has_value());
  EXPECT_TRUE(IsSignatureForm(*M().sign)) << *M().sign;
  EXPECT_EQ(KeysOf(M().map),
            (std::vector<std::string>{"agent", "apikey", "appType", "appid", "brand", "carrier", "channel", "client",
                                      "deviceId", "iosidfa", "lang", "model", "network", "seed", "sign", "uuid",
                                      "vs"}));

  const std::string seed = M().map.at("seed");
  const std::string common = "agent=Agent/1.0&apikey=K&k=1&appType=2&appid=A1&brand=Brand&carrier=Carrier&"
                             "channel=store&client=ios&deviceId=D-9&iosidfa=IDFA&lang=zh-CN&model=M 7&"
                             "network=ReachableViaCarrierDataNetwork&";
  EXPECT_EQ(query, common + "seed=" + seed + "&sign=" + *M().sign + "&uuid=U-1&vs=2.3.0");
  EXPECT_EQ(*M().sign, ReferenceSign(common + "nonce=" + nonce + "&seed=" + seed + "&uuid=U-1&vs=2.3.0",
                                     "app-secret-7"));
}

TEST_F(RequestSigningTest, PostBodyIsSignedButNotSent) {
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  Store(kFullParameters);
  const std::string body = R"({"id":7,"q":"a=b&c"})";
  M().PostTransfer(body);
  const std::string nonce = M().GetNonce();
  const std::string query = M().GetParameters();

  EXPECT_EQ(M().body, body);
  EXPECT_TRUE(M().isPost);
  EXPECT_EQ(M().map.count("body"), 0u);
  EXPECT_EQ(M().map.count("nonce"), 0u);
  const std::string seed = M().map.at("seed");
  const std::string head = "agent=Agent/1.0&apikey=K&k=1&appType=2&appid=A1&";
  const std::string middle = "brand=Brand&carrier=Carrier&channel=store&client=ios&deviceId=D-9&iosidfa=IDFA&"
                             "lang=zh-CN&model=M 7&network=ReachableViaLocalAreaNetwork&";
  EXPECT_EQ(query, head + middle + "seed=" + seed + "&sign=" + *M().sign + "&uuid=U-1&vs=2.3.0");
  EXPECT_EQ(*M().sign, ReferenceSign(head + "body=" + body + "&" + middle + "nonce=" + nonce + "&seed=" + seed +
                                         "&uuid=U-1&vs=2.3.0",
                                     "app-secret-7"));
}

TEST_F(RequestSigningTest, AnUnsetNonceSignsAsAnEmptyValueAndANonceIsReusedUntilRenewed) {
  Store(R"({"appSecret": "s", "commonParams": {"appid": "a"}})");
  M().Init();
  M().GetParameters();
  const std::string seed = M().map.at("seed");
  const std::string network = M().map.at("network");
  EXPECT_EQ(*M().sign, ReferenceSign("appid=a&network=" + network + "&nonce=&seed=" + seed, "s"));
  EXPECT_EQ(M().nonce, std::nullopt);

  M().nonce = "fixed0042";
  M().GetParameters();
  M().GetParameters();
  EXPECT_EQ(*M().sign,
            ReferenceSign("appid=a&network=" + network + "&nonce=fixed0042&seed=" + M().map.at("seed"), "s"));
  EXPECT_EQ(M().nonce, "fixed0042");
}

struct ShortTextCase {
  const char* text;
  bool post;
  std::vector<std::string> keys;  // of the map after GetParameters
};

TEST_F(RequestSigningTest, TextsWithoutDeviceParametersGiveTheModulesOwnEntriesOrNone) {
  const ShortTextCase cases[] = {
      {"", false, {"network", "seed", "sign"}},
      {"", true, {"network", "seed", "sign"}},
      {R"({"baseUrl": "https://b/"})", false, {"sign"}},
      {R"({"commonParams": null})", false, {"sign"}},
      {R"(["commonParams"])", false, {"sign"}},
      {R"({"commonParams": "appid"})", false, {"network", "seed", "sign"}},
      {R"({"commonParams": {}})", true, {"network", "seed", "sign"}},
  };
  for (const ShortTextCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.post ? " (POST)" : ""));
    M().Init();
    if (c.post) M().PostTransfer("{}");
    M().nonce = "n";
    Store(c.text);
    const std::string query = M().GetParameters();
    EXPECT_EQ(KeysOf(M().map), c.keys);

    std::string input;
    if (c.post) input += "body={}&";
    if (M().map.count("network")) input += "network=" + M().map.at("network") + "&";
    input += "nonce=n";
    if (M().map.count("seed")) input += "&seed=" + M().map.at("seed");
    EXPECT_EQ(*M().sign, ReferenceSign(input, ""));
    const std::string expected_query =
        M().map.count("network") ? "network=" + M().map.at("network") + "&seed=" + M().map.at("seed") + "&sign=" +
                                       *M().sign
                                 : "sign=" + *M().sign;
    EXPECT_EQ(query, expected_query);
  }
}

TEST_F(RequestSigningTest, InvalidTextFailsWithTheReadersErrorAfterEmptyingTheMap) {
  Store(kFullParameters);
  M().GetParameters();
  const auto sign = M().sign;
  const auto parameters = M().parameters;

  for (const char* text : {"{", R"({"commonParams": {"appid": }})", "not json", R"({"appSecret": "x"} trailing)"}) {
    SCOPED_TRACE(text);
    Store(text);
    EXPECT_THROW(M().GetParameters(), ParameterParseError);
    EXPECT_TRUE(M().map.empty());
    EXPECT_EQ(M().sign, sign);
    EXPECT_EQ(M().parameters, parameters);
    EXPECT_EQ(M().appSecret, "app-secret-7");
    EXPECT_EQ(M().baseUrl, "https://api.example.invalid/");
  }
}

TEST_F(RequestSigningTest, TheModulesReachabilityNameIsTheOneKept) {
  Store(kFullParameters);  // its "commonParams" carries "network": "WIFI-from-host"
  const std::pair<NetworkReachability, const char*> cases[] = {
      {NetworkReachability::NotReachable, "NotReachable"},
      {NetworkReachability::ReachableViaCarrierDataNetwork, "ReachableViaCarrierDataNetwork"},
      {NetworkReachability::ReachableViaLocalAreaNetwork, "ReachableViaLocalAreaNetwork"},
  };
  for (const auto& [reachability, name] : cases) {
    SCOPED_TRACE(name);
    Application::SetInternetReachability(reachability);
    const std::string query = M().GetParameters();
    EXPECT_EQ(M().map.at("network"), name);
    EXPECT_EQ(query.find("WIFI-from-host"), std::string::npos) << query;
    EXPECT_EQ(M().map.count("unlisted"), 0u);
  }
}

TEST_F(RequestSigningTest, KeysAlreadyInTheMapAreRefusedWithoutAnyChange) {
  Store(kFullParameters);
  M().GetParameters();
  const auto map = M().map;
  try {
    M().GetParams();
    FAIL() << "a second GetParams was accepted";
  } catch (const SigningError& e) {
    EXPECT_NE(std::string(e.what()).find("\"sign\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(M().map, map);

  M().baseUrl.reset();
  try {
    M().Parser(kFullParameters);
    FAIL() << "Parser overwrote the map";
  } catch (const SigningError& e) {
    EXPECT_NE(std::string(e.what()).find("already holds"), std::string::npos) << e.what();
  }
  EXPECT_EQ(M().map, map);
  EXPECT_EQ(M().baseUrl, std::nullopt) << "no field changes either";

  M().map.clear();
  M().Parser(kFullParameters);
  EXPECT_EQ(M().map.at("appid"), "A1");
  EXPECT_EQ(M().baseUrl, "https://api.example.invalid/");
}

TEST_F(RequestSigningTest, NoncesAreNineDigitsOrLettersDrawnEvenly) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::set<std::string> nonces;
  std::map<char, int> counts;
  int digits = 0;
  constexpr int kNonces = 2000;
  for (int i = 0; i < kNonces; ++i) {
    const std::string nonce = M().GetNonce();
    ASSERT_EQ(nonce.size(), 9u) << nonce;
    ASSERT_EQ(M().nonce, nonce);
    for (char c : nonce) {
      const bool digit = c >= '0' && c <= '9';
      ASSERT_TRUE(digit || letters.find(c) != std::string::npos) << nonce;
      digits += digit;
      ++counts[c];
    }
    nonces.insert(nonce);
  }
  EXPECT_EQ(nonces.size(), static_cast<std::size_t>(kNonces)) << "nonces repeat";
  // Half the characters are digits; each of the 62 characters turns up (about 170 times per
  // letter), so a short letter table or a skewed first draw shows.
  const double digit_share = static_cast<double>(digits) / (kNonces * 9);
  EXPECT_GT(digit_share, 0.45);
  EXPECT_LT(digit_share, 0.55);
  EXPECT_EQ(counts.size(), 62u);
}

struct ZoneCase {
  const char* tz;
  std::int64_t offset_millis;  // local time minus UTC
};

TEST_F(RequestSigningTest, SeedTimeIsTheLocalClockReadAsUtcPlusEight) {
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> saved_tz = saved ? std::optional<std::string>(saved) : std::nullopt;
  const ZoneCase cases[] = {{"CST-8", 8 * 3600000LL}, {"UTC0", 0}, {"EST+5", -5 * 3600000LL}, {"IST-5:30", 19800000LL}};
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    tzset();
    const auto unix_millis = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
    const std::int64_t before = unix_millis();
    const std::int64_t seed = HttpRequestManager::currentTimeMillis();
    const std::int64_t after = unix_millis();
    EXPECT_GE(seed, before + c.offset_millis - 28800000);
    EXPECT_LE(seed, after + c.offset_millis - 28800000);
  }
  if (saved_tz)
    setenv("TZ", saved_tz->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(RequestSigningTest, Md5TextIsLowerCaseHexOfTheUtf8Bytes) {
  // RFC 1321 test suite, and text beyond ASCII against OpenSSL directly.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"\xE6\xB2\x99\xE7\x9B\x98", ReferenceMd5("\xE6\xB2\x99\xE7\x9B\x98")},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(HttpRequestManager::GetMD5String(text), digest) << text;
}

TEST_F(RequestSigningTest, NeitherSecretNorSigningInputReachesTheLog) {
  Store(kFullParameters);
  M().GetNonce();
  M().GetParameters();
  M().PostTransfer("{}");
  M().GetParameters();
  GameObject* object = M().gameObject();
  object->SendMessage("GetParameters");
  object->SendMessage("GetSign");
  const std::string input_fragment = "nonce=" + *M().nonce;  // only the signing input holds it
  EXPECT_THROW(M().GetParams(), SigningError);
  Store("{");
  EXPECT_THROW(M().GetParameters(), ParameterParseError);

  ExpectNoLogHolds(kTestSecret);
  ExpectNoLogHolds(std::string(kTestSecret).substr(0, 16));
  ExpectNoLogHolds(input_fragment);
}

TEST_F(RequestSigningTest, OperationsAreReachableAsMessages) {
  Store(kFullParameters);
  GameObject* object = M().gameObject();
  object->SendMessage("GetNonce");
  ASSERT_TRUE(M().nonce.has_value());
  EXPECT_EQ(M().nonce->size(), 9u);
  object->SendMessage("GetParameters");
  ASSERT_TRUE(M().parameters.has_value());
  EXPECT_NE(M().parameters->find("&sign=" + *M().sign), std::string::npos);

  M().map.clear();
  object->SendMessage("Parser", std::string(R"({"commonParams": {"vs": "9"}})"));
  EXPECT_EQ(M().map.at("vs"), "9");
  object->SendMessage("GetParams");
  EXPECT_EQ(M().map.count("sign"), 1u);
  const auto map = M().map;
  for (const char* name : {"GetSign", "IsNetWorkReachability", "currentTimeMillis", "GetMD5String"})
    EXPECT_EQ(object->SendMessage(name, std::string("x")), 1) << name;
  EXPECT_EQ(M().map, map);
}

class SigningSecretMissingTest : public RequestSigningTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.settings_json = R"({"ciphers": {}})"; }
};

TEST_F(SigningSecretMissingTest, NoRequestIsSignedWithoutASecret) {
  Store(kFullParameters);
  EXPECT_THROW(M().GetSign(), SigningSecretError);
  EXPECT_THROW(M().GetParameters(), SigningSecretError);
  EXPECT_EQ(M().sign, std::nullopt);
  EXPECT_EQ(M().parameters, std::nullopt);
}

struct SettingsCase {
  const char* name;
  std::string settings_json;
  const char* message;  // fragment of the error
};

TEST(SigningSettingsTest, AMissingOrMalformedSecretIsANamedErrorWithoutTheValue) {
  const std::string near_miss = std::string(kTestSecret).substr(0, 63);
  const SettingsCase cases[] = {
      {"no signing object", R"({"ciphers": {}})", "'signing.secret' is not set"},
      {"no secret", R"({"signing": {}})", "'signing.secret' is not set"},
      // A value of the wrong JSON type counts as not set (the settings reader logs its type).
      {"signing not an object", R"({"signing": "x"})", "'signing.secret' is not set"},
      {"not a string", R"({"signing": {"secret": 12}})", "'signing.secret' is not set"},
      {"63 characters", R"({"signing": {"secret": ")" + near_miss + "\"}}", "must be 64 printable ASCII"},
      {"65 characters", R"({"signing": {"secret": ")" + near_miss + "xy\"}}", "must be 64 printable ASCII"},
      {"a control character", R"({"signing": {"secret": ")" + near_miss + "\\u0001\"}}", "must be 64 printable"},
      {"beyond ASCII", R"({"signing": {"secret": ")" + near_miss.substr(0, 62) + "\xC3\xA9\"}}", "must be 64"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SigningSettings::From(testing::ParseSettings(c.settings_json)).Secret();
      FAIL() << "accepted";
    } catch (const SigningSecretError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.find(near_miss.substr(0, 12)), std::string::npos) << what;
    }
  }
  EXPECT_EQ(
      SigningSettings::From(testing::ParseSettings(std::string(R"({"signing": {"secret": ")") + kTestSecret + "\"}}"))
          .Secret(),
      kTestSecret);
}

TEST(SigningSettingsTest, TheDemoSettingsHoldAUsableSecret) {
  const std::string demo = testing::ReadFile(std::string(SANDTRAY_SOURCE_DIR) + "/content/settings/demo.json");
  ASSERT_FALSE(demo.empty());
  EXPECT_EQ(SigningSettings::From(testing::ParseSettings(demo)).Secret().size(), SigningSettings::kSecretLength);
}

}  // namespace
}  // namespace sandtray
