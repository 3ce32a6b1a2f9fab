// The junctions check: names, cycles and stop lines against the level's lanes.
#include "game/level/checks/junction_check.h"
#include "game/level/checks/each_level.h"

#include "engine/traffic/junction.h"
#include "engine/traffic/traffic_lane.h"
#include "game/level/zrk_game_controller.h"

namespace game {

namespace {
// Checks each built level's junctions for a street name and an area and, where they have signals,
// for usable light times and stop lines that traffic reaches. Lanes are gathered once per level,
// so a stop line is tested only against lanes under the same level object.
constexpr float kMinAmber = 3;  // s: from the hardest comfortable stop at the city's speed, over the line
}

int CheckJunctions(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report) {
  int faults = 0;
  ForEachBuiltLevel(controller, [&](int, const Level_Data&, const engine::GameObject& object) {
    const auto lanes = object.GetComponentsInChildren<engine::TrafficLane>(true);
    for (const engine::Junction* j : object.GetComponentsInChildren<engine::Junction>(true)) {
      const std::string where = j->gameObject().Path();
      auto fault = [&](const std::string& what) {
        report(where + ": " + what);
        ++faults;
      };
      if (j->street.empty()) fault("names no street");
      // Written as a negated comparison so that a NaN radius is reported too; the light times
      // below are tested the same way.
      if (!(j->radius > 0)) fault("has no area (radius " + std::to_string(j->radius) + ")");
      // Junctions without signals are done here; light times and stop lines do not concern them.
      if (!j->Signalled()) continue;
      if (!(j->green > 0) || !(j->red > 0)) fault("its lights never show green or never red");
      if (!(j->amber >= kMinAmber)) fault("an amber under " + std::to_string(int(kMinAmber)) + " s leaves no time to clear the line");
      for (size_t l = 0; l < j->stopLines.size(); ++l) {
        int crossings = 0;
        for (const engine::TrafficLane* lane : lanes) {
          std::vector<glm::vec3> pts = lane->WorldPoints();
          // Repeating the first point turns a loop's closing leg into an ordinary one, so a stop
          // line crossed only there still counts.
          if (lane->loop && !pts.empty()) pts.push_back(pts.front());
          for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (j->Crossing(l, pts[i], pts[i + 1]) >= 0) ++crossings;
        }
        if (crossings == 0) fault("stop line " + std::to_string(l + 1) + " is crossed by no traffic lane going its way");
      }
    }
  });
  return faults;
}

}  // namespace game
