#include "module/launch/LoadSceneManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "module/launch/AppChannel.h"
#include "module/launch/AppInitManager.h"
#include "module/launch/ContentSettings.h"
#include "module/launch/UserCtrl.h"
#include "module/net/HttpRequestManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/Resources.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/host/HostMessage.h"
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
constexpr const char* kMessageKey = "message";
constexpr const char* kNormalExitKey = "NormalExit";
constexpr const char* kLauncherScene = "LoadingScene";

constexpr float kIntroAlpha = 0.8f;
constexpr float kIntroSeconds = 2.0f;
// From this scene-load progress on the scene is built and waits only for its activation.
constexpr float kSceneBuiltProgress = 0.9f;

// One row per product: its version file, main scene and scene bundle names.
struct Product {
  std::string_view key;
  const char* version_file;
  const char* scene;
  const char* android_bundle;
  const char* other_bundle;
};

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

std::string Percent(float progress) {
  // Not a number, or below zero, reads as nothing done.
  const float clamped = progress >= 0.0f ? std::min(progress, 1.0f) : 0.0f;
  return std::to_string(static_cast<int>(clamped * 100.0f)) + "%";
}

// True for the UTF-8 bytes that continue a character.
bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void LoadSceneManager::Awake() { ReportUnsetReferences(); }

void LoadSceneManager::Start() {
  // Leaving full-screen mode and choosing quality level 0 have no counterpart in the headless
  // engine: the host owns the window, and nothing here is drawn at a quality level.
  ClickAndTriggerEvent();
  SetData();
  ab_url = RemoteSceneDirectory();

  const std::string message = PlayerPrefs::GetString(kMessageKey, "");
  Debug::Log("#trc#==>当前message：" + message);
  messageManager = GetComponent<HostMessage>();
  if (messageManager)
    messageManager->SendToHost(message);
  else
    Debug::LogError("LoadSceneManager: the object '" + gameObject()->name() +
                    "' has no HostMessage component; the stored message is not sent to the host");
  if (!message.empty()) {
    Debug::Log("#trc#==>重置message");
    PlayerPrefs::SetString(kMessageKey, "");
    PlayerPrefs::SetString(kNormalExitKey, "true");
    if (HttpRequestManager* http = HttpRequestManager::Instance()) http->Init();
  }

  AssetBundle::UnloadAllAssetBundles(true);
  Resources::UnloadUnusedAssets();
  if (my_Quit) my_Quit->gameObject()->SetActive(true);
}

void LoadSceneManager::Update() {
  if (!shouldLoadAB || hasNetwork) return;
  hasNetwork = Application::internetReachability() != NetworkReachability::NotReachable;
  if (!hasNetwork) return;
  Debug::Log("Has Network!");
  StartRoutine("LoadAssetBundle", LoadAssetBundle());
}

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
  productName = http->GetRoute().value_or("");
  AppChannel::AppRole = http->GetRole();
  APPGO();
}

