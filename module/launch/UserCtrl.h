#pragma once

#include <string>
#include <utility>

#include "module/core/SingletonBehaviour.h"
#include "module/launch/UserModel.h"

namespace sandtray {

// The service that owns the user model (one per engine run, see SingletonBehaviour). The model
// is made with the service. Main thread only.
class UserCtrl final : public SingletonBehaviour<UserCtrl> {
  SANDTRAY_TYPE(UserCtrl, SingletonBehaviour<UserCtrl>)

 public:
  UserCtrl() = default;

  // The model's sceneABVersion: bundle name, "_" and version of the scene bundle the last
  // version check chose; empty before one.
  const std::string& SceneABVersion() const { return m_userModel.sceneABVersion; }
  void SetSceneABVersion(std::string version) { m_userModel.sceneABVersion = std::move(version); }

  const UserModel& userModel() const { return m_userModel; }

 private:
  UserModel m_userModel;
};

}  // namespace sandtray
