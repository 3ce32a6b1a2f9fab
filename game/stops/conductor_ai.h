// The conductor walker.
#pragma once

#include "game/stops/walker_ai.h"

namespace game {

// The conductor: walks from his seat to the door at a stop and waits there.
class ConductorAI : public WalkerAI {
 public:
  void OnEnable() override;

  static void Describe(engine::TypeBuilder<ConductorAI>& t) { t.Base<WalkerAI>(); }

 protected:
  void OnPathEnd() override;
};

}  // namespace game
