/*
 * Handles the ways out of the main scene and back into it. TestManager loads the empty scene,
 * EmptySceneManager reports the quit to the host as it wakes and later reloads the main scene on
 * request, and Quit ends the application on the back key.
 */
#include "module/launch/ExitScenes.h"

#include "platform/input/Input.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {

namespace {

// Returns null after logging, so callers must test the result; `who` only names the caller in that
// message.
HostMessage* HostMessageOf(Component& self, const char* who) {
  HostMessage* message = self.GetComponent<HostMessage>();
  if (message == nullptr)
    Debug::LogError(std::string(who) + ": the object '" + self.gameObject()->name() + "' has no HostMessage component");
  return message;
}

}  // namespace

SANDTRAY_REGISTER(EmptySceneManager) {
  t.Message("ReloadMainScene", &EmptySceneManager::ReloadMainScene);
  t.Method("ReloadMainScene", &EmptySceneManager::ReloadMainScene);
}

void EmptySceneManager::Awake() {
  if (HostMessage* message = HostMessageOf(*this, "EmptySceneManager")) message->SendToHost(kQuitMessage);
}

void EmptySceneManager::ReloadMainScene(const std::string& str) {
  (void)str;
  SceneManager::LoadSceneAsync(kMainScene);
}

SANDTRAY_REGISTER(TestManager) {
  t.Message("TestQuitButtonPressed", &TestManager::TestQuitButtonPressed);
  t.Method("TestQuitButtonPressed", &TestManager::TestQuitButtonPressed);
}

// The reference stays empty when the object has no HostMessage, so messageManager() can return
// null.
void TestManager::Awake() { m_message = Ref<HostMessage>(HostMessageOf(*this, "TestManager")); }

void TestManager::TestQuitButtonPressed() { SceneManager::LoadSceneAsync(kEmptyScene); }

SANDTRAY_REGISTER(Quit) {}

void Quit::Update() {
  if (Input::GetKeyDown(KeyCode::Escape)) Application::Quit();
}

}  // namespace sandtray
