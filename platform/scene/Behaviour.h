#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/Routine.h"
#include "platform/scene/Component.h"

namespace sandtray {

// A component that can be enabled and disabled, receives the per-frame hooks and runs routines.
//
// OnEnable runs after Awake whenever the behaviour becomes enabled while its object is active
// in the hierarchy, OnDisable when either stops. Start runs once, before the first Update, in
// the first Update phase after the behaviour was enabled (a behaviour enabled during an Update
// phase starts in the next frame). Update, FixedUpdate and LateUpdate run while it is enabled
// and its object is active; application pause and focus reach every active behaviour.
class Behaviour : public Component {
  SANDTRAY_TYPE(Behaviour, Component)

 public:
  Behaviour() = default;

  bool enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Starts a routine on this behaviour: it runs at once up to its first wait. `name` is what
  // StopRoutine(name) matches. Routines end with this component or when its object is
  // deactivated; disabling the behaviour does not stop them. On a behaviour whose object is not
  // active the routine is not started (a warning is logged) and the handle is empty.
  RoutineHandle StartRoutine(std::string name, Routine routine);
  RoutineHandle StartRoutine(Routine routine) { return StartRoutine(std::string(), std::move(routine)); }
  // Stops every routine started under `name`.
  void StopRoutine(std::string_view name);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

 private:
  friend class Engine;
  friend class GameObject;
  friend class Component;
  bool m_enabled = true;
  bool m_enable_called = false;  // OnEnable ran and OnDisable has not
  bool m_started = false;
  bool m_start_pending = false;
  // Place in each of the engine's active lists (all, Update, FixedUpdate, LateUpdate).
  std::size_t m_list_index[4] = {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1),
                                 static_cast<std::size_t>(-1), static_cast<std::size_t>(-1)};
};

}  // namespace sandtray
