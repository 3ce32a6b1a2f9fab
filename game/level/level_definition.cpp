// Reading level records, inline or from a level prefab's LevelDefinition.
#include "game/level/level_definition.h"

#include "engine/core/world.h"

namespace engine {

void FieldCodec<game::Level_Data>::Read(const Json& v, game::Level_Data& out, LoadContext& ctx) {
  if (v.is_null()) {
    out = {};
    return;
  }
  if (v.is_object()) {
    ReadFields(RecordFields<game::Level_Data>(), &out, v, ctx, "Level_Data");
    return;
  }
  // The text has to start with '@'; testing for empty first keeps the [0] lookup within the
  // string.
  if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>()[0] != '@') {
    ctx.Error("expected a level record, null or a reference \"@Path:LevelDefinition\"");
    return;
  }
  if (!ctx.deferred) {
    ctx.Error("a LevelDefinition reference can only stand in a scene file");
    return;
  }
  // The callback writes through this address after Read has returned, so the record must stay
  // where it is until the references are resolved.
  game::Level_Data* slot = &out;
  DeferReference(ctx, v.get<std::string>(), [slot](GameObject& go, const std::string& type, const LoadContext& where) {
    auto* def = go.GetComponent<game::LevelDefinition>();
    // The type suffix is optional: "@Levels/City_02" is accepted just like
    // "@Levels/City_02:LevelDefinition".
    if (!def || (!type.empty() && type != "LevelDefinition")) {
      where.Error("no LevelDefinition at @" + go.Path());
      return;
    }
    // A definition still waiting for its own references would give an incomplete copy, so the slot
    // joins its waiting list and the callback queued by LevelRecord's Read fills it.
    if (def->Level.resolved) *slot = def->Level.data;
    else def->Level.waiting.push_back(slot);
  });
}

void FieldCodec<game::LevelRecord>::Read(const Json& v, game::LevelRecord& out, LoadContext& ctx) {
  if (!v.is_object()) {
    ctx.Error("expected a level record");
    return;
  }
  ReadFields(RecordFields<game::Level_Data>(), &out.data, v, ctx, "Level_Data");
  if (!ctx.deferred) return;  // a copy: its references are already in place
  // Lowered before any queued callback runs, since the field starts out true and an entry would
  // otherwise copy too early.
  out.resolved = false;
  game::LevelRecord* record = &out;
  // Queued after the record's own references, so they are resolved when this runs.
  ctx.deferred->push_back([record] {
    record->resolved = true;
    // Each waiting entry gets its own full copy; later changes to this record do not reach it.
    for (game::Level_Data* w : record->waiting) *w = record->data;
    record->waiting.clear();
  });
}

}  // namespace engine
