// The game in play, kept in its world's context (engine/core/context.h): the mode, the level
// chosen, the bus, the objectives left and the outcome. The level selection and the garage write
// it; the level controller, the build plan, the fuel, the rain and analytics read it from their
// world. Stops, walkers, the fuel tank and the clock report through it (ObjectiveDone, Lose), and
// the level controller listens. GameManager is the view the content and the scripts name.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/core/level_controller_link.h"
#include "game/core/modes.h"

namespace engine {
class World;
}

namespace game {

// Why a level is lost: an index into the level controller's authored game-over reasons. The
// clock and the fuel tank both report the first; the controller tells them apart.
enum class LossReason : int { LimitReached = 0 };

class Session {
 public:
  // The lose flag, spelled as every loss test compares it.
  static constexpr const char* kLost = "Loose";

  bool initialized = false;  // the save record has been loaded this run
  int mode = 0;              // a ModeInfo id
  int level = 1;             // the global level number (modes.h)
  int bus = 1;               // the garage's bus, an index of the controller's templates
  int objectivesLeft = 0;
  std::optional<std::string> status;  // kLost once the level is lost; null otherwise
  bool sessionAd = false;             // an offer wall was opened this run
  int playableLevels = 20;            // levels per mode the level selection offers

  const ModeInfo* Mode() const { return FindMode(mode); }
  // The level's number in its mode (city 1 for global 1, highway 1 for global 21).
  int LevelInMode() const { return LevelNumberInMode(level, mode); }
  bool Lost() const { return status == kLost; }

  // Reports: the current objective is done; the level is lost (only the first loss counts).
  void ObjectiveDone();
  void Lose(LossReason reason);
  void PauseClock();
  void ResumeClock();

  // The level controller of the scene in play hears the reports while it is set.
  void Listen(ILevelController* controller) { listener_ = controller; }
  void StopListening(const ILevelController* controller) {
    if (listener_ == controller) listener_ = nullptr;
  }
  // Tests point the reports elsewhere; unset, they go to the listener, else to the object tagged
  // "GameController" in the running world.
  void SetControllerLocator(std::function<ILevelController*()> locator) { locator_ = std::move(locator); }

  // Back to a new run's values; the listener and the locator are forgotten.
  void Reset();

 private:
  ILevelController* ControllerFor(const char* relay) const;

  ILevelController* listener_ = nullptr;
  std::function<ILevelController*()> locator_;
};

// The session of `world` (made on first use), and of the world in play (engine::CurrentContext).
Session& SessionOf(engine::World& world);
Session& CurrentSession();

}  // namespace game
