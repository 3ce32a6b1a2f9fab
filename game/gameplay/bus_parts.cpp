// The rig helpers over the animator package; the physics body plugs in with the physics package.
#include "game/gameplay/bus_parts.h"

#include "engine/anim/animator.h"

namespace game::parts {

// A null object yields a null animator, so both cases end in the same test and the call does
// nothing.
void SetAnimatorBool(engine::GameObject* go, std::string_view parameter, bool value) {
  if (auto* animator = go ? go->GetComponent<engine::Animator>() : nullptr) animator->SetBool(parameter, value);
}

void PlayAnimatorState(engine::GameObject* go, std::string_view state) {
  if (auto* animator = go ? go->GetComponent<engine::Animator>() : nullptr) animator->Play(state);
}

void SetKinematic(engine::GameObject&, bool) {}
bool IsKinematic(const engine::GameObject&) { return false; }

}  // namespace game::parts
