/*
 * Forwards commands on a sequence handle to the installed TweenManager, which holds the steps and
 * their state, while the handle carries only an id. Commands that change a sequence first check
 * that the id is still active, then log the message the manager returns when it refuses.
 */
#include "platform/tween/Sequence.h"

#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

void Report(const char* command, const char* problem) {
  if (problem) Debug::LogError(std::string("Sequence::") + command + ": " + problem);
}

TweenManager* ActiveManager(TweenId id) {
  auto* manager = TweenManager::Installed();
  return manager && manager->IsActive(id) ? manager : nullptr;
}

}  // namespace

Sequence& Sequence::Append(const Tween& tween) {
  // Unlike the other commands this one reports an inactive sequence: the step would be lost.
  auto* manager = TweenManager::Installed();
  if (!manager || !manager->IsActive(m_id)) {
    Report("Append", "the sequence is not active (empty, ended or killed)");
    return *this;
  }
  Report("Append", manager->Append(m_id, tween.id()));
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  auto* manager = ActiveManager(m_id);
  if (!manager) {
    Report("AppendInterval", "the sequence is not active (empty, ended or killed)");
    return *this;
  }
  // NaN would pass the sign test alone. Checking before Create means a refused interval leaves no
  // stray wait behind.
  if (!std::isfinite(seconds) || seconds < 0) {
    Report("AppendInterval", "the interval must be a finite number of seconds, 0 or more");
    return *this;
  }
  // The new wait has not advanced, so Append accepts it. A wait of 0 ends as soon as it is reached
  // and hands its frame time on to the next step.
  TweenId wait = manager->Create(TweenKind::Interval, nullptr, glm::vec3(0.0f), seconds);
  Report("AppendInterval", manager->Append(m_id, wait));
  return *this;
}

// A paused sequence gathers no time, so the delay can still change until a pass has advanced it
// after Play.
Sequence& Sequence::SetDelay(float seconds) {
  if (auto* manager = ActiveManager(m_id)) Report("SetDelay", manager->SetDelay(m_id, seconds));
  return *this;
}

Sequence& Sequence::OnComplete(std::function<void()> callback) {
  if (auto* manager = ActiveManager(m_id)) Report("OnComplete", manager->SetOnComplete(m_id, std::move(callback)));
  return *this;
}

Sequence& Sequence::Play() {
  if (auto* manager = ActiveManager(m_id)) Report("Play", manager->SetPaused(m_id, false));
  return *this;
}

Sequence& Sequence::Pause() {
  if (auto* manager = ActiveManager(m_id)) Report("Pause", manager->SetPaused(m_id, true));
  return *this;
}

void Sequence::Kill() {
  if (auto* manager = TweenManager::Installed()) manager->Kill(m_id);
}

bool Sequence::IsActive() const {
  auto* manager = TweenManager::Installed();
  return manager && manager->IsActive(m_id);
}

// Also true while the delay after Play is running out.
bool Sequence::IsPlaying() const {
  auto* manager = TweenManager::Installed();
  return manager && manager->IsPlaying(m_id);
}

}  // namespace sandtray
