#pragma once

#include <concepts>
#include <functional>

#include <glm/vec3.hpp>

#include "platform/scene/Object.h"
#include "platform/scene/TypeDeclare.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tween.h"

namespace sandtray {

class Camera;
class Transform;

// An object whose opacity can be faded: a graphic (its colour's alpha) or a group of them.
// Any engine object type with these two members can be passed to Tweens::Fade; it needs no
// base class and this library does not need to know it.
template <class T>
concept AlphaTarget = std::derived_from<T, Object> && requires(T& target, const T& reading, float alpha) {
  { reading.alpha() } -> std::convertible_to<float>;
  target.SetAlpha(alpha);
};

// Makes tweens: each animates one value of one target from the value it has when the tween
// starts to `to` over `duration` seconds of scaled time, with the OutQuad ease, and runs at
// once (see Tween for easing, delay, callback; Sequence for running several in a row).
//
// Targets are held weakly: a tween whose target is destroyed ends quietly. A null or destroyed
// target, a duration that is negative or not finite, or an end value that is not finite is
// refused: an error naming the factory and the problem is logged and an empty (inactive)
// handle is returned. A duration of 0 reaches the end value in the next tween pass. Making a
// tween without a running engine throws std::logic_error. Main thread only.
class Tweens {
  SANDTRAY_STATIC_TYPE(Tweens)

 public:
  // World position (Transform::SetPosition) and local position.
  static Tween Move(const Ref<Transform>& transform, const glm::vec3& to, float duration);
  static Tween LocalMove(const Ref<Transform>& transform, const glm::vec3& to, float duration);
  // World and local rotation to Euler angles in degrees. Each axis turns the shorter way round
  // from the angles the rotation reads as when the tween starts (350 to 10 passes through 0);
  // the last write is `to` exactly.
  static Tween Rotate(const Ref<Transform>& transform, const glm::vec3& to, float duration);
  static Tween LocalRotate(const Ref<Transform>& transform, const glm::vec3& to, float duration);
  // Local scale; the float form scales all three axes alike.
  static Tween Scale(const Ref<Transform>& transform, const glm::vec3& to, float duration);
  static Tween Scale(const Ref<Transform>& transform, float to, float duration);
  // A camera's field of view (degrees) and orthographic size.
  static Tween FieldOfView(const Ref<Camera>& camera, float to, float duration);
  static Tween OrthographicSize(const Ref<Camera>& camera, float to, float duration);
  // The opacity of any AlphaTarget (an image, a canvas group).
  template <AlphaTarget T>
  static Tween Fade(T* target, float to, float duration) {
    Ref<T> weak(target);
    return MakeFloat(
        "Fade", Ref<Object>(weak), [weak] { return static_cast<float>(weak->alpha()); },
        [weak](float alpha) { weak->SetAlpha(alpha); }, to, duration);
  }
  // Any float value of `target`, read once by `get` when the tween starts and written by `set`
  // every frame. Both are called only while `target` is alive; an exception from either is
  // logged and ends the tween without its callback.
  static Tween To(const Ref<Object>& target, std::function<float()> get, std::function<void(float)> set, float to,
                  float duration);

  // A new, paused, empty sequence.
  static Sequence NewSequence();

  // Kills every active tween of `target` (also steps waiting in sequences), without callbacks.
  // Returns how many were killed.
  static int Kill(const Object* target);
  static int KillAll();
  // Tweens, sequences and sequence steps still running or waiting.
  static std::size_t ActiveCount();

 private:
  static Tween MakeFloat(const char* factory, const Ref<Object>& target, std::function<float()> get,
                         std::function<void(float)> set, float to, float duration);
};

}  // namespace sandtray
