// GameTutorial: the message chain and its completion.
#include "game/level/game_tutorial.h"

#include "engine/core/world.h"
#include "game/core/session.h"

namespace game {

void GameTutorial::Start() {
  MsgPanel->SetActive(true);
  Instruction.at(0)->SetActive(true);
  nextMsg = true;
  x = x + 1;
}

void GameTutorial::ShowInstruction(int count) {
  // Out of turn, or a second call for the same message: ignored.
  if (!nextMsg || x != count) return;
  x = count + 1;
  world().time().timeScale = 1;
  MsgPanel->SetActive(false);
  Instruction.at(size_t(count - 1))->SetActive(false);
  nextMsg = false;
  StartCoroutine(ShowNextMsg(count));
}

engine::Routine GameTutorial::ShowNextMsg(int x) {
  co_await engine::WaitForSeconds{3};
  if (x == int(Instruction.size())) {
    SessionOf(world()).ObjectiveDone();
    co_return;
  }
  MsgPanel->SetActive(true);
  Instruction.at(size_t(x))->SetActive(true);
  nextMsg = true;
}

}  // namespace game
