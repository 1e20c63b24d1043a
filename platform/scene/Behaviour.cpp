/*
 * Switches behaviours on and off and passes their routines to the engine's routine runner.
 * SetEnabled always agrees with the activation code in GameObject through m_enable_called, which
 * pairs each OnEnable with one OnDisable whichever side triggers it.
 */
#include "platform/scene/Behaviour.h"

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Behaviour) {
  t.Field<bool>("enabled", [](const Behaviour& b) { return b.m_enabled; },
                   [](Behaviour& b, bool v) { b.m_enabled = v; });
  // Documents set the flag before the object wakes; scripts switch it (OnEnable, OnDisable).
  t.Property("enabled", [](const Behaviour& b) { return b.m_enabled; }, &Behaviour::SetEnabled);
  t.Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
}

void Behaviour::SetEnabled(bool enabled) {
  if (m_enabled == enabled || destroying()) return;
  m_enabled = enabled;
  GameObject* go = gameObject();
  // On an inactive object, or before Awake, only the flag changes; activation reads m_enabled
  // later and calls OnEnable then.
  if (!go || !go->activeInHierarchy() || !m_awoken) return;
  Engine& engine = Engine::Current();
  if (enabled && !m_enable_called) {
    // Set before the hook runs, so an OnEnable that calls SetEnabled(false) takes the other branch
    // and gets its OnDisable.
    m_enable_called = true;
    engine.OnBehaviourEnabled(this);
    Engine::Guard("OnEnable", this, [&] { OnEnable(); });
  } else if (!enabled && m_enable_called) {
    m_enable_called = false;
    engine.OnBehaviourDisabled(this);
    Engine::Guard("OnDisable", this, [&] { OnDisable(); });
  }
}

// False for a behaviour that has no object.
bool Behaviour::isActiveAndEnabled() const {
  return m_enabled && gameObject() && gameObject()->activeInHierarchy();
}

// Whether the behaviour is enabled is not checked, only its object's state and its own
// destruction.
RoutineHandle Behaviour::StartRoutine(std::string name, Routine routine) {
  if (!gameObject() || !gameObject()->activeInHierarchy() || destroying()) {
    Debug::LogWarning("Routine '" + name + "' couldn't be started because the game object '" +
                      (gameObject() ? gameObject()->name() : std::string("?")) + "' is inactive!");
    return {};
  }
  return Engine::Current().routines().Start(this, std::move(name), std::move(routine));
}

void Behaviour::StopRoutine(std::string_view name) { Engine::Current().routines().StopByName(this, name); }

// An empty handle, as a refused StartRoutine returns, is ignored.
void Behaviour::StopRoutine(const RoutineHandle& handle) {
  if (handle.valid()) Engine::Current().routines().Stop(handle.state());
}

void Behaviour::StopAllRoutines() { Engine::Current().routines().StopAll(this); }

}  // namespace sandtray
