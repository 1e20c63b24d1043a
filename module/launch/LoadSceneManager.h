#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "module/launch/Scenedata.h"
#include "platform/assets/AssetBundleRecompressOperation.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Behaviour.h"

namespace sandtray {

class AssetBundle;
class AssetBundleCreateRequest;
class Button;
class GameObject;
class HostMessage;
class Image;
class SceneLoadOperation;
class Slider;
class Text;
class WebRequest;

// The launcher of the scene "LoadingScene": opens one of the products "Tavimor", "Sablo" and
// "SabloLive" chosen by the host's parameters (or a test button).
//
// Flow: Start reports the message the previous run left ("message" in PlayerPrefs) to the host
// and clears it; ParametersTransmit (or a test button) chooses the product and APPGO shows its
// loading panel and arms the version check; Update waits for the network and starts the check
// (at most once per launcher); LoadAssetBundle fetches the product's version file from the
// content server; a bundle of that version already on disk is loaded by "LoadScene", otherwise
// "Get" downloads it beside the older ones, recompresses it in place to the run-time form and
// loads the product's main scene out of it. The quit button stores "Quit", cancels a download
// and reloads "LoadingScene", whose new launcher hands "Quit" to the host.
//
// Remote layout (SceneLayout): the scene directory ab_url is ContentSettings' base (release or
// test bucket, by AppChannel::IsRelease), AppChannel::AppVersion and "/Scene/"; it holds the
// version files and each build as bundle name, "_", version. The version file's text, trimmed,
// must be a plain version (SceneLayout::ReadVersion). Local files: one per build, bundle name
// "_" version, in the persistent data directory, in the run-time form.
//
// Local files are never trusted blindly. A download is received beside the versioned name
// ("<versioned>~received") and converted from there; the conversion checks the whole body
// (a bundle, intact, holding the product's main scene) before it writes the versioned name. A
// bundle on disk is opened with its header, table and main-scene document checked. A bundle that fails to open, verify or
// convert is removed and fetched again in the same launch, once. At Start, unfinished files
// that a killed earlier run left beside scene bundles are removed (RemoveLeftOverFiles), and a
// scene bundle found still in its download form is converted before it is opened.
//
// Failures (no content address set, request failed, refused version text, bundle still
// unusable after the one retry) are logged and leave the launcher idle on its loading panel;
// the user can still quit. Scene references the document leaves unset are reported once, when the launcher
// wakes, and are passed over. Main thread only.
class LoadSceneManager final : public Behaviour {
  SANDTRAY_TYPE(LoadSceneManager, Behaviour)

 public:
  LoadSceneManager() = default;

  void Awake() override;
  // Binds the buttons, sets ab_url, sends the stored message to the host and resets it, unloads
  // every asset bundle (with the objects loaded from them) and every unused asset, and shows
  // the quit button.
  void Start() override;
  // The network wait: once a product is chosen, polls reachability until it is seen and then
  // starts LoadAssetBundle.
  void Update() override;

  // The host's launch call (also the message "ParametersTransmit"): logs the text with its
  // secrets masked, stores it under "parametersMap" (encrypted, see ProtectedPrefs), takes the
  // product from its "route" and AppChannel::AppRole from its "role", and calls APPGO. A text
  // that is not valid JSON, or that cannot be stored, is refused with an error and changes
  // nothing.
  void ParametersTransmit(std::string parametersMap);
  // Applies productName: panels, bar and label, intro fades, status sprites, Scenedata; arms
  // the version check. An unknown product does nothing.
  void APPGO();
  // Shows the test buttons and adds their click listeners (each call adds them again; Start
  // calls it once), or hides them when `hide_test_buttons`.
  void SetData(bool hide_test_buttons);
  // SetData(AppChannel::IsLumo).
  void SetData();
  // IsQMSBNewLoading from the host's "from" and "path" (see IsNewLoadingStyle).
  void CheckQMSBFromIsLoading();
  // Binds my_Quit, quitBut and updateBut.
  void ClickAndTriggerEvent();

  // The routines, started under their names "LoadAssetBundle", "Get" and "LoadScene".
  Routine LoadAssetBundle();
  Routine Get();
  Routine LoadScene();

  // Whether a sand-tray product opens in the new loading style: "Sablo" when `from` is
  // "message", "mine_page" or "hepan_dialog", or "H5" with `path` "/sab_lo/playbox";
  // "SabloLive" when `from` is empty; never for another product.
  static bool IsNewLoadingStyle(std::string_view product, std::string_view from, std::string_view path);
  // A download's progress label: the whole percent below `progress` (0..1) and "%".
  static std::string DownloadProgressText(float progress);
  // The bar and label of a scene load: the progress and its whole percent below 0.9, a full bar
  // and "99%" from 0.9 on.
  static float LoadProgressBarValue(float progress);
  static std::string LoadProgressText(float progress);
  // Removes the files in `directory` (not below it) that an interrupted download or conversion
  // of a scene bundle left: a received body, a download's ".<hex>.part" file, a conversion's
  // ".tmp-<pid>-<n>" file of a process that no longer runs, each beside a name that begins with
  // one of the products' scene bundle names and "_". Returns how many it removed.
  static int RemoveLeftOverFiles(const std::string& directory);
  static bool IsLeftOverFile(std::string_view name);

