// The way back for a bus that is stuck, off its route or on its side: the recover action puts it
// on its route's nearest lane point, at rest, facing along the route, clear of traffic. The key
// (K), the on-screen button (shown while the bus needs it) and the `recover` script command all
// come here. Refused while a stop has the bus or the level is decided.
#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/reflection.h"

namespace engine {
class World;
class GameObject;
class VehicleCamera;
class VehicleController;
}  // namespace engine

namespace game {

// A point on the level's lane (Route/Waypoints, the line the autopilot drives) and the route's
// flat heading there.
struct LanePoint {
  glm::vec3 position{0};
  glm::vec3 heading{0, 0, 1};
  float distance = 0;  // flat, from the point asked about
  float along = 0;     // metres along the lane from its start
};

// The waypoints of the level in play, or null.
engine::GameObject* CurrentLane(engine::World& world);
// The stop the level now waits for (its finish point switched on), or null.
engine::GameObject* CurrentStop(engine::World& world);
std::optional<LanePoint> NearestLanePoint(const engine::GameObject& lane, const glm::vec3& p);
// From the player bus to its route's nearest lane point; none without a bus or a route.
std::optional<float> OffRouteMeters(engine::World& world);
// Puts the player bus back on its lane; false with the reason when it may not. A bus past the stop
// it waits for goes back before that stop.
bool RecoverBus(engine::World& world, std::string& why);
// Within kStopViewMeters of the stop the level waits for, the chase camera eases up and back with
// its aim a little towards the bay, so the bay stays in view while the bus pulls in.
inline constexpr float kStopViewMeters = 40.0f;
void EaseChaseTowardsStop(engine::World& world, engine::VehicleCamera& chase, const engine::VehicleController* bus);

class BusRecovery : public engine::Component {
 public:
  static constexpr const char* kKey = "K";
  engine::Ref<engine::GameObject> button;  // shown while the bus is stuck, off its route or tipped
  float offRouteMeters = 8;   // farther than this from the lane counts as off the route
  float stuckSeconds = 4;     // held still this long with the throttle or brake pressed counts as stuck
  float tippedUp = 0.7f;      // the bus's up axis below this (its y) counts as tipped

  void Update() override;
  // The button's and the key's action; a refusal is shown on the instruction bar.
  void Recover();
  // Whether the bus now needs a way back (what shows the button).
  bool NeedsRecovery() const { return needed_; }

  static void Describe(engine::TypeBuilder<BusRecovery>& t) {
    t.Field("button", &BusRecovery::button).Field("offRouteMeters", &BusRecovery::offRouteMeters)
        .Field("stuckSeconds", &BusRecovery::stuckSeconds).Field("tippedUp", &BusRecovery::tippedUp)
        .Method("Recover", &BusRecovery::Recover);
  }

 private:
  float still_ = 0;
  bool needed_ = false;
};

}  // namespace game
