/*
 * Gives physics tests a fixed time step, helpers that build simple colliders, and a component that
 * records the messages an object receives. A test creates objects with Box and Ball, adds
 * MessageLog where it wants to listen, runs frames and reads the lines back by object name. The
 * log is static and is not emptied here, so a test that reads it has to clear it first.
 * SANDTRAY_REGISTER for MessageLog stands in Contacts_test.cpp, not in this header, which several
 * files include.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// One fixed step per frame: the clock and the fixed step are both 0.02 s.
class PhysicsTest : public EngineTest {
 protected:
  // With both values equal, frame counts convert directly to time: RunFrames(50) simulates 1 s.
  void Configure(EngineSettings& settings) override {
    settings.clock = std::make_unique<SimulatedClock>(0.02);
    settings.fixed_delta_time = 0.02f;
  }

  // Size is the full extent, so height 1 at y = -0.5 puts the top at 0. Without a Rigidbody the
  // box is static; a test adds one when it needs a body.
  static GameObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
  }
  // The Rigidbody makes the ball fall from the first step unless the test turns gravity off or
  // makes it kinematic.
  static GameObject* Ball(const std::string& name, const glm::vec3& position, float radius = 0.5f) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    go->AddComponent<SphereCollider>()->SetRadius(radius);
    go->AddComponent<Rigidbody>();
    return go;
  }
};

// Writes every physics message its object receives to a shared log, as "<object> <message> <other>",
// with the step it came in.
class MessageLog final : public Behaviour {
  SANDTRAY_TYPE(MessageLog, Behaviour)

 public:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Keeps order and repeats, so a resting object shows one Stay per step. "Ball CollisionEnter
  // Ground" comes back as "CollisionEnter Ground" when asked for "Ball".
  static std::vector<std::string> Of(const std::string& object) {
    std::vector<std::string> out;
    for (auto& line : Lines())
      if (line.rfind(object + " ", 0) == 0) out.push_back(line.substr(object.size() + 1));
    return out;
  }

  void OnTriggerEnter(Collider* other) override { Log("TriggerEnter", other); }
  void OnTriggerStay(Collider* other) override { Log("TriggerStay", other); }
  void OnTriggerExit(Collider* other) override { Log("TriggerExit", other); }
  void OnCollisionEnter(const Collision& c) override {
    last = c;
    Log("CollisionEnter", c.collider());
  }
  void OnCollisionStay(const Collision& c) override { Log("CollisionStay", c.collider()); }
  void OnCollisionExit(const Collision& c) override { Log("CollisionExit", c.collider()); }

  Collision last;  // the record of the last OnCollisionEnter

 private:
  void Log(const char* message, Collider* other) {
    Lines().push_back(gameObject()->name() + " " + message + " " + (other ? other->gameObject()->name() : "null"));
  }
};

}  // namespace sandtray::testing
