// The level checks' walk: every level the game plays, with its data and its built level object.
#pragma once

#include "engine/core/game_object.h"
#include "game/level/zrk_game_controller.h"

namespace game {

// `visit(level, data, object)` for each level that is played and built (levels without an object
// are another check's to report).
template <class Visit>
void ForEachBuiltLevel(const ZRK_GameController& controller, Visit&& visit) {
  for (int level = 1; level <= int(controller.Levels.size()); ++level) {
    if (!controller.HasLevel(level)) continue;
    const Level_Data& data = controller.Levels[size_t(level - 1)];
    if (const engine::GameObject* object = data.LevelObject.Get()) visit(level, data, *object);
  }
}

}  // namespace game
