// The rig helpers over the animator and physics packages.
#include "game/bus/bus_parts.h"

#include "engine/anim/animator.h"
#include "engine/physics/rigidbody.h"

namespace game::parts {

// Each helper looks up the component on every call and holds no state, so callers need not check
// that a bus model has the part.
void SetAnimatorBool(engine::GameObject* go, std::string_view parameter, bool value) {
  if (auto* animator = go ? go->GetComponent<engine::Animator>() : nullptr) animator->SetBool(parameter, value);
}

void PlayAnimatorState(engine::GameObject* go, std::string_view state) {
  if (auto* animator = go ? go->GetComponent<engine::Animator>() : nullptr) animator->Play(state);
}

void SetKinematic(engine::GameObject& bus, bool kinematic) {
  if (auto* body = bus.GetComponent<engine::Rigidbody>()) body->SetKinematic(kinematic);
}

bool IsKinematic(const engine::GameObject& bus) {
  // A bus without a body counts as not kinematic, so RecoverBus does not take it for one held by a
  // stop.
  const auto* body = bus.GetComponent<engine::Rigidbody>();
  return body && body->isKinematic;
}

}  // namespace game::parts
