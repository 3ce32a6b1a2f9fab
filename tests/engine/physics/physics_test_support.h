// A world with physics for the physics and vehicle tests: ground, boxes, and stepping in fixed steps.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine::test {

class PhysicsFixture : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPhysicsTypes(); }

  // A static box whose top face is at y = 0, wide enough for anything here.
  GameObject& Ground(float size = 400) {
    GameObject& g = world.CreateGameObject("Ground");
    g.transform().SetLocalPosition({0, -0.5f, 0});
    g.transform().SetLocalScale({size, 1, size});
    g.AddComponent<BoxCollider>();
    return g;
  }

  GameObject& Body(const std::string& name, glm::vec3 at, float mass = 10, glm::vec3 size = glm::vec3(1)) {
    GameObject& g = world.CreateGameObject(name);
    g.transform().SetLocalPosition(at);
    g.AddComponent<BoxCollider>().size = size;
    g.AddComponent<Rigidbody>().mass = mass;
    return g;
  }

  GameObject& Trigger(const std::string& name, glm::vec3 at, glm::vec3 size) {
    GameObject& g = world.CreateGameObject(name);
    g.transform().SetLocalPosition(at);
    auto& box = g.AddComponent<BoxCollider>();
    box.size = size;
    box.isTrigger = true;
    return g;
  }

  // Runs whole fixed steps (one 0.02 s step per frame).
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(world.time().fixedDeltaTime);
  }
  void Seconds(double s) { Steps(int(s / world.time().fixedDeltaTime + 0.5)); }

  World world;
};

}  // namespace engine::test
