// Small null-safe helpers for the bus rig's engine parts: an animator's bool parameters and states,
// and the physics body that freezes the bus at a stop. A missing object or part is skipped.
#pragma once

#include <string_view>

#include "engine/core/game_object.h"

namespace game::parts {

void SetAnimatorBool(engine::GameObject* go, std::string_view parameter, bool value);
void PlayAnimatorState(engine::GameObject* go, std::string_view state);

// Freezes the bus where it stands (kinematic) or gives it back to physics.
void SetKinematic(engine::GameObject& bus, bool kinematic);
bool IsKinematic(const engine::GameObject& bus);

}  // namespace game::parts
