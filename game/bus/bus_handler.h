// The rig on every bus model: the parts the game drives (doors, wipers, luggage hatch, interior
// and exterior, seated passengers, the stop camera, the conductor, cockpit lamps and displays)
// and the walking paths around the bus.
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace engine {
class VehicleCamera;
}

namespace game {

class BusHandler : public engine::Component {
 public:
  static constexpr int kSeats = 6;  // the seat cursor wraps here whatever the array holds

  std::vector<engine::Ref<engine::GameObject>> BusDoors;
  std::vector<engine::Ref<engine::GameObject>> BusWippers;
  engine::Ref<engine::GameObject> BusBaggage;
  engine::Ref<engine::GameObject> Bus_Exterior;
  engine::Ref<engine::GameObject> Bus_Interior;
  std::vector<engine::Ref<engine::GameObject>> Passengers_InBus;
  int PassengerNo = 0;
  engine::Ref<engine::SpriteRenderer> LeftIndicator_Icon;
  engine::Ref<engine::SpriteRenderer> RightIndicator_Icon;
  engine::Ref<engine::SpriteRenderer> Hazard_Icon;
  engine::Ref<engine::SpriteRenderer> Cruise_Icon;
  engine::Ref<engine::SpriteRenderer> HandBreak_Icon;
  engine::Ref<engine::SpriteRenderer> HeadLight_Icon;
  engine::Ref<engine::SpriteRenderer> HeadLightHigh_Icon;
  engine::Ref<engine::TextMesh> Speed_Text;
  engine::Ref<engine::TextMesh> RadioChannel_Text;
  std::vector<engine::Ref<engine::GameObject>> In_Points;
  std::vector<engine::Ref<engine::GameObject>> Out_Points;
  std::vector<engine::Ref<engine::GameObject>> StayOut_Points;
  std::vector<engine::Ref<engine::GameObject>> StayIn_Points;
  std::vector<engine::Ref<engine::GameObject>> Conductor_Points;
  engine::Ref<engine::GameObject> Conductor_Pos;
  engine::Ref<engine::GameObject> Conductor_AI;
  engine::Ref<engine::GameObject> PassengerCamera;
  // Where the driving camera's cockpit and wheel views sit on this bus (points in the model): a
  // tall or short bus puts the driver's eye elsewhere. Unset, the camera keeps its own offsets.
  engine::Ref<engine::GameObject> CockpitCam_Pos;
  engine::Ref<engine::GameObject> WheelCam_Pos;

  // A passenger sat down: the seat at the cursor shows and the cursor moves on.
  void ShowPassengerInBus();
  // A passenger got up: the cursor steps back onto the last seat shown, which empties.
  void HidePassengerInBus();

  // The speedometer digits, once every other component has moved the bus this frame.
  void LateUpdate() override;

  // Gives `camera` this bus's cockpit and wheel view points, in the bus's own frame.
  void ApplyViews(engine::VehicleCamera& camera) const;

  static void Describe(engine::TypeBuilder<BusHandler>& t);

 private:
  void SetSeat(int index, bool shown);

  int shownSpeed_ = -1;
};

}  // namespace game
