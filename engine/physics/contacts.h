// The solid contacts of one body after the last physics step: what it touched and how hard (the
// impulse the solver applied, N s), for game code that scores collisions.
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider;
class Rigidbody;

struct BodyContact {
  Collider* other = nullptr;  // the collider touched, when it is one of ours
  bool otherIsStatic = false;  // scenery (no rigidbody)
  float impulse = 0;           // summed over the pair's contact points
  glm::vec3 normal{0};         // on the other collider, pointing at the body (of the strongest point)
};

// Appends one entry per touching pair with an impulse above zero. Cheap: walks Bullet's pair
// manifolds, which hold only the pairs whose bounds overlap.
void ContactsOf(Rigidbody& body, std::vector<BodyContact>& out);

}  // namespace engine
