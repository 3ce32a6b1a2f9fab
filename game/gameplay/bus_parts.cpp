// Stand-ins until the animator, tween and physics packages serve these calls.
#include "game/gameplay/bus_parts.h"

#include "engine/core/transform.h"

namespace game::parts {

void SetAnimatorBool(engine::GameObject*, std::string_view, bool) {}
void PlayAnimatorState(engine::GameObject*, std::string_view) {}

void MoveLocal(engine::GameObject& go, const glm::vec3& to, float, Ease) { go.transform().SetLocalPosition(to); }
void RotateLocal(engine::GameObject& go, const glm::vec3& eulerDegrees, float, Ease) {
  go.transform().SetLocalEulerAngles(eulerDegrees);
}
void KillTweens(engine::GameObject&) {}

void SetKinematic(engine::GameObject&, bool) {}
bool IsKinematic(const engine::GameObject&) { return false; }

}  // namespace game::parts
