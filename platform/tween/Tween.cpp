/*
 * Forwards commands on a tween handle to the installed TweenManager, which holds the tween's state
 * under the handle's id. Setters go through ActiveManager and log the manager's message when it
 * refuses; Kill and the queries ask the manager directly, since it handles ended ids itself.
 */
#include "platform/tween/Tween.h"

#include <string>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

void Report(const char* command, const char* problem) {
  if (problem) Debug::LogError(std::string("Tween::") + command + ": " + problem);
}

// Commands on an inactive handle do nothing: a factory that refused its input has already
// logged why, and a tween that ended needs no more settings.
TweenManager* ActiveManager(TweenId id) {
  // Installed gives null when no engine runs, where Current would throw, so handles may outlive
  // the engine.
  auto* manager = TweenManager::Installed();
  return manager && manager->IsActive(id) ? manager : nullptr;
}

}  // namespace

Tween& Tween::SetEase(Ease ease) {
  if (auto* manager = ActiveManager(m_id)) Report("SetEase", manager->SetEase(m_id, ease));
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (auto* manager = ActiveManager(m_id)) Report("SetDelay", manager->SetDelay(m_id, seconds));
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  if (auto* manager = ActiveManager(m_id)) Report("OnComplete", manager->SetOnComplete(m_id, std::move(callback)));
  return *this;
}

Tween& Tween::Pause() {
  if (auto* manager = ActiveManager(m_id)) Report("Pause", manager->SetPaused(m_id, true));
  return *this;
}

Tween& Tween::Play() {
  if (auto* manager = ActiveManager(m_id)) Report("Play", manager->SetPaused(m_id, false));
  return *this;
}

// The manager only marks the tween dead here; Advance frees its slot later, and a reused slot gets
// a new serial that old handles do not match.
void Tween::Kill() {
  if (auto* manager = TweenManager::Installed()) manager->Kill(m_id);
}

bool Tween::IsActive() const {
  auto* manager = TweenManager::Installed();
  return manager && manager->IsActive(m_id);
}

bool Tween::IsPlaying() const {
  auto* manager = TweenManager::Installed();
  return manager && manager->IsPlaying(m_id);
}

}  // namespace sandtray
