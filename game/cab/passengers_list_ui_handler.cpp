// PassengersListUIHandler: accept, tick one per second, close and resume the level's clock.
#include "game/cab/passengers_list_ui_handler.h"

#include "engine/core/world.h"
#include "game/gameplay/gameplay_manager.h"

namespace game {

void PassengersListUIHandler::Awake() {
  if (engine::Button* accept = Accept_Btn.Get()) accept->onClick.AddListener([this] { AcceptBtn_Click(); });
}

void PassengersListUIHandler::OnEnable() {
  if (engine::Button* accept = Accept_Btn.Get()) accept->interactable = true;
  for (const auto& tick : TickImages)
    if (tick) tick->SetActive(false);
}

void PassengersListUIHandler::AcceptBtn_Click() {
  if (engine::Button* accept = Accept_Btn.Get()) {
    if (!accept->interactable) return;  // a second press while ticking starts nothing more
    accept->interactable = false;
  }
  StartCoroutine(WaitForPassengerListHide());
}

engine::Routine PassengersListUIHandler::WaitForPassengerListHide() {
  for (const auto& tick : TickImages) {
    if (tick) tick->SetActive(true);
    co_await engine::WaitForSeconds{1};
  }
  Close();
}

void PassengersListUIHandler::Close() {
  gameObject().SetActive(false);
  // The list was up with the clock paused; closing it is what lets the level go on.
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Get()) manager->StartMission();
}

}  // namespace game
