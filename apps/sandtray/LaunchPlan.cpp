/*
 * Turns a product name and an optional parameter file into a launch plan, or into an error text
 * that says what was wrong. Make looks the product up with MainScene, then takes its parameters
 * from DemoParameters or from the file. Text from a file is parsed only to check it: it must be a
 * JSON object whose "route" equals the product. The functions are static and keep no state between
 * calls.
 */
#include "platform/runtime/JsonText.h"
#include "apps/sandtray/LaunchPlan.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sandtray {
namespace {

struct ProductScene {
  std::string_view product;
  const char* scene;
};

// The same names are spelled out in kProductList, which is plain message text, so a new product
// has to be added in both places.
constexpr ProductScene kProducts[] = {
    {"Tavimor", "MainScene"},
    {"Sablo", "MainScene_Sablo"},
    {"SabloLive", "MainScene_SabloLive"},
};

}  // namespace

// The match is exact, so "sablo" gives null. The returned pointer refers to a string literal and
// stays valid for the whole run.
const char* LaunchPlan::MainScene(std::string_view product) {
  for (const ProductScene& entry : kProducts)
    if (entry.product == product) return entry.scene;
  return nullptr;
}

bool LaunchPlan::Make(const std::string& product, const std::string& params_path, LaunchPlan& out,
                      std::string& error) {
  const char* scene = MainScene(product);
  if (scene == nullptr) {
    error = "--product '" + product + "' is not a product (" + kProductList + ")";
    return false;
  }
  // The plan is built in a local and moved to `out` on success only, so a failed call leaves the
  // caller's plan as it was.
  LaunchPlan plan;
  plan.product = product;
  plan.main_scene = scene;
  // The demo text skips the checks below, since DemoParameters writes the "route" from this same
  // product.
  if (params_path.empty()) {
    plan.parameters = DemoParameters(product);
    plan.parameters_origin = "the demo parameters";
    out = std::move(plan);
    return true;
  }

  const std::string where = "parameter file '" + params_path + "': ";
  std::ifstream in(params_path, std::ios::binary);
  if (!in) {
    error = where + "cannot be read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = where + "cannot be read";
    return false;
  }
  // The file's text is kept byte for byte, including spacing and member order; the document parsed
  // below is dropped after the checks.
  plan.parameters = buffer.str();

  rapidjson::Document document;
  JsonError json_error;
  if (!ReadJson(plan.parameters, document, json_error)) {
    error = where + "line " + std::to_string(json_error.line) + ", column " + std::to_string(json_error.column) +
            ": not valid JSON: " + json_error.what;
    return false;
  }
  if (!document.IsObject()) {
    error = where + "the parameter text must be a JSON object";
    return false;
  }
  const auto route = document.FindMember("route");
  // A null "route" is treated like an absent one. MemberEnd is tested first because the iterator
  // must not be read when nothing was found.
  if (route == document.MemberEnd() || route->value.IsNull()) {
    error = where + "it has no \"route\"; the launcher would open no product (expected \"route\": \"" + product +
            "\")";
    return false;
  }
  if (!route->value.IsString() || std::string_view(route->value.GetString(), route->value.GetStringLength()) != product) {
    const std::string named = route->value.IsString()
                                  ? "'" + std::string(route->value.GetString(), route->value.GetStringLength()) + "'"
                                  : std::string("not a text");
    error = where + "its \"route\" is " + named + ", not the product '" + product + "'";
    return false;
  }
  plan.parameters_origin = "'" + params_path + "'";
  out = std::move(plan);
  return true;
}

// Goes through a JSON writer rather than joining strings, so a product name with quotes or
// backslashes would still give valid JSON.
std::string LaunchPlan::DemoParameters(std::string_view product) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Adds to whichever object is open, so the calls between the inner StartObject and EndObject
  // land in "commonParams" and the others at the top level.
  auto member = [&writer](const char* key, std::string_view value) {
    writer.Key(key);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  };
  writer.StartObject();
  member("baseUrl", "https://api.example.invalid/");
  member("appSecret", "demo-app-secret-not-real");
  member("fortuneData", "f/80/70/60/50");
  writer.Key("commonParams");
  writer.StartObject();
  member("appid", "demo-app");
  member("vs", "1.8.1");
  member("client", "android");
  member("channel", "demo");
  member("deviceId", "demo-device-0001");
  writer.EndObject();
  member("route", product);
  member("role", "user");
  member("from", "");
  member("path", "");
  member("userId", "demo-user-1001");
  member("roomId", "");
  member("imMessage", "");
  member("sabloUserId", "demo-sablo-3001");
  member("extraData", "");
  member("category", "");
  member("otherId", "");
  member("selfId", "demo-user-1001");
  member("rilandate", "2024-01-01");
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace sandtray
