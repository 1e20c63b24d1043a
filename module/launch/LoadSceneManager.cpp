/*
 * Takes the user from a chosen product to its running main scene. A product arrives from the host
 * through ParametersTransmit or from a test button, and APPGO fills scenedata and raises
 * shouldLoadAB; Update then waits for a network and starts LoadAssetBundle. That routine reads the
 * remote version and hands over to LoadScene when the versioned bundle is on disk, or to Get when
 * it must be downloaded. Both check the bundle before loading the scene and share one repeat
 * download through FetchAgain. The quit handlers leave a stored message that the next Start sends
 * to the host.
 */
#include "module/launch/LoadSceneManager.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <system_error>
#include <utility>

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/runtime/JsonText.h"

#include "module/launch/AppChannel.h"
#include "module/launch/AppInitManager.h"
#include "module/launch/ContentSettings.h"
#include "module/launch/SceneLayout.h"
#include "module/launch/LaunchStages.h"
#include "module/launch/UserCtrl.h"
#include "module/net/HttpRequestManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/AssetBundleRecompressOperation.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/Resources.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/host/HostMessage.h"
#include "platform/host/LaunchStatus.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/web/DownloadHandler.h"
#include "platform/web/DownloadHandlerFile.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebRequestAsyncOperation.h"

