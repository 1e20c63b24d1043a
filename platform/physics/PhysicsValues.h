/*
 * Turns native ray hits and collisions into named records whose fields a script can read. Each To
 * reads the accessors at the moment of conversion, so the record shows the state of that moment,
 * and objects are wrapped as Value while vectors go through their own ValueTraits. A collision
 * first gathers its contact points into a list of nested records and then moves that list into the
 * outer record.
 */
#pragma once

#include <string>

#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/scene/ValueTraits.h"

namespace sandtray {

// Physics results as records for scripts (the records are copies: a collision's record stays
// readable after the message, its objects read null once destroyed). They go one way: a script
// cannot hand one back as a native hit or collision.

template <>
struct ValueTraits<RaycastHit> {
  static std::string Kind() { return "RaycastHit"; }
  static Value To(const RaycastHit& hit) {
    // The rigidbody is not stored in the hit but looked up through rigidbody() here, so the record
    // keeps the body found at conversion even if the collider belongs to another one later.
    return ValueRecord{"RaycastHit",
                       {{"point", ValueTraits<glm::vec3>::To(hit.point)},
                        {"normal", ValueTraits<glm::vec3>::To(hit.normal)},
                        {"distance", hit.distance},
                        {"collider", Value(hit.collider)},
                        {"transform", Value(hit.transform)},
                        {"rigidbody", Value(hit.rigidbody())}}};
  }
};

template <>
struct ValueTraits<Collision> {
  static std::string Kind() { return "Collision"; }
  static Value To(const Collision& collision) {
    ValueList contacts;
    // PhysicsWorld::Deliver adds no contact points for an exit, so the list is empty then.
    for (const ContactPoint& c : collision.contacts())
      contacts.push_back(ValueRecord{"ContactPoint",
                                     {{"point", ValueTraits<glm::vec3>::To(c.point)},
                                      {"normal", ValueTraits<glm::vec3>::To(c.normal)},
                                      {"separation", c.separation},
                                      {"thisCollider", Value(c.thisCollider)},
                                      {"otherCollider", Value(c.otherCollider)}}});
    // contactCount is read from the collision and not from the local list, so it does not matter
    // that the list is moved away in the same expression.
    return ValueRecord{"Collision",
                       {{"collider", Value(collision.collider())},
                        {"rigidbody", Value(collision.rigidbody())},
                        {"gameObject", Value(collision.gameObject())},
                        {"transform", Value(collision.transform())},
                        {"contactCount", collision.contactCount()},
                        {"contacts", Value(std::move(contacts))},
                        {"relativeVelocity", ValueTraits<glm::vec3>::To(collision.relativeVelocity())},
                        {"impulse", ValueTraits<glm::vec3>::To(collision.impulse())}}};
  }
};

template <>
struct ValueTraits<Collision2D> {
  static std::string Kind() { return "Collision2D"; }
  static Value To(const Collision2D& collision) {
    ValueList contacts;
    // Unlike a 3D contact, a 2D contact record names no colliders. Both colliders stand on the
    // collision record itself, as collider and otherCollider.
    for (const ContactPoint2D& c : collision.contacts())
      contacts.push_back(ValueRecord{"ContactPoint2D",
                                     {{"point", ValueTraits<glm::vec2>::To(c.point)},
                                      {"normal", ValueTraits<glm::vec2>::To(c.normal)},
                                      {"separation", c.separation}}});
    return ValueRecord{"Collision2D",
                       {{"collider", Value(collision.collider())},
                        {"otherCollider", Value(collision.otherCollider())},
                        {"rigidbody", Value(collision.rigidbody())},
                        {"gameObject", Value(collision.gameObject())},
                        {"transform", Value(collision.transform())},
                        {"contactCount", collision.contactCount()},
                        {"contacts", Value(std::move(contacts))},
                        {"relativeVelocity", ValueTraits<glm::vec2>::To(collision.relativeVelocity())}}};
  }
};

}  // namespace sandtray