void LoadSceneManager::APPGO() {
  Debug::Log("#trc#==>当前选择app： " + productName);
  const Product* product = FindProduct(productName);
  if (product == nullptr) return;

  if (productName == "Tavimor") {
    SetShown(tvmGO, true);
    SetShown(qmsbGO, false);
    SetShown(qmsbGO_new, false);
    progressBar = progressBar_tvm;
    progressLabel = progressLabel_tvm;
    SetProgressLabelShown(true);
    PlayIntro(intro1, intro2, intro3);
    SetAtlasSprite(my_QuitImage, "QuitButton@3x");
    SetAtlasSprite(LoadingLabel_tvm, "正在获取资源版本信息…");
  } else {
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

  scenedata.SceneName = product->scene;
  scenedata.MainSceneABName =
      Application::platform() == RuntimePlatform::Android ? product->android_bundle : product->other_bundle;
  scenedata.versonName = product->version_file;
  scenedata.ab_Path = Application::persistentDataPath() + "/";
  shouldLoadAB = true;
}

void LoadSceneManager::SetData(bool hide_test_buttons) {
  for (const Ref<Button>* button : {&testBtn, &testBtnSX, &testBtnSXZB})
    if (*button) (*button)->gameObject()->SetActive(!hide_test_buttons);
  if (hide_test_buttons) return;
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
  IsQMSBNewLoading = false;
  HttpRequestManager* http = HttpRequestManager::Instance();
  if (http == nullptr) return;
  try {
    const std::string from = http->GetAppFrom();
    const std::string path = productName == "Sablo" && from == "H5" ? http->GetPath() : std::string();
    IsQMSBNewLoading = IsNewLoadingStyle(productName, from, path);
  } catch (const ParameterParseError& error) {
    Debug::LogError(std::string("LoadSceneManager: the stored parameter text is not valid JSON (") + error.reason() +
                    "); the classic loading style is used");
  }
}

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

Routine LoadSceneManager::LoadAssetBundle() {
  if (ab_url.empty()) {
    Debug::LogError("LoadSceneManager: no content server address is set; the version of '" + productName +
                    "' cannot be fetched");
    co_return;
  }
  const std::string url = ab_url + scenedata.versonName;
  std::shared_ptr<WebRequest> request;
  try {
    request = WebRequest::Get(url);
    co_await request->SendWebRequest();
  } catch (const std::exception& error) {
    Debug::LogError("LoadSceneManager: cannot request '" + url + "': " + error.what());
    co_return;
  }
  if (request->result() != WebRequestResult::Success) {
    Debug::LogError(request->error());
    co_return;
  }

  // The version names a local file: refuse it before it reaches a path (or the log).
  const std::string version = request->downloadHandler()->text();
  if (const std::string refusal = VersionRefusal(version); !refusal.empty()) {
    Debug::LogError("LoadSceneManager: the version text of '" + url + "' is refused: " + refusal);
    co_return;
  }
  Debug::Log("#trc#==>当前场景资源AB的版本号： " + version);
  const std::string versioned = scenedata.MainSceneABName + "_" + version;
  ab_Path = scenedata.ab_Path + versioned;
  Debug::Log("#trc#==>当前场景资源AB的版本： " + versioned);
  if (UserCtrl* user = UserCtrl::Instance()) user->SetSceneABVersion(versioned);

  std::error_code ec;
  if (fs::is_regular_file(ab_Path, ec)) {
    Debug::Log("存在场景资源，不需要更新");
    StartRoutine("LoadScene", LoadScene());
  } else {
    Debug::Log("检测到版本不同，更新场景资源");
    scenedata.MainSceneABName += "_" + version;
    StartRoutine("Get", Get());
  }
}

Routine LoadSceneManager::Get() {
  SetAtlasSprite(LoadingLabel_tvm, "正在下载更新资源…");
  SetAtlasSprite(LoadingLabel_qmsb, "正在下载更新资源…");
  SetLabel(LoadingLabel_qmsb_new, "沙盘更新中...");
  Debug::Log("Into Function: Get()");

  // The handler writes a temporary file beside the target and renames it only once the body is
  // complete: a failed or cancelled download never leaves a file under the versioned name.
  const std::string url = ab_url + scenedata.MainSceneABName;
  auto handler = std::make_shared<DownloadHandlerFile>(scenedata.ab_Path + scenedata.MainSceneABName);
  handler->removeFileOnAbort = true;
  std::shared_ptr<WebRequest> request;
  try {
    request = WebRequest::Create(url);
    request->SetDownloadHandler(handler);
    request->SendWebRequest();
  } catch (const std::exception& error) {
    Debug::LogError("LoadSceneManager: cannot request '" + url + "': " + error.what());
    co_return;
  }
  currentState = 1;
  m_webRequest = request;

  while (!request->isDone()) {
    const float progress = request->downloadProgress();
    Debug::Log(fmt::format("Progress: {}", progress));
    if (progressBar) progressBar->SetValue(progress);
    SetProgressLabelShown(true);
    SetLabel(progressLabel, DownloadProgressText(progress));
    co_await NextFrame{};
  }
  if (request->result() != WebRequestResult::Success) {
    Debug::LogError(request->error());
    co_return;
  }

  if (IsQMSBNewLoading) SetProgressLabelShown(false);
  SetAtlasSprite(LoadingLabel_tvm, "正在解压中…");
  SetAtlasSprite(LoadingLabel_qmsb, "正在解压中…");
  SetLabel(LoadingLabel_qmsb_new, "沙盘加载中...");
  Debug::Log("Download Finished!");

  // A failed conversion logs its own error and leaves the file as downloaded; the download form
  // opens as well (decompressed in memory), and a file that is no bundle is refused there.
  auto recompress = AssetBundle::RecompressAssetBundleAsync(ab_Path, ab_Path, 0, ThreadPriority::High);
  co_await recompress;
  if (recompress->success()) Debug::Log("Recompress Finished!");

  auto open = AssetBundle::LoadFromFileAsync(ab_Path);
  co_await open;
  Debug::Log("Bundle Load Finished");
  AssetBundle* bundle = TakeBundle(*open);
  if (bundle == nullptr) co_return;
  Debug::Log("Create assetBundle var Finished");

  async = SceneManager::LoadSceneAsync(scenedata.SceneName);
  UnloadWhenLoaded(async, bundle);
  while (!async->isDone()) co_await NextFrame{};
}

Routine LoadSceneManager::LoadScene() {
  currentState = 2;
  if (my_Quit) my_Quit->gameObject()->SetActive(false);
  if (productName == "Tavimor") {
    SetAtlasSprite(LoadingLabel_tvm, "正在前往Tavimor…");
  } else if (productName == "Sablo" || productName == "SabloLive") {
    SetAtlasSprite(LoadingLabel_tvm, "正在开启心理沙盘…");
    if (productName == "Sablo") SetLabel(LoadingLabel_qmsb_new, "沙盘加载中...");
  }
  Debug::Log("Load ab from disk");

  auto open = AssetBundle::LoadFromFileAsync(ab_Path);
  co_await open;
  AssetBundle* bundle = TakeBundle(*open);
  if (bundle == nullptr) co_return;

  async = SceneManager::LoadSceneAsync(scenedata.SceneName);
  async->allowSceneActivation = true;
  UnloadWhenLoaded(async, bundle);
  while (!async->isDone()) {
    const float progress = async->progress();
    if (progressBar) progressBar->SetValue(LoadProgressBarValue(progress));
    if (!IsQMSBNewLoading) SetLabel(progressLabel, LoadProgressText(progress));
    co_await NextFrame{};
  }
}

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

std::string LoadSceneManager::VersionRefusal(std::string_view version) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const auto byte = static_cast<unsigned char>(version[i]);
    if (!IsContinuationByte(byte)) ++characters;
    if (byte == '/' || byte == '\\') return "it contains a path separator";
    if (byte == 0) return "it contains a NUL character";
    if (byte < 0x20 || byte == 0x7F) return "it contains a control character";
    // U+0080 to U+009F, the second set of control characters, as UTF-8.
    if (byte == 0xC2 && i + 1 < version.size() && static_cast<unsigned char>(version[i + 1]) <= 0x9F &&
        IsContinuationByte(static_cast<unsigned char>(version[i + 1])))
      return "it contains a control character";
  }
  if (version.find("..") != std::string_view::npos) return "it contains \"..\"";
  if (characters > kMaxVersionLength)
    return "it is longer than " + std::to_string(kMaxVersionLength) + " characters";
  return {};
}