namespace sandtray {

// The names given here are those the fields are reached by from outside. ReportUnsetReferences
// walks the same registered fields, so a reference added here is also checked for being unset.
SANDTRAY_REGISTER(LoadSceneManager) {
  t.Field("progressBar", &LoadSceneManager::progressBar);
  t.Field("progressLabel", &LoadSceneManager::progressLabel);
  t.Field("progressBar_tvm", &LoadSceneManager::progressBar_tvm);
  t.Field("progressLabel_tvm", &LoadSceneManager::progressLabel_tvm);
  t.Field("progressBar_qmsb", &LoadSceneManager::progressBar_qmsb);
  t.Field("progressLabel_qmsb", &LoadSceneManager::progressLabel_qmsb);
  t.Field("progressBar_qmsb_new", &LoadSceneManager::progressBar_qmsb_new);
  t.Field("progressLabel_qmsb_new", &LoadSceneManager::progressLabel_qmsb_new);
  t.Field("tvmGO", &LoadSceneManager::tvmGO);
  t.Field("qmsbGO", &LoadSceneManager::qmsbGO);
  t.Field("qmsbGO_new", &LoadSceneManager::qmsbGO_new);
  t.Field("intro1", &LoadSceneManager::intro1);
  t.Field("intro2", &LoadSceneManager::intro2);
  t.Field("intro3", &LoadSceneManager::intro3);
  t.Field("intro4", &LoadSceneManager::intro4);
  t.Field("intro5", &LoadSceneManager::intro5);
  t.Field("intro6", &LoadSceneManager::intro6);
  t.Field("LoadingLabel_tvm", &LoadSceneManager::LoadingLabel_tvm);
  t.Field("LoadingLabel_qmsb", &LoadSceneManager::LoadingLabel_qmsb);
  t.Field("LoadingLabel_qmsb_new", &LoadSceneManager::LoadingLabel_qmsb_new);
  t.Field("my_Quit", &LoadSceneManager::my_Quit);
  t.Field("my_QuitImage", &LoadSceneManager::my_QuitImage);
  t.Field("testBtn", &LoadSceneManager::testBtn);
  t.Field("testBtnSX", &LoadSceneManager::testBtnSX);
  t.Field("testBtnSXZB", &LoadSceneManager::testBtnSXZB);
  t.Field("UpdateTips", &LoadSceneManager::UpdateTips);
  t.Field("tipstext", &LoadSceneManager::tipstext);
  t.Field("updateBut", &LoadSceneManager::updateBut);
  t.Field("quitBut", &LoadSceneManager::quitBut);
  t.Field("messageManager", &LoadSceneManager::messageManager);
  t.Message("ParametersTransmit", &LoadSceneManager::ParametersTransmit);
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kAtlasName = "UILoadingScene";
// Links two runs of the launcher: the quit handlers store "Quit" under this key, and Start sends
// the stored text to the host and clears it.
constexpr const char* kMessageKey = "message";
constexpr const char* kNormalExitKey = "NormalExit";
constexpr const char* kLauncherScene = "LoadingScene";

constexpr float kIntroAlpha = 0.8f;
constexpr float kIntroSeconds = 2.0f;
// From this scene-load progress on the scene is built and waits only for its activation.
constexpr float kSceneBuiltProgress = 0.9f;

// One row per product: its version file, main scene and scene bundle names.
struct Product {
  // Compared exactly, including case, with productName; a text that matches no row opens nothing.
  std::string_view key;
  const char* version_file;
  const char* scene;
  // Bundle names carry no version here. LoadAssetBundle adds it, and IsLeftOverFile uses the bare
  // names to recognise the launcher's own files.
  const char* android_bundle;
  // Used on every platform other than Android.
  const char* other_bundle;
};

// A new row is enough to find the version file, scene and bundle, but the panels and labels are
// chosen by separate name tests in APPGO, IsNewLoadingStyle and LoadScene.
constexpr Product kProducts[] = {
    {"Tavimor", "version.txt", "MainScene", "mainscene_android", "mainscene_ios"},
    {"Sablo", "versionsablo.txt", "MainScene_Sablo", "mainscenesablo_android", "mainscenesablo_ios"},
    {"SabloLive", "versionsablolive.txt", "MainScene_SabloLive", "mainscenesablolive_android", "mainscenesablolive_ios"},
};

const Product* FindProduct(std::string_view key) {
  for (const Product& product : kProducts)
    if (product.key == key) return &product;
  return nullptr;
}

// Cuts off the fraction instead of rounding: 0.456 gives "45%", and 1.2 is first limited to 1 and
// gives "100%".
std::string Percent(float progress) {
  // Not a number, or below zero, reads as nothing done.
  const float clamped = progress >= 0.0f ? std::min(progress, 1.0f) : 0.0f;
  return std::to_string(static_cast<int>(clamped * 100.0f)) + "%";
}

// The received body of a scene bundle: "<bundle>_<version>" and this.
constexpr const char* kReceivedSuffix = "~received";

}  // namespace

void LoadSceneManager::Awake() { ReportUnsetReferences(); }

// Prepares the launcher and then leaves it idle: listeners are attached, the remote directory is
// worked out, a message left by the previous visit is delivered, and old bundles and unfinished
// files are cleared. No download starts here, because no product is known yet.
void LoadSceneManager::Start() {
  // Leaving full-screen mode and choosing quality level 0 have no counterpart in the headless
  // engine: the host owns the window, and nothing here is drawn at a quality level.
  ClickAndTriggerEvent();
  SetData();
  // Stays empty when the content settings are unusable; LoadAssetBundle tests for that and fails
  // the launch there, so Start itself runs to its end.
  ab_url = RemoteSceneDirectory();

  const std::string message = PlayerPrefs::GetString(kMessageKey, "");
  Debug::Log("#trc#==>当前message：" + message);
  messageManager = GetComponent<HostMessage>();
  if (messageManager)
    messageManager->SendToHost(message);
  else
    Debug::LogError("LoadSceneManager: the object '" + gameObject()->name() +
                    "' has no HostMessage component; the stored message is not sent to the host");
  // The text was read into `message` and passed on above, so clearing the stored entry keeps the
  // next Start from sending the same "Quit" again.
  if (!message.empty()) {
    Debug::Log("#trc#==>重置message");
    PlayerPrefs::SetString(kMessageKey, "");
    PlayerPrefs::SetString(kNormalExitKey, "true");
    if (HttpRequestManager* http = HttpRequestManager::Instance()) http->Init();
  }

  // Bundles left open by an earlier scene are dropped before this launch opens its own; an open
  // that reports AlreadyLoaded would end the launch in LoadScene.
  AssetBundle::UnloadAllAssetBundles(true);
  Resources::UnloadUnusedAssets();
  if (my_Quit) my_Quit->gameObject()->SetActive(true);
  // Unfinished files of an earlier run that was killed are never completed; nothing of this
  // run is writing yet.
  RemoveLeftOverFiles(Application::persistentDataPath());
  LaunchStatus::Set(launch_stage::kIdle);
}

// Polls each frame between the choice of a product and the first sight of a network. Once
// hasNetwork is true the first test returns, so later frames do not start a second
// LoadAssetBundle.
void LoadSceneManager::Update() {
  if (!shouldLoadAB || hasNetwork) return;
  hasNetwork = Application::internetReachability() != NetworkReachability::NotReachable;
  if (!hasNetwork) return;
  Debug::Log("Has Network!");
  LaunchStatus::Set(launch_stage::kFetchingVersion);
  StartRoutine("LoadAssetBundle", LoadAssetBundle());
}

// Entry point for the host's parameter text. The text is parsed and stored in one call, and the
// product and role are then read back from the service, so nothing is opened unless the text was
// both readable and stored.
void LoadSceneManager::ParametersTransmit(std::string parametersMap) {
  HttpRequestManager* http = HttpRequestManager::Instance();
  if (http == nullptr) {
    Debug::LogError("ParametersTransmit: the HttpRequestManager service is gone; no product is opened");
    return;
  }
  // The text is read once, before it is logged or stored: a text the parameter reader cannot read
  // would otherwise replace the last good one and fail every later read.
  bool stored = false;
  std::string masked;
  try {
    // Fills `masked` for the log line below; the refusal message likewise gives only a reason and
    // an offset, not the text itself.
    stored = http->TakeParameterText(parametersMap, &masked);
  } catch (const ParameterParseError& error) {
    Debug::LogError("ParametersTransmit: the parameter text is refused, it is not valid JSON (" + error.reason() +
                    " at offset " + std::to_string(error.offset()) + ")");
    return;
  }
  Debug::Log("ParametersTransmit: " + masked);
  if (!stored) {
    Debug::LogError("ParametersTransmit: the parameter text cannot be stored; no product is opened");
    return;
  }
  // A missing route becomes an empty name, which FindProduct does not know, so APPGO returns
  // without raising shouldLoadAB.
  productName = http->GetRoute().value_or("");
  AppChannel::AppRole = http->GetRole();
  APPGO();
}

// Sets up the loading panel and the file names for productName, which the caller must have set. An
// unknown product returns before any panel or scenedata changes.
void LoadSceneManager::APPGO() {
  Debug::Log("#trc#==>当前选择app： " + productName);
  const Product* product = FindProduct(productName);
  if (product == nullptr) return;

  if (productName == "Tavimor") {
    SetShown(tvmGO, true);
    SetShown(qmsbGO, false);
    SetShown(qmsbGO_new, false);
    // Must come before SetProgressLabelShown, which acts on whatever progressLabel points to at
    // that moment. The routines also report through these two references and need not know which
    // panel is in use.
    progressBar = progressBar_tvm;
    progressLabel = progressLabel_tvm;
    SetProgressLabelShown(true);
    PlayIntro(intro1, intro2, intro3);
    SetAtlasSprite(my_QuitImage, "QuitButton@3x");
    SetAtlasSprite(LoadingLabel_tvm, "正在获取资源版本信息…");
  } else {
    // Decides IsQMSBNewLoading from productName and the stored parameters, so it has to run before
    // the flag is tested. Get and LoadScene read the same flag later.
    CheckQMSBFromIsLoading();
    if (IsQMSBNewLoading) {
      Debug::Log("#trc#==>沙盘新loading");
      SetShown(tvmGO, false);
      SetShown(qmsbGO, false);
      SetShown(qmsbGO_new, true);
      progressBar = progressBar_qmsb_new;
      progressLabel = progressLabel_qmsb_new;
      SetProgressLabelShown(false);
      SetAtlasSprite(my_QuitImage, "QuitButton@3x");
    } else if (productName == "Sablo") {
      // The classic panel belongs to "Sablo"; "SabloLive" in the classic style keeps the panels
      // as they are.
      Debug::Log("#trc#==>沙盘通用loading");
      SetShown(tvmGO, false);
      SetShown(qmsbGO_new, false);
      SetShown(qmsbGO, true);
      progressBar = progressBar_qmsb;
      progressLabel = progressLabel_qmsb;
      SetProgressLabelShown(true);
      PlayIntro(intro4, intro5, intro6);
      SetAtlasSprite(my_QuitImage, "2@3x");
      SetAtlasSprite(LoadingLabel_qmsb, "正在获取资源版本信息…");
    }
  }

  // For "Sablo" on Android this yields the scene MainScene_Sablo, the bundle
  // mainscenesablo_android and the version file versionsablo.txt.
  scenedata.SceneName = product->scene;
  scenedata.MainSceneABName =
      Application::platform() == RuntimePlatform::Android ? product->android_bundle : product->other_bundle;
  scenedata.versonName = product->version_file;
  // The slash is added here because LoadAssetBundle appends the file name directly.
  scenedata.ab_Path = Application::persistentDataPath() + "/";
  // Hands control to Update, which starts LoadAssetBundle as soon as a network is reachable.
  shouldLoadAB = true;
  LaunchStatus::Set(launch_stage::kWaitingForNetwork);
}

// Shows or hides the test buttons that are set, and gives them listeners only when they are shown.
// Each listener does what ParametersTransmit does for the host: it names a product and calls
// APPGO.
void LoadSceneManager::SetData(bool hide_test_buttons) {
  for (const Ref<Button>* button : {&testBtn, &testBtnSX, &testBtnSXZB})
    if (*button) (*button)->gameObject()->SetActive(!hide_test_buttons);
  if (hide_test_buttons) return;
  // The listeners belong to the buttons, so they hold a Ref and test it before use instead of
  // relying on the launcher still being there.
  const Ref<LoadSceneManager> self(this);
  if (testBtn)
    testBtn->onClick().AddListener([self] {
      if (!self) return;
      self->productName = "Tavimor";
      self->APPGO();
    });
  if (testBtnSX)
    testBtnSX->onClick().AddListener([self] {
      if (!self) return;
      self->productName = "Sablo";
      self->APPGO();
    });
  if (testBtnSXZB)
    testBtnSXZB->onClick().AddListener([self] {
      if (!self) return;
      self->productName = "SabloLive";
      // Reading the role can throw on a malformed stored text. Catching it here lets APPGO below
      // still run, with the earlier role.
      try {
        if (HttpRequestManager* http = HttpRequestManager::Instance()) AppChannel::AppRole = http->GetRole();
      } catch (const ParameterParseError& error) {
        Debug::LogError(std::string("LoadSceneManager: the stored parameter text is not valid JSON (") +
                        error.reason() + "); the app role stays as it was");
      }
      self->APPGO();
    });
}

void LoadSceneManager::SetData() { SetData(AppChannel::IsLumo); }

void LoadSceneManager::CheckQMSBFromIsLoading() {
  // Reset first, so a missing service or an unreadable text ends in the classic style and not in
  // the answer for an earlier product.
  IsQMSBNewLoading = false;
  HttpRequestManager* http = HttpRequestManager::Instance();
  if (http == nullptr) return;
  try {
    const std::string from = http->GetAppFrom();
    // The path matters in one case only, "Sablo" opened from "H5", so it is not read for the
    // others.
    const std::string path = productName == "Sablo" && from == "H5" ? http->GetPath() : std::string();
    IsQMSBNewLoading = IsNewLoadingStyle(productName, from, path);
  } catch (const ParameterParseError& error) {
    Debug::LogError(std::string("LoadSceneManager: the stored parameter text is not valid JSON (") + error.reason() +
                    "); the classic loading style is used");
  }
}

// Attaches the handlers of the quit and update buttons. A button the scene does not set is passed
// over, and each listener tests its Ref before calling the handler.
void LoadSceneManager::ClickAndTriggerEvent() {
  const Ref<LoadSceneManager> self(this);
  if (my_Quit)
    my_Quit->onClick().AddListener([self] {
      if (self) self->OnMyQuit();
    });
  if (quitBut)
    quitBut->onClick().AddListener([self] {
      if (self) self->OnQuitBut();
    });
  if (updateBut)
    updateBut->onClick().AddListener([self] {
      if (self) self->OnUpdateBut();
    });
}

// Fetches the product's version file and uses the version to name the bundle, both on the server
// and on disk. A bundle already stored under that name goes to LoadScene, otherwise Get downloads
// it. Each failure on the way sets kFailed and ends the routine without a repeat.
Routine LoadSceneManager::LoadAssetBundle() {
  if (ab_url.empty()) {
    Debug::LogError("LoadSceneManager: no content server address is set; the version of '" + productName +
                    "' cannot be fetched");
    LaunchStatus::Set(launch_stage::kFailed);
    co_return;
  }
  const std::string url = ab_url + scenedata.versonName;
  std::shared_ptr<WebRequest> request;
  // Covers a request that cannot be made or sent at all; a transfer that ends badly is found from
  // result() below.
  try {
    request = WebRequest::Get(url);
    co_await request->SendWebRequest();
  } catch (const std::exception& error) {
    Debug::LogError("LoadSceneManager: cannot request '" + url + "': " + error.what());
    LaunchStatus::Set(launch_stage::kFailed);
    co_return;
  }
  if (request->result() != WebRequestResult::Success) {
    Debug::LogError(request->error());
    LaunchStatus::Set(launch_stage::kFailed);
    co_return;
  }

  // The version names a local file: refuse it before it reaches a path (or the log).
  std::string refusal;
  const std::optional<std::string> read = SceneLayout::ReadVersion(request->downloadHandler()->text(), refusal);
  if (!read) {
    Debug::LogError("LoadSceneManager: the version file '" + url + "' is refused: " + refusal);
    LaunchStatus::Set(launch_stage::kFailed);
    co_return;
  }
  const std::string& version = *read;
  Debug::Log("#trc#==>当前场景资源AB的版本号： " + version);
  const std::string versioned = SceneLayout::BundleFile(scenedata.MainSceneABName, version);
  // The version is part of the file name, so a new version leads to a path that does not exist
  // yet, and that alone causes the download.
  ab_Path = scenedata.ab_Path + versioned;
  Debug::Log("#trc#==>当前场景资源AB的版本： " + versioned);
  if (UserCtrl* user = UserCtrl::Instance()) user->SetSceneABVersion(versioned);

  std::error_code ec;
  // The error-code form does not throw: a path that cannot be examined counts as absent and leads
  // to Get.
  if (fs::is_regular_file(ab_Path, ec)) {
    Debug::Log("存在场景资源，不需要更新");
    StartRoutine("LoadScene", LoadScene());
  } else {
    Debug::Log("检测到版本不同，更新场景资源");
    // Get builds its address from this field and therefore needs the versioned name. The LoadScene
    // branch leaves the bare name in place, which is why FetchAgain sets the field again.
    scenedata.MainSceneABName = versioned;
    StartRoutine("Get", Get());
  }
}

// Downloads the bundle named by scenedata.MainSceneABName, converts it to ab_Path, opens it and
// loads the scene. Those two values and ab_url must be set before it starts.
Routine LoadSceneManager::Get() {
  SetAtlasSprite(LoadingLabel_tvm, "正在下载更新资源…");
  SetAtlasSprite(LoadingLabel_qmsb, "正在下载更新资源…");
  SetLabel(LoadingLabel_qmsb_new, "沙盘更新中...");
  Debug::Log("Into Function: Get()");

  AssetBundle* bundle = nullptr;
  // Runs at most twice. An unusable bundle leaves `bundle` null and FetchAgain permits one more
  // round; if LoadScene already used up that permission, the first failure here is final.
  while (bundle == nullptr) {
    // The body goes to a received file beside the versioned name (the handler itself writes a
    // temporary file and renames it only once the body is complete); the conversion below
    // checks it whole and only then writes the versioned name, so nothing under that name is
    // ever unchecked.
    const std::string url = ab_url + scenedata.MainSceneABName;
    const std::string received = ReceivedPath(ab_Path);
    auto handler = std::make_shared<DownloadHandlerFile>(received);
    handler->removeFileOnAbort = true;
    std::shared_ptr<WebRequest> request;
    try {
      // Read inside the try because a bad limit in the settings throws too, and must end as a
      // failed launch and not as an exception leaving the routine.
      const ContentSettings limits = ContentSettings::Current();
      request = WebRequest::Create(url);
      request->SetDownloadHandler(handler);
      request->SetMaxBytes(limits.downloadMaxBytes());
      request->SetTimeout(limits.downloadTimeLimitSeconds());
      // Not awaited, unlike the version request: the loop below watches the transfer frame by
      // frame so that it can show progress.
      request->SendWebRequest();
    } catch (const std::exception& error) {
      Debug::LogError("LoadSceneManager: cannot request '" + url + "': " + error.what());
      LaunchStatus::Set(launch_stage::kFailed);
      co_return;
    }
    // State 1 tells OnMyQuit that this routine is at work and that m_webRequest may need
    // disposing.
    currentState = 1;
    m_webRequest = request;
    LaunchStatus::Set(launch_stage::kDownloading);

    // Gives the frame back after each report, so the progress bar can move and the quit button can
    // respond during the transfer.
    while (!request->isDone()) {
      const float progress = request->downloadProgress();
      Debug::Log(fmt::format("Progress: {}", progress));
      LaunchStatus::SetProgress(progress);
      if (progressBar) progressBar->SetValue(progress);
      SetProgressLabelShown(true);
      SetLabel(progressLabel, DownloadProgressText(progress));
      co_await NextFrame{};
    }
    // A failed transfer ends the launch without FetchAgain; the repeat is kept for a body that
    // arrived but proved unusable.
    if (request->result() != WebRequestResult::Success) {
      Debug::LogError(request->error());
      LaunchStatus::Set(launch_stage::kFailed);
      co_return;
    }

    LaunchStatus::Set(launch_stage::kConverting);
    // APPGO hides the percentage in the new style, and the download loop showed it, so it is
    // hidden again for the conversion.
    if (IsQMSBNewLoading) SetProgressLabelShown(false);
    SetAtlasSprite(LoadingLabel_tvm, "正在解压中…");
    SetAtlasSprite(LoadingLabel_qmsb, "正在解压中…");
    SetLabel(LoadingLabel_qmsb_new, "沙盘加载中...");
    Debug::Log("Download Finished!");

    // Reads the received file and writes the versioned one; the options name the scene that the
    // result must hold.
    auto recompress = AssetBundle::RecompressAssetBundleAsync(received, ab_Path, ConversionOptions());
    co_await recompress;
    // Removed whether the conversion worked or not: after success it is no longer needed, and
    // after failure the next round downloads to the same path.
    RemoveQuietly(received);
    if (recompress->success()) {
      Debug::Log("Recompress Finished!");
      LaunchStatus::Set(launch_stage::kOpeningBundle);
      auto open = AssetBundle::LoadFromFileAsync(ab_Path);
      co_await open;
      Debug::Log("Bundle Load Finished");
      bundle = TakeBundle(*open);
    }
    // The conversion or the open has logged why; a second body may be whole where the first
    // was not, but a third attempt would only repeat the second.
    if (bundle == nullptr && !FetchAgain()) co_return;
  }
  Debug::Log("Create assetBundle var Finished");

  async = SceneManager::LoadSceneAsync(scenedata.SceneName);
  // The final status and the release of the bundle are tied to the load operation itself, so they
  // do not depend on the loop below, which only passes on progress.
  UnloadWhenLoaded(async, bundle);
  LaunchStatus::Set(launch_stage::kLoadingScene);
  while (!async->isDone()) {
    LaunchStatus::SetProgress(async->progress());
    co_await NextFrame{};
  }
}

// Opens the bundle already stored at ab_Path and loads its scene without a download. When the file
// proves unusable it is removed, and Get is started in place of this routine if a repeat is still
// allowed.
Routine LoadSceneManager::LoadScene() {
  // State 2 keeps OnMyQuit from stopping Get or disposing a request, since none belongs to this
  // path.
  currentState = 2;
  // Quitting is not offered while loading from disk; FetchAgain shows the button again if a
  // download becomes necessary.
  if (my_Quit) my_Quit->gameObject()->SetActive(false);
  if (productName == "Tavimor") {
    SetAtlasSprite(LoadingLabel_tvm, "正在前往Tavimor…");
  } else if (productName == "Sablo" || productName == "SabloLive") {
    SetAtlasSprite(LoadingLabel_tvm, "正在开启心理沙盘…");
    if (productName == "Sablo") SetLabel(LoadingLabel_qmsb_new, "沙盘加载中...");
  }
  Debug::Log("Load ab from disk");
  LaunchStatus::Set(launch_stage::kOpeningBundle);

  // A conversion cut short by an earlier run leaves the download form under the versioned
  // name; it is converted here, checked as a received body is.
  if (IsDownloadForm(ab_Path)) {
    Debug::LogWarning("LoadSceneManager: the scene bundle '" + ab_Path + "' is still in its download form; converting it");
    // Source and target are the same path, so a successful conversion replaces the download form
    // under the versioned name.
    auto recompress = AssetBundle::RecompressAssetBundleAsync(ab_Path, ab_Path, ConversionOptions());
    co_await recompress;
    if (!recompress->success()) {
      // The file has to go, because LoadAssetBundle takes its mere existence as a sign that no
      // download is needed.
      RemoveUnusable(ab_Path);
      if (FetchAgain()) StartRoutine("Get", Get());
      co_return;
    }
  }

  // The header, the table and the scene document are checked before the scene loads: a file
  // damaged since it was written is found here, removed and fetched again, instead of failing
  // this launch and every later one. (Checking every asset would read the whole file first.)
  auto open = AssetBundle::LoadFromFileAsync(ab_Path);
  co_await open;
  AssetBundle* bundle = TakeBundle(*open);
  if (bundle == nullptr) {
    // A bundle in use elsewhere or a cancelled open says nothing against the file, so neither
    // leads to a new download; both end as kFailed. Other failures try FetchAgain first.
    if (open->result() != BundleResult::AlreadyLoaded && open->result() != BundleResult::Cancelled &&
        FetchAgain())
      StartRoutine("Get", Get());
    else
      LaunchStatus::Set(launch_stage::kFailed);
    co_return;
  }

  async = SceneManager::LoadSceneAsync(scenedata.SceneName);
  async->allowSceneActivation = true;
  UnloadWhenLoaded(async, bundle);
  LaunchStatus::Set(launch_stage::kLoadingScene);
  while (!async->isDone()) {
    const float progress = async->progress();
    LaunchStatus::SetProgress(progress);
    // At a progress of 0.5 the bar shows 0.5 and the label "50%"; from 0.9 on the bar is full
    // while the label stays at "99%" until the scene is active.
    if (progressBar) progressBar->SetValue(LoadProgressBarValue(progress));
    if (!IsQMSBNewLoading) SetLabel(progressLabel, LoadProgressText(progress));
    co_await NextFrame{};
  }
}

// The two products read `from` in opposite ways: "Sablo" needs one of the listed origins, while
// "SabloLive" takes the new style only when no origin was given. For "H5" the path must match as
// well.
bool LoadSceneManager::IsNewLoadingStyle(std::string_view product, std::string_view from, std::string_view path) {
  if (product == "Sablo")
    return from == "message" || from == "mine_page" || from == "hepan_dialog" || (from == "H5" && path == "/sab_lo/playbox");
  if (product == "SabloLive") return from.empty();
  return false;
}

std::string LoadSceneManager::DownloadProgressText(float progress) { return Percent(progress); }

float LoadSceneManager::LoadProgressBarValue(float progress) {
  return progress < kSceneBuiltProgress ? progress : 1.0f;
}

std::string LoadSceneManager::LoadProgressText(float progress) {
  return progress < kSceneBuiltProgress ? Percent(progress) : "99%";
}

// Leaves the launch from the quit button: stores "Quit" for the next Start, stops a running
// download and reloads the launcher scene.
void LoadSceneManager::OnMyQuit() {
  PlayerPrefs::SetString(kMessageKey, "Quit");
  SetShown(tvmGO, false);
  SetShown(qmsbGO, false);
  if (currentState == 1) {
    // Stopped before the request is disposed, so that Get does not resume on the aborted transfer
    // and report it as a failed launch.
    StopRoutine("Get");
    // Disposing aborts a running download; its temporary file goes with it.
    if (m_webRequest) m_webRequest->Dispose();
    currentState = 0;
  }
  // Lets AppInitManager::RefreshUI run the start-up chain again for the next product.
  AppInitManager::AppFirstInit = false;
  SceneManager::LoadSceneAsync(kLauncherScene);
}

// Takes the same way out as OnMyQuit, with the stored "Quit" and the cleared start-up flag, and
// also closes the update notice.
void LoadSceneManager::OnQuitBut() {
  PlayerPrefs::SetString(kMessageKey, "Quit");
  SetShown(tvmGO, false);
  SetShown(qmsbGO, false);
  AppInitManager::AppFirstInit = false;
  SceneManager::LoadSceneAsync(kLauncherScene);
  SetShown(UpdateTips, false);
}

// Goes straight to Get, so ab_url, scenedata.MainSceneABName and ab_Path must already hold the
// values for the wanted bundle.
void LoadSceneManager::OnUpdateBut() {
  StartRoutine("Get", Get());
  SetShown(UpdateTips, false);
}

// An unset image is passed over before the atlas is touched. A missing atlas or sprite is logged,
// and the image is then given a null sprite, so the earlier picture is not kept.
void LoadSceneManager::SetAtlasSprite(const Ref<Image>& image, const std::string& sprite) {
  if (!image) return;
  auto* atlas = Resources::Load<SpriteAtlas>(kAtlasName);
  Sprite* found = atlas != nullptr ? atlas->GetSprite(sprite) : nullptr;
  if (found == nullptr)
    Debug::LogWarning(std::string("*****The atlas : ") + kAtlasName + ",sprite : " + sprite + ", is not found!!!*******");
  image->SetSprite(found);
}

void LoadSceneManager::SetLabel(const Ref<Text>& label, const std::string& text) {
  if (label) label->SetText(text);
}

void LoadSceneManager::SetShown(const Ref<GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

void LoadSceneManager::SetProgressLabelShown(bool shown) const {
  if (progressLabel) progressLabel->gameObject()->SetActive(shown);
}

// Builds one sequence from the images that are set; an unset one adds no fade, and the rest still
// play.
void LoadSceneManager::PlayIntro(const Ref<Image>& first, const Ref<Image>& second, const Ref<Image>& third) {
  Sequence sequence = Tweens::NewSequence();
  for (const Ref<Image>* image : {&first, &second, &third})
    if (*image) sequence.Append(Tweens::Fade(image->get(), kIntroAlpha, kIntroSeconds));
  sequence.Play();
}

// Returns an open bundle whose scene document passed its check, or null. On null the bundle is
// closed again, and the file is deleted unless the open failed with AlreadyLoaded or Cancelled, so
// callers only decide whether to fetch anew.
AssetBundle* LoadSceneManager::TakeBundle(const AssetBundleCreateRequest& request) const {
  AssetBundle* bundle = request.assetBundle();
  // Remembered separately because the bundle is unloaded before the decision about the file, and
  // an opened bundle without a usable scene condemns the file whatever result() says.
  const bool opened = bundle != nullptr;
  if (opened) {
    // The launch reads the scene document now; the other assets are checked as they load.
    const std::vector<std::string> scenes = bundle->GetAllScenePaths();
    // Accepts the bare scene name or a path ending in it. The added slash keeps "MainScene" from
    // matching a longer name such as "OtherMainScene".
    const auto scene = std::ranges::find_if(scenes, [this](const std::string& name) {
      return name == scenedata.SceneName || name.ends_with("/" + scenedata.SceneName);
    });
    if (scene != scenes.end() && bundle->VerifyAsset(*scene)) return bundle;
    if (scene == scenes.end())
      Debug::LogError("LoadSceneManager: the scene bundle '" + request.path() + "' does not hold the scene '" +
                      scenedata.SceneName + "'");
    bundle->Unload(true);
  }
  // The request has logged why it failed. A bundle that is in use elsewhere is not the file's
  // fault; anything else would be taken for the complete build at every later launch.
  const BundleResult result = request.result();
  if (opened || (result != BundleResult::AlreadyLoaded && result != BundleResult::Cancelled))
    RemoveUnusable(request.path());
  Debug::LogError("LoadSceneManager: the scene bundle '" + request.path() + "' cannot be opened");
  return nullptr;
}

// Grants one repeat download for the life of this launcher object, shared by Get and LoadScene.
// When it is already spent, the launch is marked failed and false is returned; the caller then has
// only to stop.
bool LoadSceneManager::FetchAgain() {
  if (m_fetched_again) {
    Debug::LogError("LoadSceneManager: the scene bundle '" + ab_Path +
                    "' was fetched again and is still unusable; the launch stops");
    LaunchStatus::Set(launch_stage::kFailed);
    return false;
  }
  m_fetched_again = true;
  Debug::LogWarning("LoadSceneManager: fetching the scene bundle '" + scenedata.MainSceneABName + "' again");
  // Restores the versioned name that Get requests, since LoadScene arrives here with the bare one:
  // a path ending in /mainscene_android_12 gives "mainscene_android_12". Coming from Get, the
  // value does not change.
  scenedata.MainSceneABName = fs::path(ab_Path).filename().string();
  if (my_Quit) my_Quit->gameObject()->SetActive(true);
  return true;
}

// Shared by the conversion of a fresh download and that of a file found on disk, so both demand
// the same scene.
RecompressOptions LoadSceneManager::ConversionOptions() const {
  RecompressOptions options;
  options.priority = ThreadPriority::High;
  options.required_scene = scenedata.SceneName;
  return options;
}

// Turns a path ending in mainscene_android_12 into one ending in mainscene_android_12~received.
// IsLeftOverFile spells out the same suffix in its pattern, so the two must change together.
std::string LoadSceneManager::ReceivedPath(const std::string& versioned_path) {
  return versioned_path + kReceivedSuffix;
}

// Reads the header alone, so the size of the bundle does not matter. The decoder is given just the
// bytes that were really read, which is none when the file cannot be opened.
bool LoadSceneManager::IsDownloadForm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, BundleArchive::kHeaderSize> head{};
  in.read(head.data(), head.size());
  BundleHeader header;
  BundleArchive::Error error;
  return BundleArchive::DecodeHeader({reinterpret_cast<const std::uint8_t*>(head.data()),
                                      static_cast<std::size_t>(in.gcount())},
                                     header, error) &&
         header.form() == BundleForm::Download;
}

// Logs only when a file was really deleted; a missing file or a failed removal passes without an
// exception or a message.
void LoadSceneManager::RemoveUnusable(const std::string& path) {
  std::error_code ec;
  if (fs::remove(path, ec))
    Debug::LogWarning("LoadSceneManager: removed the unusable scene bundle '" + path + "'");
}

void LoadSceneManager::RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Decides from the name alone whether a file may be deleted, so both tests must hold: one of the
// product table's bundle names in front, and an unfinished-file suffix at the end. A finished
// "mainscene_android_12" passes the first test and fails the second, and is kept.
bool LoadSceneManager::IsLeftOverFile(std::string_view name) {
  // Only the scene bundles' own names: "<bundle>_<version>" followed by a suffix this launcher
  // or the writers it uses give their unfinished files.
  const bool ours = std::ranges::any_of(kProducts, [name](const Product& product) {
    for (const char* bundle : {product.android_bundle, product.other_bundle})
      if (name.starts_with(std::string(bundle) + "_")) return true;
    return false;
  });
  if (!ours) return false;
  static const std::regex kLeftOver(
      // the received body; a download's temporary file of earlier versions; a temporary file of
      // AtomicFile (downloads and conversions), which names its process
      R"(.*(~received|\.[0-9a-f]{12}\.part|\.tmp-([0-9]+)-[0-9]+))");
  std::cmatch match;
  if (!std::regex_match(name.data(), name.data() + name.size(), match, kLeftOver)) return false;
  // Group 2 takes part only in the .tmp- form: "mainscene_android_12.tmp-345-6" gives process 345.
  // The other two forms carry no process number and count as left over at once.
  if (match[2].matched) {
    // A conversion's file names its process: one still running may be writing it.
    const long pid = std::strtol(match[2].str().c_str(), nullptr, 10);
    if (pid == static_cast<long>(::getpid())) return false;
    // Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it does
    // but belongs to another user. The test for a positive number matters because kill treats 0
    // and negative values as process groups.
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return false;
  }
  return true;
}

// Looks at the directory's direct entries only and returns how many files it deleted. A directory
// that cannot be opened gives an empty loop and 0, and a file that cannot be removed is left
// without being counted.
int LoadSceneManager::RemoveLeftOverFiles(const std::string& directory) {
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!IsLeftOverFile(name)) continue;
    std::error_code remove_ec;
    if (fs::remove(entry.path(), remove_ec)) {
      Debug::Log("LoadSceneManager: removed '" + entry.path().string() + "', left by an interrupted download or conversion");
      ++removed;
    }
  }
  return removed;
}

