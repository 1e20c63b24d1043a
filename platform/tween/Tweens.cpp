/*
 * Checks the arguments of each tween factory, has the running engine's TweenManager create the
 * tween, and wraps the returned id in a handle. Accept runs before TweenManager::Current, so
 * refused arguments are logged without installing the manager or throwing for lack of an engine.
 * The kill and count functions go through Installed instead, so they neither install a manager nor
 * throw.
 */
#include "platform/tween/Tweens.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "platform/render/Camera.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Checks what every factory takes; logs the first problem and returns false.
bool Accept(const char* factory, const char* target_name, const Object* target, bool end_finite, float duration) {
  std::string problem;
  // Only the first problem found is reported, so a null target hides a bad duration. The isfinite
  // test is needed beside the comparison because NaN < 0 is false; a duration of 0 passes.
  if (!target) {
    problem = fmt::format("the {} is null or destroyed", target_name);
  } else if (!std::isfinite(duration) || duration < 0) {
    problem = fmt::format("the duration must be a finite number of seconds, 0 or more (got {})", duration);
  } else if (!end_finite) {
    problem = "the end value is not a finite number";
  } else {
    return true;
  }
  Debug::LogError(fmt::format("Tweens::{}: {}", factory, problem));
  return false;
}

}  // namespace

Tween Tweens::Move(const Ref<Transform>& transform, const glm::vec3& to, float duration) {
  if (!Accept("Move", "transform", transform.get(), Finite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::Position, transform, to, duration));
}

Tween Tweens::LocalMove(const Ref<Transform>& transform, const glm::vec3& to, float duration) {
  if (!Accept("LocalMove", "transform", transform.get(), Finite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::LocalPosition, transform, to, duration));
}

Tween Tweens::Rotate(const Ref<Transform>& transform, const glm::vec3& to, float duration) {
  if (!Accept("Rotate", "transform", transform.get(), Finite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::Rotation, transform, to, duration));
}

Tween Tweens::LocalRotate(const Ref<Transform>& transform, const glm::vec3& to, float duration) {
  if (!Accept("LocalRotate", "transform", transform.get(), Finite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::LocalRotation, transform, to, duration));
}

Tween Tweens::Scale(const Ref<Transform>& transform, const glm::vec3& to, float duration) {
  if (!Accept("Scale", "transform", transform.get(), Finite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::Scale, transform, to, duration));
}

Tween Tweens::Scale(const Ref<Transform>& transform, float to, float duration) {
  // The number is checked after it is spread: 2 becomes (2, 2, 2), and a NaN is refused by the
  // Finite test of the vector form.
  return Scale(transform, glm::vec3(to), duration);
}

Tween Tweens::FieldOfView(const Ref<Camera>& camera, float to, float duration) {
  if (!Accept("FieldOfView", "camera", camera.get(), std::isfinite(to), duration)) return {};
  // Create takes a vector for every kind, so an end value of 60 is passed as (60, 0, 0).
  return Tween(TweenManager::Current().Create(TweenKind::FieldOfView, camera, glm::vec3(to, 0, 0), duration));
}

Tween Tweens::OrthographicSize(const Ref<Camera>& camera, float to, float duration) {
  if (!Accept("OrthographicSize", "camera", camera.get(), std::isfinite(to), duration)) return {};
  return Tween(TweenManager::Current().Create(TweenKind::OrthographicSize, camera, glm::vec3(to, 0, 0), duration));
}

Tween Tweens::To(const Ref<Object>& target, std::function<float()> get, std::function<void(float)> set, float to,
                 float duration) {
  return MakeFloat("To", target, std::move(get), std::move(set), to, duration);
}

Tween Tweens::MakeFloat(const char* factory, const Ref<Object>& target, std::function<float()> get,
                        std::function<void(float)> set, float to, float duration) {
  if (!Accept(factory, "target", target.get(), std::isfinite(to), duration)) return {};
  // Tested before Create, so a refused call leaves no Float tween without accessors behind. When
  // both are empty, the message names the getter.
  if (!get || !set) {
    Debug::LogError(fmt::format("Tweens::{}: the {} is empty", factory, !get ? "getter" : "setter"));
    return {};
  }
  TweenManager& manager = TweenManager::Current();
  TweenId id = manager.Create(TweenKind::Float, target, glm::vec3(to, 0, 0), duration);
  // Must directly follow Create: no tween pass runs between the two calls, so the getter is in
  // place before the start value is read.
  manager.SetAccessors(id, std::move(get), std::move(set));
  return Tween(id);
}

Sequence Tweens::NewSequence() {
  // There is nothing to check with Accept: a sequence has no target, and its end value and
  // duration are placeholders, as the values to animate belong to its steps.
  return Sequence(TweenManager::Current().Create(TweenKind::Sequence, nullptr, glm::vec3(0.0f), 0.0f));
}

int Tweens::Kill(const Object* target) {
  // Without an installed manager there are no tweens to kill, so the answer is 0; Current would
  // throw when no engine runs.
  auto* manager = TweenManager::Installed();
  return manager ? manager->KillTarget(target) : 0;
}

int Tweens::KillAll() {
  auto* manager = TweenManager::Installed();
  return manager ? manager->KillAll() : 0;
}

std::size_t Tweens::ActiveCount() {
  auto* manager = TweenManager::Installed();
  return manager ? manager->ActiveCount() : 0;
}

}  // namespace sandtray
