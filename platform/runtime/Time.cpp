/*
 * Answers time queries from the TimeState held by the running Engine and registers them as static
 * properties. The getters read that state anew on each call, while realtimeSinceStartup asks the
 * engine's clock directly. While in_fixed_step is set, time and deltaTime return the fixed values,
 * so the same call suits code run in either kind of step; the unscaled pair does not switch. The
 * two setters clamp their input before storing it.
 */
#include "platform/runtime/Time.h"

#include <algorithm>

#include "platform/runtime/Engine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

SANDTRAY_REGISTER(Time) {
  t.StaticProperty("time", &Time::time);
  t.StaticProperty("deltaTime", &Time::deltaTime);
  t.StaticProperty("unscaledTime", &Time::unscaledTime);
  t.StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime);
  t.StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup);
  t.StaticProperty("fixedTime", &Time::fixedTime);
  t.StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::SetFixedDeltaTime);
  t.StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale);
  t.StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime);
  t.StaticProperty("frameCount", &Time::frameCount);
  t.StaticProperty("inFixedTimeStep", &Time::inFixedTimeStep);
}

namespace {
Engine::TimeState& T() { return Engine::Current().time; }
}  // namespace

double Time::time() { return T().in_fixed_step ? T().fixed_time : T().time; }
float Time::deltaTime() { return T().in_fixed_step ? T().fixed_delta : T().delta; }
double Time::unscaledTime() { return T().unscaled_time; }
float Time::unscaledDeltaTime() { return T().unscaled_delta; }
double Time::realtimeSinceStartup() { return Engine::Current().clock().Now(); }
double Time::fixedTime() { return T().fixed_time; }
float Time::fixedDeltaTime() { return T().fixed_delta; }
// A step of 0 would never advance fixed time, so the value has a floor: passing 0 stores 0.0001.
void Time::SetFixedDeltaTime(float seconds) { T().fixed_delta = std::max(seconds, 0.0001f); }
float Time::timeScale() { return T().time_scale; }
void Time::SetTimeScale(float scale) { T().time_scale = std::max(scale, 0.0f); }
float Time::maximumDeltaTime() { return T().max_delta; }
std::int64_t Time::frameCount() { return T().frame; }
bool Time::inFixedTimeStep() { return T().in_fixed_step; }

}  // namespace sandtray
