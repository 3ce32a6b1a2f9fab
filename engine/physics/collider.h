// Colliders: the shapes physics bodies and triggers are made of. A collider on an object with a
// Rigidbody (or under one) is part of that body; one with no Rigidbody above it is static scenery.
// Sizes are in the object's local space and follow its scale, as the renderer's primitives do.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/reflection.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;

// What a collider is to the physics world; set by its kind and `isTrigger`, never authored.
enum class ColliderRole : uint8_t {
  Solid,    // a static collider, or part of a body's compound shape
  Trigger,  // reports enter and exit; pushes nothing
  Wheel,    // a vehicle wheel: seen by triggers only (the wheel's contact is a suspension ray)
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  glm::vec3 center{0};  // offset of the shape in the object's local space

  ColliderRole role() const;
  // The Rigidbody this collider moves with: on its object or the nearest ancestor; null when static.
  Rigidbody* attachedRigidbody() const;
  // True while the physics world holds this collider (enabled on an active object).
  bool registered() const { return slot_ >= 0 && !parked_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Describe(TypeBuilder<Collider>& t) {
    t.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
  }

 protected:
  friend class PhysicsWorld;
  virtual ColliderRole DefaultRole() const { return ColliderRole::Solid; }
  int slot_ = -1;  // index into the physics world's collider table
  bool parked_ = false;  // part of a kept body switched off (Rigidbody::SetKeptWhenOff)
  Ref<Rigidbody> body_;  // found when registered
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1};
  static void Describe(TypeBuilder<BoxCollider>& t) {
    t.Base<Collider>().Field("size", &BoxCollider::size);
  }
};

// A sphere; under a non-uniform scale it becomes the ellipsoid the scaled sphere mesh shows.
class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  static void Describe(TypeBuilder<SphereCollider>& t) {
    t.Base<Collider>().Field("radius", &SphereCollider::radius);
  }
};

// A capsule along one local axis (0 X, 1 Y, 2 Z); `height` is end to end, caps included.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
  static void Describe(TypeBuilder<CapsuleCollider>& t) {
    t.Base<Collider>().Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
  }
};

enum class MeshColliderSource { Triangles, Road, Terrain };
constexpr auto EnumEntries(MeshColliderSource) {
  return std::array{std::pair{MeshColliderSource::Triangles, "Triangles"}, std::pair{MeshColliderSource::Road, "Road"},
                    std::pair{MeshColliderSource::Terrain, "Terrain"}};
}

// A static triangle mesh: authored vertices and triangles, or the ribbon of the road shape or the
// grid of the terrain shape on the same object (engine/geometry/shapes.h; the road and terrain
// renderers are such shapes, so the surface the player sees is the surface the wheels meet).
class MeshCollider : public Collider {
 public:
  MeshColliderSource source = MeshColliderSource::Triangles;
  std::vector<glm::vec3> vertices;
  std::vector<int> triangles;  // three vertex indices each

  // The triangles in the object's local space (three points each), from whichever source is set.
  std::vector<glm::vec3> LocalTriangles() const;

  static void Describe(TypeBuilder<MeshCollider>& t) {
    t.Base<Collider>().Field("source", &MeshCollider::source).Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles);
  }
};

// A vehicle wheel: its radius and suspension for the vehicle, and a sphere that triggers see (a bus
// stop counts the wheels inside its box). Its object's local pose is the wheel's, written by the
// vehicle after each step: suspension travel, steering and spin.
class WheelCollider : public Collider {
 public:
  float radius = 0.5f;
  float suspensionDistance = 0.3f;  // rest length of the suspension, metres
  bool steer = false;               // turned by the steering input
  bool drive = false;               // the engine drives it

  static void Describe(TypeBuilder<WheelCollider>& t) {
    t.Base<Collider>().Field("radius", &WheelCollider::radius)
        .Field("suspensionDistance", &WheelCollider::suspensionDistance).Field("steer", &WheelCollider::steer)
        .Field("drive", &WheelCollider::drive);
  }

 protected:
  ColliderRole DefaultRole() const override { return ColliderRole::Wheel; }
};

}  // namespace engine