void LoadSceneManager::OnMyQuit() {
  PlayerPrefs::SetString(kMessageKey, "Quit");
  SetShown(tvmGO, false);
  SetShown(qmsbGO, false);
  if (currentState == 1) {
    StopRoutine("Get");
    // Disposing aborts a running download; its temporary file goes with it.
    if (m_webRequest) m_webRequest->Dispose();
    currentState = 0;
  }
  AppInitManager::AppFirstInit = false;
  SceneManager::LoadSceneAsync(kLauncherScene);
}

void LoadSceneManager::OnQuitBut() {
  PlayerPrefs::SetString(kMessageKey, "Quit");
  SetShown(tvmGO, false);
  SetShown(qmsbGO, false);
  AppInitManager::AppFirstInit = false;
  SceneManager::LoadSceneAsync(kLauncherScene);
  SetShown(UpdateTips, false);
}

void LoadSceneManager::OnUpdateBut() {
  StartRoutine("Get", Get());
  SetShown(UpdateTips, false);
}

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

void LoadSceneManager::PlayIntro(const Ref<Image>& first, const Ref<Image>& second, const Ref<Image>& third) {
  Sequence sequence = Tweens::NewSequence();
  for (const Ref<Image>* image : {&first, &second, &third})
    if (*image) sequence.Append(Tweens::Fade(image->get(), kIntroAlpha, kIntroSeconds));
  sequence.Play();
}