 private:
  // The buttons.
  void OnMyQuit();
  void OnQuitBut();
  void OnUpdateBut();

  // Sets the sprite named `sprite` of the built-in atlas "UILoadingScene" on `image`; a missing
  // atlas or sprite leaves the image without one and logs a warning.
  static void SetAtlasSprite(const Ref<Image>& image, const std::string& sprite);
  static void SetLabel(const Ref<Text>& label, const std::string& text);
  static void SetShown(const Ref<GameObject>& object, bool shown);
  void SetProgressLabelShown(bool shown) const;
  // Fades the images to alpha 0.8 over 2 s, one after another.
  static void PlayIntro(const Ref<Image>& first, const Ref<Image>& second, const Ref<Image>& third);
  // The bundle a finished open request made, when it holds the product's main scene and that
  // document is intact; null otherwise, and then the file is removed (unless it failed only because it is open already).
  AssetBundle* TakeBundle(const AssetBundleCreateRequest& request) const;
  // Arms the one repeated download of a launch: true (and the next Get fetches the versioned
  // bundle) the first time, false with an error after that.
  bool FetchAgain();
  // A conversion at high priority that insists on the product's main scene.
  RecompressOptions ConversionOptions() const;
  // Where Get receives the body for `versioned_path`.
  static std::string ReceivedPath(const std::string& versioned_path);
  // Whether `path` is a bundle in the download form (its header says so and is intact).
  static bool IsDownloadForm(const std::string& path);
  static void RemoveUnusable(const std::string& path);
  static void RemoveQuietly(const std::string& path);
  // Unloads `bundle` with its loaded objects once `load` has completed (the launcher itself is
  // gone by then when the scene was activated).
  static void UnloadWhenLoaded(const std::shared_ptr<SceneLoadOperation>& load, AssetBundle* bundle);
  // ContentSettings' base for this build + AppVersion + "/Scene/"; empty, with an error, when
  // the settings lack it.
  static std::string RemoteSceneDirectory();
  void ReportUnsetReferences() const;

 public:
  // State, under the names scripts use. ab_url: remote scene directory; ab_Path: local path of
  // the versioned scene bundle (set by the version check).
  std::string ab_url;
  std::string productName;
  std::string ab_Path;
  Scenedata scenedata;
  // A product was chosen: the version check may start.
  bool shouldLoadAB = false;
  // Reachability was seen and the version check started; never cleared.
  bool hasNetwork = false;
  // 0 idle, 1 downloading (and converting) the scene bundle, 2 loading it from disk.
  int currentState = 0;
  bool IsQMSBNewLoading = false;
  // The download in flight, for the quit button to cancel.
  std::shared_ptr<WebRequest> m_webRequest;
  // The main scene's load.
  std::shared_ptr<SceneLoadOperation> async;

 private:
  // The scene bundle was fetched again once in this launch (see FetchAgain).
  bool m_fetched_again = false;

 public:

  // Scene references (set by the scene document). progressBar and progressLabel are the pair
  // in use, copied by APPGO from the chosen panel's pair.
  Ref<Slider> progressBar;
  Ref<Text> progressLabel;
  Ref<Slider> progressBar_tvm;
  Ref<Text> progressLabel_tvm;
  Ref<Slider> progressBar_qmsb;
  Ref<Text> progressLabel_qmsb;
  Ref<Slider> progressBar_qmsb_new;
  Ref<Text> progressLabel_qmsb_new;
  Ref<GameObject> tvmGO;
  Ref<GameObject> qmsbGO;
  Ref<GameObject> qmsbGO_new;
  Ref<Image> intro1;
  Ref<Image> intro2;
  Ref<Image> intro3;
  Ref<Image> intro4;
  Ref<Image> intro5;
  Ref<Image> intro6;
  Ref<Image> LoadingLabel_tvm;
  Ref<Image> LoadingLabel_qmsb;
  Ref<Text> LoadingLabel_qmsb_new;
  Ref<Button> my_Quit;
  Ref<Image> my_QuitImage;
  Ref<Button> testBtn;
  Ref<Button> testBtnSX;
  Ref<Button> testBtnSXZB;
  Ref<GameObject> UpdateTips;
  Ref<Text> tipstext;
  Ref<Button> updateBut;
  Ref<Button> quitBut;
  // The host-message component of this object (taken at Start).
  Ref<HostMessage> messageManager;
};

}  // namespace sandtray
