// BusHandler: the seat models, the cockpit speedometer and the bus's own camera views.
#include "game/bus/bus_handler.h"

#include <string>

#include "engine/core/world.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

// Registers the rig's parts and the two seat methods under the names content uses, then runs the
// seats, the speed digits and the camera points. Boarding and leaving share one cursor,
// PassengerNo, which rests on the next seat to fill: showing fills and then advances, hiding steps
// back and then empties, so riders leave in the reverse order of boarding. Both change a seat
// through SetSeat. The speedometer and camera code leaves the cursor alone.
void BusHandler::Describe(engine::TypeBuilder<BusHandler>& t) {
  t.Field("BusDoors", &BusHandler::BusDoors)
      .Field("BusWippers", &BusHandler::BusWippers)
      .Field("BusBaggage", &BusHandler::BusBaggage)
      .Field("Bus_Exterior", &BusHandler::Bus_Exterior)
      .Field("Bus_Interior", &BusHandler::Bus_Interior)
      .Field("Passengers_InBus", &BusHandler::Passengers_InBus)
      .Field("PassengerNo", &BusHandler::PassengerNo)
      .Field("LeftIndicator_Icon", &BusHandler::LeftIndicator_Icon)
      .Field("RightIndicator_Icon", &BusHandler::RightIndicator_Icon)
      .Field("Hazard_Icon", &BusHandler::Hazard_Icon)
      .Field("Cruise_Icon", &BusHandler::Cruise_Icon)
      .Field("HandBreak_Icon", &BusHandler::HandBreak_Icon)
      .Field("HeadLight_Icon", &BusHandler::HeadLight_Icon)
      .Field("HeadLightHigh_Icon", &BusHandler::HeadLightHigh_Icon)
      .Field("Speed_Text", &BusHandler::Speed_Text)
      .Field("RadioChannel_Text", &BusHandler::RadioChannel_Text)
      .Field("In_Points", &BusHandler::In_Points)
      .Field("Out_Points", &BusHandler::Out_Points)
      .Field("StayOut_Points", &BusHandler::StayOut_Points)
      .Field("StayIn_Points", &BusHandler::StayIn_Points)
      .Field("Conductor_Points", &BusHandler::Conductor_Points)
      .Field("Conductor_Pos", &BusHandler::Conductor_Pos)
      .Field("Conductor_AI", &BusHandler::Conductor_AI)
      .Field("PassengerCamera", &BusHandler::PassengerCamera)
      .Field("CockpitCam_Pos", &BusHandler::CockpitCam_Pos)
      .Field("WheelCam_Pos", &BusHandler::WheelCam_Pos)
      .Method("ShowPassengerInBus", &BusHandler::ShowPassengerInBus)
      .Method("HidePassengerInBus", &BusHandler::HidePassengerInBus);
}

// A negative index becomes a huge size_t, so the single bounds test rejects it too. A short array
// and an unset reference both end as null and are reported, not dereferenced.
void BusHandler::SetSeat(int index, bool shown) {
  engine::GameObject* seat = size_t(index) < Passengers_InBus.size() ? Passengers_InBus[size_t(index)].Get() : nullptr;
  if (!seat) {
    world().ReportAuthoringError(gameObject().Path() + ": BusHandler has no seat model " + std::to_string(index) +
                                 " in Passengers_InBus (it needs " + std::to_string(kSeats) + ")");
    return;
  }
  seat->SetActive(shown);
}

void BusHandler::ShowPassengerInBus() {
  // The cursor is a public, registered field, so it can hold any value; one outside 0 to 5
  // restarts at seat 0.
  if (PassengerNo < 0 || PassengerNo >= kSeats) PassengerNo = 0;
  SetSeat(PassengerNo, true);
  // Moves on even if SetSeat found no model, which keeps shows and hides paired. After seat 5 it
  // wraps to 0.
  PassengerNo = (PassengerNo + 1) % kSeats;
}

void BusHandler::HidePassengerInBus() {
  // Stepping back first empties the seat the latest rider took, not the next free one.
  if (PassengerNo < 0 || PassengerNo >= kSeats) PassengerNo = 0;
  // Adding kSeats first keeps the result from going negative: from 0, (0 + 6 - 1) % 6 gives 5.
  PassengerNo = (PassengerNo + kSeats - 1) % kSeats;
  SetSeat(PassengerNo, false);
}

void BusHandler::ApplyViews(engine::VehicleCamera& camera) const {
  const engine::Transform& bus = transform();
  if (const engine::GameObject* p = CockpitCam_Pos.Get())
    camera.firstPersonOffset = bus.InverseTransformPoint(p->transform().Position());
  if (const engine::GameObject* p = WheelCam_Pos.Get())
    camera.wheelOffset = bus.InverseTransformPoint(p->transform().Position());
}

void BusHandler::LateUpdate() {
  engine::TextMesh* text = Speed_Text.Get();
  const auto* vehicle = GetComponent<engine::VehicleController>();
  if (!text || !vehicle) return;
  const int shown = int(vehicle->speed);
  // Rewrites the text only when the whole number changes: 42.1 and 42.9 both show 42. Since
  // shownSpeed_ starts at -1, a standing bus still gets its first 0.
  if (shown == shownSpeed_ && !text->text.empty()) return;
  shownSpeed_ = shown;
  text->text = std::to_string(shown);
}

}  // namespace game
