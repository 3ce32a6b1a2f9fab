// A tutorial level's message chain: one instruction at a time, the next 3 s after the shown one is
// done; the finished tutorial counts as one objective of the level.
#pragma once

#include <vector>

#include "engine/core/reflection.h"

namespace game {

class GameTutorial : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> Instruction;  // message n is entry n - 1
  engine::Ref<engine::GameObject> MsgPanel;

  void Start() override;
  // Bound to the controls or places that complete a step: dismisses message `count` if it is shown.
  void ShowInstruction(int count);

  bool nextMessageWaiting() const { return nextMsg; }
  int expectedMessage() const { return x; }

  static void Describe(engine::TypeBuilder<GameTutorial>& t) {
    t.Field("Instruction", &GameTutorial::Instruction)
        .Field("MsgPanel", &GameTutorial::MsgPanel)
        .Method("ShowInstruction", &GameTutorial::ShowInstruction);
  }

 private:
  engine::Routine ShowNextMsg(int x);

  bool nextMsg = false;
  int x = 0;
};

}  // namespace game
