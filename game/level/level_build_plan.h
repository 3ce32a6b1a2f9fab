// What a gameplay scene builds: the played level whole, every other level as its definition alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {
class SceneBuild;
}

namespace game {

// The scene paths of the level objects that a load of `scene` (its text as read) can build as
// shells while `currentLevel` is played: every level the level controller's `Levels` names by a
// reference, except the played one and any that the rest of the scene reaches into.
std::vector<std::string> LevelsNotPlayed(const engine::Json& scene, int currentLevel);

// The world's build planner: applies LevelsNotPlayed with the session's level.
void PlanLevelBuild(std::string_view scene, engine::SceneBuild& build);

}  // namespace game
