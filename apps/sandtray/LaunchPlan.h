#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// What `sandtray run --product` launches: the product, the main scene that ends its launch, and
// the parameter text the host hands the launcher. Value type; any thread.
struct LaunchPlan {
  // The launcher's scene and the object whose ParametersTransmit the host calls.
  static constexpr const char* kLauncherScene = "LoadingScene";
  static constexpr const char* kLauncherObject = "LoadSceneManager";
  static constexpr const char* kLaunchMethod = "ParametersTransmit";
  // The products in the order they are listed in messages.
  static constexpr const char* kProductList = "Tavimor, Sablo or SabloLive";

  // The main scene of a product ("Tavimor" MainScene, "Sablo" MainScene_Sablo, "SabloLive"
  // MainScene_SabloLive); null for any other name (names match exactly).
  static const char* MainScene(std::string_view product);

  // The plan for `product` with the parameter text of `params_path`, or the demo text when it
  // is empty. False with `error` set, naming what was wrong, when the product is unknown, the
  // file cannot be read, is not a JSON object (with line and column for bad JSON), or its
  // "route" is missing or names another product (the launcher would then open another product
  // or none). Error texts never quote the parameter text, which holds secrets.
  static bool Make(const std::string& product, const std::string& params_path, LaunchPlan& out, std::string& error);

  // A host's parameter text for the demo: a JSON object in the host's format with "route" set to
  // `product`, an empty "from" (the classic loading style for "Sablo", the new one for
  // "SabloLive"), a role, user ids and a demo "appSecret" that is not a real secret but is
  // masked like one wherever the text is shown.
  static std::string DemoParameters(std::string_view product);

  std::string product;
  std::string main_scene;
  std::string parameters;
  std::string parameters_origin;  // the file, or "the demo parameters"
};

}  // namespace sandtray
