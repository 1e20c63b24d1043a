/*
 * Turns box, circle and polygon colliders into Box2D shapes and keeps the 2D world in step with
 * their parameters. Setters, used by scripts through the registered fields too, store the value
 * and then call ShapeChanged, which asks the world to rebuild the object's body only between
 * OnEnable and OnDisable. CreateShape bakes offset and scale into the shape; the box and polygon
 * versions return null for an outline without usable area.
 */
#include "platform/physics/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <box2d/box2d.h>

#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Collider2D) {
  t.Field<bool>("isTrigger", [](const Collider2D& c) { return c.m_is_trigger; },
                [](Collider2D& c, bool v) { c.SetIsTrigger(v); });
  t.Field<glm::vec2>("offset", [](const Collider2D& c) { return c.m_offset; },
                     [](Collider2D& c, const glm::vec2& v) { c.SetOffset(v); });
  t.Property("attachedRigidbody", &Collider2D::attachedRigidbody);
}

SANDTRAY_REGISTER(BoxCollider2D) {
  t.Field<glm::vec2>("size", [](const BoxCollider2D& c) { return c.m_size; },
                     [](BoxCollider2D& c, const glm::vec2& v) { c.SetSize(v); });
}

SANDTRAY_REGISTER(CircleCollider2D) {
  t.Field<float>("radius", [](const CircleCollider2D& c) { return c.m_radius; },
                 [](CircleCollider2D& c, float v) { c.SetRadius(v); });
}

SANDTRAY_REGISTER(PolygonCollider2D) {
  t.Field<std::vector<glm::vec2>>("points", [](const PolygonCollider2D& c) { return c.m_points; },
                                  [](PolygonCollider2D& c, std::vector<glm::vec2> v) { c.SetPoints(std::move(v)); });
}

void Collider2D::OnEnable() {
  m_in_world = true;
  PhysicsWorld2D::Get().Rebuild(gameObject());
}

void Collider2D::OnDisable() {
  m_in_world = false;
  if (PhysicsWorld2D* world = PhysicsWorld2D::Existing()) world->Rebuild(gameObject());
}

void Collider2D::SetIsTrigger(bool trigger) {
  m_is_trigger = trigger;
  ShapeChanged();
}

void Collider2D::SetOffset(const glm::vec2& offset) {
  m_offset = offset;
  ShapeChanged();
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  return gameObject() ? gameObject()->GetComponent<Rigidbody2D>() : nullptr;
}

// While disabled, a change is only stored; the rebuild in OnEnable comes after it, so nothing is
// lost.
void Collider2D::ShapeChanged() {
  if (!m_in_world) return;
  if (PhysicsWorld2D* world = PhysicsWorld2D::Existing()) world->Rebuild(gameObject());
}

void BoxCollider2D::SetSize(const glm::vec2& size) {
  m_size = glm::abs(size);
  ShapeChanged();
}

std::unique_ptr<b2Shape> BoxCollider2D::CreateShape(const glm::vec2& scale) const {
  // Scale may be negative for a mirrored object, hence abs: size (2, 1) at scale (-3, 1) gives
  // half extents (3, 0.5). A zero on either axis leaves no box.
  const glm::vec2 half = glm::abs(m_size * scale) * 0.5f;
  if (half.x <= 0.0f || half.y <= 0.0f) return nullptr;
  auto shape = std::make_unique<b2PolygonShape>();
  // The offset keeps the sign of the scale, so the centre is mirrored with the object.
  shape->SetAsBox(half.x, half.y, b2Vec2(offset().x * scale.x, offset().y * scale.y), 0.0f);
  return shape;
}

void CircleCollider2D::SetRadius(float radius) {
  m_radius = std::abs(radius);
  ShapeChanged();
}

std::unique_ptr<b2Shape> CircleCollider2D::CreateShape(const glm::vec2& scale) const {
  auto shape = std::make_unique<b2CircleShape>();
  // A Box2D circle cannot become an ellipse, so the larger axis wins: radius 0.5 at scale (2, -3)
  // gives 1.5.
  shape->m_radius = m_radius * std::max(std::abs(scale.x), std::abs(scale.y));
  shape->m_p.Set(offset().x * scale.x, offset().y * scale.y);
  return shape;
}

void PolygonCollider2D::SetPoints(std::vector<glm::vec2> points) {
  // Checked before the assignment, so a refused list leaves the previous points and shape in
  // place.
  if (points.size() < 3 || points.size() > b2_maxPolygonVertices)
    throw std::invalid_argument("PolygonCollider2D.points: " + std::to_string(points.size()) +
                                " points given; a polygon has 3 to " + std::to_string(b2_maxPolygonVertices));
  m_points = std::move(points);
  ShapeChanged();
}

std::unique_ptr<b2Shape> PolygonCollider2D::CreateShape(const glm::vec2& scale) const {
  b2Vec2 vertices[b2_maxPolygonVertices];
  const int count = static_cast<int>(std::min<std::size_t>(m_points.size(), b2_maxPolygonVertices));
  for (int i = 0; i < count; ++i)
    vertices[i].Set((m_points[i].x + offset().x) * scale.x, (m_points[i].y + offset().y) * scale.y);
  // Box2D cannot take an outline whose points nearly coincide or lie on one line.
  bool spread = false;
  // Looks for one triple that forms a real triangle and stops all three loops at the first found.
  // The cross product is twice the triangle's area: (0, 0), (1, 0), (2, 0) give 0, so that outline
  // yields no shape. Testing the scaled vertices also catches a zero scale.
  for (int i = 0; i < count && !spread; ++i)
    for (int j = i + 1; j < count && !spread; ++j)
      for (int k = j + 1; k < count && !spread; ++k)
        spread = std::abs(b2Cross(vertices[j] - vertices[i], vertices[k] - vertices[i])) > 1e-4f &&
                 b2DistanceSquared(vertices[i], vertices[j]) > b2_linearSlop * b2_linearSlop &&
                 b2DistanceSquared(vertices[i], vertices[k]) > b2_linearSlop * b2_linearSlop &&
                 b2DistanceSquared(vertices[j], vertices[k]) > b2_linearSlop * b2_linearSlop;
  if (!spread) return nullptr;
  auto shape = std::make_unique<b2PolygonShape>();
  shape->Set(vertices, count);
  return shape;
}

}  // namespace sandtray
