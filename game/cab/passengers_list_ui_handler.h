// The passenger list shown after a stop's boarding: accepted, its ticks appear one per second,
// then it closes and the level's clock runs again.
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

class PassengersListUIHandler : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> TickImages;
  engine::Ref<engine::Button> Accept_Btn;

  // Wires the accept button as soon as the list first shows.
  void Awake() override;
  // Each showing starts afresh: accept usable, no ticks yet.
  void OnEnable() override;
  void AcceptBtn_Click();

  static void Describe(engine::TypeBuilder<PassengersListUIHandler>& t) {
    t.Field("TickImages", &PassengersListUIHandler::TickImages)
        .Field("Accept_Btn", &PassengersListUIHandler::Accept_Btn)
        .Method("AcceptBtn_Click", &PassengersListUIHandler::AcceptBtn_Click);
  }

 private:
  engine::Routine WaitForPassengerListHide();
  void Close();
};

}  // namespace game
