// A junction: where a side street meets the road, an area the bus turns through (the score asks
// for the indicator there) and, when it has stop lines, traffic lights on one fixed cycle.
//
// The lights govern the road's traffic both ways: green, amber, then red while the side street has
// its turn. The cycle runs from when the junction came into play, shifted by `offset`, so the same
// run (same frames) sees the same phases. Each stop line is a short segment across the lanes of one
// direction of travel; vehicles on a lane crossing it stop before it on amber (when they can) and on
// red. The lamp heads are the junction's children named "Lamp_red", "Lamp_amber" and "Lamp_green"
// (a MeshRenderer each): the phase's lamps are lit, the others dim.
//
// In a scene file:
//   {"name": "Junction_1", "components": [{"type": "Junction", "street": "Oak Street",
//     "centre": [120, 0, 40], "radius": 20, "offset": 7,
//     "stopLines": [{"point": [117, 0, 24], "direction": [0, 0, 1], "halfWidth": 3.5}]}],
//    "children": [the light poles, with their lamps]}
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

class MeshRenderer;

enum class SignalPhase { Green, Amber, Red };
constexpr auto EnumEntries(SignalPhase) {
  return std::array{std::pair{SignalPhase::Green, "green"}, std::pair{SignalPhase::Amber, "amber"},
                    std::pair{SignalPhase::Red, "red"}};
}
const char* SignalPhaseName(SignalPhase phase);

struct StopLine {
  glm::vec3 point{0};            // the middle of the line, in the junction's local space
  glm::vec3 direction{0, 0, 1};  // the way the traffic it stops travels (local, flat)
  float halfWidth = 3.5f;        // across the lanes it governs, either side of the point (m)

  static void Describe(RecordBuilder<StopLine>& r) {
    r.Field("point", &StopLine::point).Field("direction", &StopLine::direction).Field("halfWidth", &StopLine::halfWidth);
  }
};

class Junction : public Component {
 public:
  std::string street;               // the side street's name
  glm::vec3 centre{0};              // the junction's middle, in this object's local space
  float radius = 15;                // its area about the centre (m)
  std::vector<StopLine> stopLines;  // none: a junction without lights
  float green = 18, amber = 4, red = 12;  // seconds of each phase for the road's traffic
  float offset = 0;                 // seconds into the cycle at the start

  bool Signalled() const { return !stopLines.empty(); }
  float Cycle() const;
  // The phase `t` seconds into play, and how long it still lasts.
  SignalPhase PhaseAt(double t, float* secondsLeft = nullptr) const;
  // Now.
  SignalPhase phase(float* secondsLeft = nullptr) const;
  // Seconds since this junction came into play.
  double Clock() const;

  // A stop line in world space: its middle, unit travel direction and unit across (to the right of
  // the travel direction).
  struct WorldLine {
    glm::vec2 point, direction, across;
    float halfWidth;
  };
  WorldLine WorldStopLine(size_t i) const;
  glm::vec2 Centre() const;
  // Where a move from `from` to `to` (world, seen from above) crosses stop line `i` going its way;
  // the fraction along the move, or < 0 when it does not.
  float Crossing(size_t i, const glm::vec3& from, const glm::vec3& to) const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  static void Describe(TypeBuilder<Junction>& t) {
    t.Field("street", &Junction::street).Field("centre", &Junction::centre).Field("radius", &Junction::radius).Field("stopLines", &Junction::stopLines)
        .Field("green", &Junction::green).Field("amber", &Junction::amber).Field("red", &Junction::red)
        .Field("offset", &Junction::offset);
  }

 private:
  void FindLamps();
  void ShowPhase(SignalPhase phase);

  double since_ = 0;
  bool lampsFound_ = false;
  int shown_ = -1;
  std::array<std::vector<Ref<MeshRenderer>>, 3> lamps_;  // by phase
};

}  // namespace engine