// Sets the final status and unloads the bundle when the scene load completes, whether it succeeded
// or not. The callback captures the bundle and nothing of the launcher, whose object may be gone
// with its scene by then.
void LoadSceneManager::UnloadWhenLoaded(const std::shared_ptr<SceneLoadOperation>& load, AssetBundle* bundle) {
  load->OnCompleted([held = Ref<AssetBundle>(bundle)](AsyncOperation& done) {
    const bool loaded = static_cast<SceneLoadOperation&>(done).error().empty();
    LaunchStatus::Set(loaded ? launch_stage::kDone : launch_stage::kFailed, loaded ? 1.0 : 0.0);
    // The Ref is tested because the bundle may have been unloaded elsewhere in the meantime.
    if (AssetBundle* open = held.get()) open->Unload(true);
  });
}

// Reports unusable settings on the log and returns an empty text, which LoadAssetBundle takes as
// the sign that no server is set.
std::string LoadSceneManager::RemoteSceneDirectory() {
  try {
    return SceneLayout::Directory(ContentSettings::Current().Base(AppChannel::IsRelease), AppChannel::AppVersion);
  } catch (const ContentSettingsError& error) {
    Debug::LogError(std::string("LoadSceneManager: ") + error.what());
    return {};
  }
}

// Gathers the unset references into a single warning. They are not an error, because the launcher
// tests its references before use and passes over the empty ones.
void LoadSceneManager::ReportUnsetReferences() const {
  // Every registered reference the scene should set; the launcher picks progressBar and
  // progressLabel itself, and finds messageManager on its own object.
  constexpr std::string_view kChosenHere[] = {"progressBar", "progressLabel", "messageManager"};
  std::string unset;
  for (const FieldInfo* field : GetType().AllFields()) {
    if (field->kind != "reference" || std::ranges::find(kChosenHere, field->name) != std::end(kChosenHere)) continue;
    if (!field->Get(this).is_null()) continue;
    if (!unset.empty()) unset += ", ";
    unset += field->name;
  }
  if (!unset.empty())
    Debug::LogWarning("LoadSceneManager on '" + gameObject()->name() + "': the scene does not set " + unset +
                      "; those parts of the launcher are passed over");
}

}  // namespace sandtray
