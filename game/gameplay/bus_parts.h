// The engine packages the bus rig drives: animator parameters and states, camera tweens and the
// bus's physics body. Game code calls these few functions, so each package plugs in at one place.
#pragma once

#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/game_object.h"

namespace game::parts {

enum class Ease { Linear };

// Animator bool parameter / state on an object; a missing object or animator is skipped.
void SetAnimatorBool(engine::GameObject* go, std::string_view parameter, bool value);
void PlayAnimatorState(engine::GameObject* go, std::string_view state);

// Local position / rotation (Euler degrees, the shortest way) over `seconds` of scaled time.
void MoveLocal(engine::GameObject& go, const glm::vec3& to, float seconds, Ease ease);
void RotateLocal(engine::GameObject& go, const glm::vec3& eulerDegrees, float seconds, Ease ease);
void KillTweens(engine::GameObject& go);

// Freezes the bus where it stands (kinematic) or gives it back to physics.
void SetKinematic(engine::GameObject& bus, bool kinematic);
bool IsKinematic(const engine::GameObject& bus);

}  // namespace game::parts
