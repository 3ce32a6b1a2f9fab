// A level's definition kept with its scenery in the level's own prefab file, so each level reads
// as one file; the level controller's `Levels` entries name these and hold copies of the record.
#pragma once

#include "game/level/level_records.h"

namespace game {

class LevelDefinition : public engine::Component {
 public:
  LevelRecord Level;

  static void Describe(engine::TypeBuilder<LevelDefinition>& t) { t.Field("Level", &LevelDefinition::Level); }
};

}  // namespace game
