// dump-state's "Traffic" member.
#include "app/traffic_state.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/traffic/traffic_system.h"

namespace busway {

nlohmann::ordered_json TrafficStateJson(engine::World& world) {
  nlohmann::ordered_json j;
  const engine::TrafficSystem* t = world.GetSystem<engine::TrafficSystem>();
  j["running"] = t && t->running();
  j["vehicles"] = t ? t->VehicleCount() : 0;
  // A missing traffic system yields -1, so it takes the same path as a negative distance and is
  // written as null.
  const float nearest = t ? t->NearestDistance() : -1;
  // Rounds to centimetres in double: 12.346 becomes 1234.6, then 1235, then 12.35.
  j["nearestDistance"] = nearest >= 0 ? nlohmann::ordered_json(std::round(double(nearest) * 100) / 100) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace busway
