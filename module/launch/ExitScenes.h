#pragma once

#include <string>

#include "platform/host/HostMessage.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// The empty scene's controller: tells the host that the user quit, and brings the main scene
// back when the host asks. Main thread only.
class EmptySceneManager final : public Behaviour {
  SANDTRAY_TYPE(EmptySceneManager, Behaviour)

 public:
  static constexpr const char* kQuitMessage = "Quit";
  static constexpr const char* kMainScene = "MainScene";

  EmptySceneManager() = default;

  // Sends "Quit" to the host through the HostMessage component of its own object (an error
  // names the object when it has none).
  void Awake() override;
  // Loads "MainScene" asynchronously; the argument is ignored. The host calls it by name over
  // the host channel.
  void ReloadMainScene(const std::string& str);
};

// A test quit button's target: takes the host message component of its object at creation and
// goes to the empty scene when pressed. Main thread only.
class TestManager final : public Behaviour {
  SANDTRAY_TYPE(TestManager, Behaviour)

 public:
  static constexpr const char* kEmptyScene = "EmptyScene";

  TestManager() = default;

  void Awake() override;
  // Loads "EmptyScene" asynchronously.
  void TestQuitButtonPressed();

  HostMessage* messageManager() const { return m_message.get(); }

 private:
  Ref<HostMessage> m_message;
};

// The device back key: quits the application in the frame Escape went down. Main thread only.
class Quit final : public Behaviour {
  SANDTRAY_TYPE(Quit, Behaviour)

 public:
  Quit() = default;
  void Update() override;
};

}  // namespace sandtray
