/*
 * Binds tween handles and their factories to static methods that scripts can call. A factory in
 * Tweens returns a handle, which reaches the script as a record; the script passes that record as
 * the first argument of later calls, and the lambda forwards the call to the handle rebuilt from
 * it. The registrations keep no tween state of their own.
 */
#include <optional>

#include "platform/render/Camera.h"
#include "platform/scene/Transform.h"
#include "platform/scene/TypeBuilder.h"
#include "platform/tween/TweenValues.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace sandtray {

// Scripts make tweens through Tweens and command them through Tween and Sequence, whose
// handles they carry as records (see TweenValues.h); a completion callback is any function.
SANDTRAY_REGISTER(Tween) {
  using E = Ease;
  t.Enum<E>("Ease", {{"Linear", E::Linear},       {"InSine", E::InSine},       {"OutSine", E::OutSine},
                     {"InOutSine", E::InOutSine}, {"InQuad", E::InQuad},       {"OutQuad", E::OutQuad},
                     {"InOutQuad", E::InOutQuad}, {"InCubic", E::InCubic},     {"OutCubic", E::OutCubic},
                     {"InOutCubic", E::InOutCubic}, {"InBack", E::InBack},     {"OutBack", E::OutBack},
                     {"InOutBack", E::InOutBack}});
  // The handle comes by value, and a copy serves as well as the one first returned, since its slot
  // and serial are what name the tween.
  t.StaticMethod("SetEase", [](Tween tween, Ease ease) { return tween.SetEase(ease); });
  t.StaticMethod("SetDelay", [](Tween tween, float seconds) { return tween.SetDelay(seconds); });
  // An empty function is passed on as a null std::function, because a wrapper around it would look
  // like a usable callback. Otherwise the lambda holds its own copy of the script function, so it
  // stays callable after this call returns, and drops the function's result.
  t.StaticMethod("OnComplete", [](Tween tween, ValueFunction callback) {
    return tween.OnComplete(callback ? std::function<void()>([callback] { callback({}); }) : nullptr);
  });
  t.StaticMethod("Pause", [](Tween tween) { return tween.Pause(); });
  t.StaticMethod("Play", [](Tween tween) { return tween.Play(); });
  t.StaticMethod("Kill", [](Tween tween) { tween.Kill(); });
  t.StaticMethod("IsActive", [](Tween tween) { return tween.IsActive(); });
  t.StaticMethod("IsPlaying", [](Tween tween) { return tween.IsPlaying(); });
}

// Commands shared with Tween are registered again because a Sequence record fails the type check
// that TweenIdFrom makes for Tween. By the same check, Append takes a Tween record as its step but
// not a Sequence record.
SANDTRAY_REGISTER(Sequence) {
  t.StaticMethod("Append", [](Sequence sequence, Tween tween) { return sequence.Append(tween); });
  t.StaticMethod("AppendInterval", [](Sequence sequence, float seconds) { return sequence.AppendInterval(seconds); });
  t.StaticMethod("SetDelay", [](Sequence sequence, float seconds) { return sequence.SetDelay(seconds); });
  t.StaticMethod("OnComplete", [](Sequence sequence, ValueFunction callback) {
    return sequence.OnComplete(callback ? std::function<void()>([callback] { callback({}); }) : nullptr);
  });
  t.StaticMethod("Play", [](Sequence sequence) { return sequence.Play(); });
  t.StaticMethod("Pause", [](Sequence sequence) { return sequence.Pause(); });
  t.StaticMethod("Kill", [](Sequence sequence) { sequence.Kill(); });
  t.StaticMethod("IsActive", [](Sequence sequence) { return sequence.IsActive(); });
  t.StaticMethod("IsPlaying", [](Sequence sequence) { return sequence.IsPlaying(); });
}

SANDTRAY_REGISTER(Tweens) {
  t.StaticMethod("Move", [](Transform* target, const glm::vec3& to, float duration) {
    return Tweens::Move(target, to, duration);
  });
  t.StaticMethod("LocalMove", [](Transform* target, const glm::vec3& to, float duration) {
    return Tweens::LocalMove(target, to, duration);
  });
  t.StaticMethod("Rotate", [](Transform* target, const glm::vec3& to, float duration) {
    return Tweens::Rotate(target, to, duration);
  });
  t.StaticMethod("LocalRotate", [](Transform* target, const glm::vec3& to, float duration) {
    return Tweens::LocalRotate(target, to, duration);
  });
  // A number scales all three axes alike.
  t.StaticMethod("Scale", [](Transform* target, const Value& to, float duration) {
    // A number is tested first and spread over the axes, so 2 becomes (2, 2, 2); other values must
    // convert to a vector.
    if (to.is_number()) return Tweens::Scale(target, static_cast<float>(to.AsDouble()), duration);
    return Tweens::Scale(target, ValueTraits<glm::vec3>::From(to), duration);
  });
  t.StaticMethod("FieldOfView", [](Camera* camera, float to, float duration) {
    return Tweens::FieldOfView(camera, to, duration);
  });
  t.StaticMethod("OrthographicSize", [](Camera* camera, float to, float duration) {
    return Tweens::OrthographicSize(camera, to, duration);
  });
  // The opacity of a graphic (an image, a text) or a canvas group.
  t.StaticMethod("Fade", [](Object* target, float to, float duration) {
    // Tweens::Fade is a template resolved at compile time, so the object's dynamic type is found
    // here, and a further fadeable type needs a branch of its own. A null target fails both casts
    // and reaches the throw, while the other factories log it and return an empty handle.
    if (auto* graphic = dynamic_cast<Graphic*>(target)) return Tweens::Fade(graphic, to, duration);
    if (auto* group = dynamic_cast<CanvasGroup*>(target)) return Tweens::Fade(group, to, duration);
    throw ValueError::Expected("Graphic or CanvasGroup", Value(target));
  });
  t.StaticMethod("NewSequence", &Tweens::NewSequence);
  t.StaticMethod("Kill", [](Object* target) { return Tweens::Kill(target); });
  t.StaticMethod("KillAll", &Tweens::KillAll);
}

// Builds every registered type of this folder (tests/layout checks that none is missing).
void RegisterTweenTypes() { RegisterTypes<Tween, Sequence, Tweens>(); }

}  // namespace sandtray
