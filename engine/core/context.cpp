// The context stores of worlds and of the process.
#include "engine/core/context.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

void ContextStore::Clear() {
  // An entry's destructor may reach the store again (a facade called from a destructor).
  while (!entries_.empty()) {
    Entry e = entries_.back();
    entries_.pop_back();
    e.destroy(e.value);
  }
}

void ContextStore::TakeFrom(ContextStore& other) {
  for (Entry& e : other.entries_) {
    const bool have = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& mine) { return mine.type == e.type; });
    if (have) e.destroy(e.value);
    else entries_.push_back(e);
  }
  other.entries_.clear();
}

ContextStore& ProcessContext() {
  static ContextStore store;
  return store;
}

ContextStore& CurrentContext() {
  World* world = World::Current();
  return world ? world->context() : ProcessContext();
}

void ResetProcessState() {
  ProcessContext().Clear();
  Log::SetEnabled(true);
}

}  // namespace engine
