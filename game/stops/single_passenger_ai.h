// The passenger walker: the leg chain on, (out and back,) off, one leg per stop.
#pragma once

#include "game/stops/stop_kind.h"
#include "game/stops/walker_ai.h"

namespace game {

// A passenger: one leg a stop (on at a pick stop, out and back at a stay stop, off at a drop stop).
// The four flags are the authored view of its WalkerLeg; a well-formed walker has one set.
class SinglePassengerAI : public WalkerAI {
 public:
  bool In_Bus = false;
  bool StayOut_Bus = false;
  bool StayIn_Bus = false;
  bool Out_Bus = false;
  bool isStayLevel = false;

  // Start of a leg: the path of the next leg is copied from the bus and walked.
  void OnEnable() override;

  // The authored flag of a leg (stop_kind.h), and whether it is set.
  bool& Flag(WalkerLeg leg);
  bool Has(WalkerLeg leg) { return leg != WalkerLeg::None && Flag(leg); }

  static void Describe(engine::TypeBuilder<SinglePassengerAI>& t) {
    t.Base<WalkerAI>()
        .Field("In_Bus", &SinglePassengerAI::In_Bus)
        .Field("StayOut_Bus", &SinglePassengerAI::StayOut_Bus)
        .Field("StayIn_Bus", &SinglePassengerAI::StayIn_Bus)
        .Field("Out_Bus", &SinglePassengerAI::Out_Bus)
        .Field("isStayLevel", &SinglePassengerAI::isStayLevel);
  }

 protected:
  void OnPathEnd() override;

 private:
  void CountBoarding();
  void EndLeg(WalkerLeg leg);
};

}  // namespace game
