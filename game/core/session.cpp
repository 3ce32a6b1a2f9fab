// Session: the reports and how they reach the level controller.
#include "game/core/session.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace game {

Session& SessionOf(engine::World& world) { return world.context().Get<Session>(); }
Session& CurrentSession() { return engine::Context<Session>(); }

// Tries the locator, then the listener, then the tagged object, and stops at the first source that
// is set. A locator that returns null does not fall back to the listener. The name passed in
// serves only the log line.
ILevelController* Session::ControllerFor(const char* relay) const {
  ILevelController* controller = nullptr;
  if (locator_) {
    controller = locator_();
  } else if (listener_) {
    controller = listener_;
  } else if (engine::World* world = engine::World::Current()) {
    // An unwired controller on the object tagged "GameController" of the running scene.
    if (engine::GameObject* go = world->FindWithTag("GameController"))
      for (const auto& c : go->components())
        if ((controller = dynamic_cast<ILevelController*>(c.get()))) break;
  }
  if (!controller)
    engine::Log::Error(std::string("\"GameController\" not found: ") + relay + " has no level controller to reach");
  return controller;
}

// Takes the values from a fresh Session, so defaults are stated only in the header, but a new
// field must also be copied here.
void Session::Reset() {
  const Session fresh;
  initialized = fresh.initialized;
  mode = fresh.mode;
  level = fresh.level;
  bus = fresh.bus;
  objectivesLeft = fresh.objectivesLeft;
  status.reset();
  sessionAd = fresh.sessionAd;
  playableLevels = fresh.playableLevels;
  listener_ = nullptr;
  locator_ = nullptr;
}

void Session::ObjectiveDone() {
  // Stops at 0, yet the controller is still told below, after the count has dropped.
  if (objectivesLeft >= 1) --objectivesLeft;
  if (ILevelController* controller = ControllerFor("TaskComplete")) controller->OnLevelCheck(0);
}

void Session::Lose(LossReason reason) {
  if (Lost()) {
    engine::Log::Warning("Game loose being called multiple times !");
    return;
  }
  // Set before the controller is called, so a Lose made from inside OnLevelCheck ends at the test
  // above, and the loss stands even when no controller is found.
  status = kLost;
  if (ILevelController* controller = ControllerFor("GameLoose")) controller->OnLevelCheck(int(reason));
}

void Session::PauseClock() {
  if (ILevelController* controller = ControllerFor("PauseTimer")) controller->SetTimerPaused(true);
}

void Session::ResumeClock() {
  if (ILevelController* controller = ControllerFor("ResumeTimer")) controller->SetTimerPaused(false);
}

}  // namespace game
