// What the session's reports need from the level controller of the gameplay scene.
#pragma once

namespace game {

class ILevelController {
 public:
  virtual ~ILevelController() = default;
  // Reason 0 from an objective: the next objective or the win; from a loss: the loss sequence.
  virtual void OnLevelCheck(int reasonIndex) = 0;
  virtual void SetTimerPaused(bool paused) = 0;
};

}  // namespace game
