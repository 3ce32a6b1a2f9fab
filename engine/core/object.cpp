// The slot tables behind ObjectId: one per world, found by the world's serial.
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/check.h"

namespace engine {
namespace {

// Tables of the live worlds. A process has one or two; a linear look-up beats a map here.
std::vector<SlotTable*>& Tables() {
  static std::vector<SlotTable*> tables;
  return tables;
}

uint32_t NextSerial() {
  static uint32_t serial = 0;  // never reused, so an id of a dead world never resolves
  return ++serial;
}

}  // namespace

SlotTable::SlotTable() : serial_(NextSerial()) { Tables().push_back(this); }

SlotTable::~SlotTable() { std::erase(Tables(), this); }

SlotTable* SlotTable::Find(uint32_t serial) {
  for (SlotTable* t : Tables())
    if (t->serial_ == serial) return t;
  return nullptr;
}

ObjectId SlotTable::Take(Object* object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[index];
  s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
  s.object = object;
  return {index, s.generation, serial_};
}

void SlotTable::Free(ObjectId id) {
  ENGINE_ASSERT(id.world == serial_ && id.index < slots_.size() && slots_[id.index].generation == id.generation,
                "freeing a slot that is not held");
  slots_[id.index].object = nullptr;
  free_.push_back(id.index);
}

void Object::Bind(SlotTable& table) {
  ENGINE_ASSERT(id_.IsNull(), DebugName() + " was given a second id");
  id_ = table.Take(this);
}

Object::~Object() {
  if (id_.IsNull()) return;
  // The table outlives its world's objects; a missing one means the world died first.
  if (SlotTable* table = SlotTable::Find(id_.world)) table->Free(id_);
}

}  // namespace engine