AssetBundle* LoadSceneManager::TakeBundle(const AssetBundleCreateRequest& request) {
  AssetBundle* bundle = request.assetBundle();
  if (bundle != nullptr) return bundle;
  // The request has logged why. A file that is not a bundle, or a damaged one, would be taken
  // for the complete build at every later launch; removing it lets the next one download it.
  const BundleResult result = request.result();
  if (result == BundleResult::NotABundle || result == BundleResult::Damaged) {
    std::error_code ec;
    if (fs::remove(request.path(), ec))
      Debug::LogWarning("LoadSceneManager: removed the unusable scene bundle '" + request.path() +
                        "'; the next launch downloads it again");
  }
  Debug::LogError("LoadSceneManager: the scene bundle '" + request.path() + "' cannot be opened; the launch stops");
  return nullptr;
}

void LoadSceneManager::UnloadWhenLoaded(const std::shared_ptr<SceneLoadOperation>& load, AssetBundle* bundle) {
  load->OnCompleted([held = Ref<AssetBundle>(bundle)](AsyncOperation&) {
    if (AssetBundle* open = held.get()) open->Unload(true);
  });
}

std::string LoadSceneManager::RemoteSceneDirectory() {
  try {
    return ContentSettings::Current().Base(AppChannel::IsRelease) + AppChannel::AppVersion + "/Scene/";
  } catch (const ContentSettingsError& error) {
    Debug::LogError(std::string("LoadSceneManager: ") + error.what());
    return {};
  }
}

void LoadSceneManager::ReportUnsetReferences() const {
  const std::pair<const char*, bool> references[] = {
      {"progressBar_tvm", progressBar_tvm.get() != nullptr},
      {"progressLabel_tvm", progressLabel_tvm.get() != nullptr},
      {"progressBar_qmsb", progressBar_qmsb.get() != nullptr},
      {"progressLabel_qmsb", progressLabel_qmsb.get() != nullptr},
      {"progressBar_qmsb_new", progressBar_qmsb_new.get() != nullptr},
      {"progressLabel_qmsb_new", progressLabel_qmsb_new.get() != nullptr},
      {"tvmGO", tvmGO.get() != nullptr},
      {"qmsbGO", qmsbGO.get() != nullptr},
      {"qmsbGO_new", qmsbGO_new.get() != nullptr},
      {"intro1", intro1.get() != nullptr},
      {"intro2", intro2.get() != nullptr},
      {"intro3", intro3.get() != nullptr},
      {"intro4", intro4.get() != nullptr},
      {"intro5", intro5.get() != nullptr},
      {"intro6", intro6.get() != nullptr},
      {"LoadingLabel_tvm", LoadingLabel_tvm.get() != nullptr},
      {"LoadingLabel_qmsb", LoadingLabel_qmsb.get() != nullptr},
      {"LoadingLabel_qmsb_new", LoadingLabel_qmsb_new.get() != nullptr},
      {"my_Quit", my_Quit.get() != nullptr},
      {"my_QuitImage", my_QuitImage.get() != nullptr},
      {"testBtn", testBtn.get() != nullptr},
      {"testBtnSX", testBtnSX.get() != nullptr},
      {"testBtnSXZB", testBtnSXZB.get() != nullptr},
      {"UpdateTips", UpdateTips.get() != nullptr},
      {"tipstext", tipstext.get() != nullptr},
      {"updateBut", updateBut.get() != nullptr},
      {"quitBut", quitBut.get() != nullptr},
  };
  std::string unset;
  for (const auto& [name, set] : references) {
    if (set) continue;
    if (!unset.empty()) unset += ", ";
    unset += name;
  }
  if (!unset.empty())
    Debug::LogWarning("LoadSceneManager on '" + gameObject()->name() + "': the scene does not set " + unset +
                      "; those parts of the launcher are passed over");
}

}  // namespace sandtray
