#pragma once

#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/scene/Behaviour.h"

class b2Shape;

namespace sandtray {

class Rigidbody2D;

// A shape of an object in the 2D physics world (the x-y plane; rotation about z). Without a
// Rigidbody2D on its object it is static. A trigger reports overlaps (OnTriggerEnter2D/Stay2D/Exit2D)
// and pushes nothing. Takes part while enabled on an active object.
class Collider2D : public Behaviour {
  SANDTRAY_TYPE(Collider2D, Behaviour)

 public:
  Collider2D() = default;

  void OnEnable() override;
  void OnDisable() override;

  bool isTrigger() const { return m_is_trigger; }
  void SetIsTrigger(bool trigger);
  const glm::vec2& offset() const { return m_offset; }
  void SetOffset(const glm::vec2& offset);
  Rigidbody2D* attachedRigidbody() const;
  bool inWorld() const { return m_in_world; }

  // The Box2D shape in the body's space at world scale `scale` (x, y); null when there is none.
  virtual std::unique_ptr<b2Shape> CreateShape(const glm::vec2& scale) const = 0;

 protected:
  void ShapeChanged();

 private:
  friend struct TypeBuilder<Collider2D>;
  bool m_is_trigger = false;
  bool m_in_world = false;
  glm::vec2 m_offset{0.0f};
};

// A box of `size` centred at `offset`.
class BoxCollider2D final : public Collider2D {
  SANDTRAY_TYPE(BoxCollider2D, Collider2D)

 public:
  BoxCollider2D() = default;
  const glm::vec2& size() const { return m_size; }
  void SetSize(const glm::vec2& size);
  std::unique_ptr<b2Shape> CreateShape(const glm::vec2& scale) const override;

 private:
  friend struct TypeBuilder<BoxCollider2D>;
  glm::vec2 m_size{1.0f};
};

// A circle of `radius` at `offset`; the larger scale axis scales the radius.
class CircleCollider2D final : public Collider2D {
  SANDTRAY_TYPE(CircleCollider2D, Collider2D)

 public:
  CircleCollider2D() = default;
  float radius() const { return m_radius; }
  void SetRadius(float radius);
  std::unique_ptr<b2Shape> CreateShape(const glm::vec2& scale) const override;

 private:
  friend struct TypeBuilder<CircleCollider2D>;
  float m_radius = 0.5f;
};

// A convex polygon of 3 … 8 points (counter-clockwise or clockwise) around `offset`. Other point
// counts are refused with std::invalid_argument; a concave outline collides as its convex hull.
class PolygonCollider2D final : public Collider2D {
  SANDTRAY_TYPE(PolygonCollider2D, Collider2D)

 public:
  PolygonCollider2D() = default;
  const std::vector<glm::vec2>& points() const { return m_points; }
  void SetPoints(std::vector<glm::vec2> points);
  std::unique_ptr<b2Shape> CreateShape(const glm::vec2& scale) const override;

 private:
  friend struct TypeBuilder<PolygonCollider2D>;
  std::vector<glm::vec2> m_points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace sandtray
