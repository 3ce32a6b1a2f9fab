// The boxes walkers keep out of are kept between asks: each ask must still see every change a
// fresh walk of the world would (a move, a resize, a box switched off or made a trigger, a box
// hung under a stop, a stop carried by its parent), in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/world/walker_space.h"

using namespace engine;

namespace {

// Kept outside the fixture because ListStops is installed by address as the hook and has no
// fixture to read from. The pointers are not owned: they point into the fixture's world, so
// TearDown clears them.
std::vector<const GameObject*> gStops;
void ListStops(World&, std::vector<const GameObject*>& out) { out.insert(out.end(), gStops.begin(), gStops.end()); }

struct WalkerSpace : ::testing::Test {
  World world;
  GameObject& bus = world.CreateGameObject("Bus");
  GameObject& stopParent = world.CreateGameObject("Stops");
  GameObject& stop = world.CreateGameObject("Stop", &stopParent);
  GameObject& wall = world.CreateGameObject("Wall", &stop);
  // Read while the fixture is constructed, before SetUp replaces the hook, so TearDown can put
  // back what was there.
  decltype(game::WalkerSpaceHooks::shelters) before = game::WalkerSpaceHooks::shelters;

  void SetUp() override {
    bus.AddComponent<VehicleController>();
    bus.AddComponent<BoxCollider>().size = {2.5f, 3, 11};
    stop.transform().SetPosition({8, 0, 0});
    wall.transform().SetLocalPosition({0, 1, 1});
    wall.AddComponent<BoxCollider>().size = {4, 2.5f, 0.2f};
    gStops = {&stop};
    game::WalkerSpaceHooks::shelters = &ListStops;
  }
  void TearDown() override {
    game::WalkerSpaceHooks::shelters = before;
    gStops.clear();
  }

  // What the walk without anything kept finds: the boxes the cache must match.
  std::vector<game::SolidBox> Fresh(const glm::vec3& at) {
    std::vector<game::SolidBox> out;
    world.ForEachEnabled<VehicleController>([&](const VehicleController& v) { game::AddSolidBoxes(v.gameObject(), false, at, 4, out); });
    for (const GameObject* s : gStops) {
      const glm::vec3 p = s->transform().Position();
      // The stop's origin is tested with 20 units to spare, 24 in all, since its boxes may lie
      // well away from that origin.
      if (glm::length(glm::vec2(p.x - at.x, p.z - at.z)) <= 4 + 20) game::AddSolidBoxes(*s, true, at, 4, out);
    }
    // Same compares index by index and the kept list is not sorted here, so WalkerObstacles itself
    // has to return boxes in this order.
    std::sort(out.begin(), out.end(), [](const game::SolidBox& a, const game::SolidBox& b) {
      return a.centre.x != b.centre.x ? a.centre.x < b.centre.x : a.centre.y < b.centre.y;
    });
    return out;
  }
  static bool Same(const std::vector<game::SolidBox>& a, const std::vector<game::SolidBox>& b) {
    if (a.size() != b.size()) return false;
    // Compared exactly, with no tolerance: a kept box must equal a freshly computed one in every
    // field.
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].centre != b[i].centre || a[i].axisX != b[i].axisX || a[i].axisZ != b[i].axisZ || a[i].half != b[i].half ||
          a[i].yMin != b[i].yMin || a[i].yMax != b[i].yMax)
        return false;
    return true;
  }
  void ExpectAsFresh(const glm::vec3& at, size_t count, const char* after) {
    std::vector<game::SolidBox> kept;
    game::WalkerObstacles(world, at, 4, kept);
    EXPECT_TRUE(Same(kept, Fresh(at))) << after;
    // The count catches both lists being wrong in the same way, such as both being empty.
    EXPECT_EQ(kept.size(), count) << after;
  }
};

TEST_F(WalkerSpace, EveryAskSeesWhatAFreshWalkFindsWhateverChangedBetween) {
  // Within 4 of both boxes: the bus's side is at x 1.25, and the wall spans x 6 to 10 at z 1.
  const glm::vec3 at{4, 0, 0};
  ExpectAsFresh(at, 2, "the bus and the shelter's wall");
  ExpectAsFresh(at, 2, "asked again with nothing changed");

  bus.transform().SetPosition({1, 0, 2});
  bus.transform().SetEulerAngles({0, 30, 0});
  ExpectAsFresh(at, 2, "the bus moved and turned");

  bus.GetComponent<BoxCollider>()->size = {2.5f, 3, 14};
  ExpectAsFresh(at, 2, "the bus's box grew (no move, no enable change)");

  wall.GetComponent<BoxCollider>()->SetEnabled(false);
  ExpectAsFresh(at, 1, "the wall's box switched off");
  wall.GetComponent<BoxCollider>()->SetEnabled(true);
  ExpectAsFresh(at, 2, "and on again");

  bus.GetComponent<BoxCollider>()->isTrigger = true;
  ExpectAsFresh(at, 1, "the bus's box made a trigger");
  bus.GetComponent<BoxCollider>()->isTrigger = false;

  GameObject& bench = world.CreateGameObject("Bench");
  bench.AddComponent<BoxCollider>().size = {2, 0.5f, 0.5f};
  // The bench stands at the origin, well within reach, so only its lack of a bus or stop above it
  // keeps the count at 2.
  ExpectAsFresh(at, 2, "a box of neither a bus nor a stop");
  bench.SetParent(&stop, false);
  ExpectAsFresh(at, 3, "the box hung under the stop");

  // Only the parent's transform is written: the stop goes from x 8 to 5 while its local position
  // stays the same.
  stopParent.transform().SetPosition({-3, 0, 0});
  ExpectAsFresh(at, 3, "the stop carried by its parent");

  // The collider's own enabled flag stays on here, unlike the SetEnabled case above; the bus and
  // the bench remain.
  wall.SetActive(false);
  ExpectAsFresh(at, 2, "the wall's object switched off");

  bus.SetActive(false);
  ExpectAsFresh(at, 1, "the bus gone");
  // The stop, now at x 5, is 35 away, beyond the 24 cut.
  ExpectAsFresh({40, 0, 0}, 0, "a walker far from everything");
}

}  // namespace
