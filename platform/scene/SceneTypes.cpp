#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterSceneTypes() {
  RegisterTypes<Component,
                Behaviour,
                Transform,
                RectTransform,
                GameObject,
                Time,
                Application,
                Debug,
                PlayerPrefs,
                SceneManager>();
}

}  // namespace sandtray
