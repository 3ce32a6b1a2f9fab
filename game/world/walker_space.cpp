// The boxes people on foot keep out of, and the step that goes round them.
#include "game/world/walker_space.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

namespace {

glm::vec2 Flat(const glm::vec3& v) { return {v.x, v.z}; }

glm::vec2 Unit(const glm::vec3& v, glm::vec2 fallback) {
  const glm::vec2 f = Flat(v);
  const float l = glm::length(f);
  return l > 1e-5f ? f / l : fallback;
}

}  // namespace

SolidBox SolidBox::Of(const engine::BoxCollider& box) {
  const engine::Transform& t = box.transform();
  const glm::vec3 size = glm::abs(box.size) * glm::abs(t.LossyScale());
  const glm::vec3 centre = t.TransformPoint(box.center);
  SolidBox b;
  b.centre = Flat(centre);
  b.axisX = Unit(t.Right(), {1, 0});
  b.axisZ = Unit(t.Forward(), {0, 1});
  b.half = {size.x * 0.5f, size.z * 0.5f};
  b.yMin = centre.y - size.y * 0.5f;
  b.yMax = centre.y + size.y * 0.5f;
  return b;
}

bool SolidBox::Contains(const glm::vec3& p, float margin) const {
  const glm::vec2 d = Flat(p) - centre;
  return std::abs(glm::dot(d, axisX)) < half.x + margin && std::abs(glm::dot(d, axisZ)) < half.y + margin;
}

glm::vec3 KeepOut(const std::vector<SolidBox>& boxes, const glm::vec3& at, const glm::vec3& step, const glm::vec3& goal) {
  glm::vec3 out = step;
  const float length = glm::length(glm::vec2(step.x, step.z));
  if (length < 1e-6f) return out;
  for (const SolidBox& b : boxes) {
    if (!b.InTheWayAt(at.y)) continue;
    // Into the bus through its door, or out of it: the walk is its own way in.
    if (b.Contains(at) || b.Contains(goal, kKeepOutMargin)) continue;
    // Already within the margin (the bus pulled up beside it): only the body itself is kept out.
    const float margin = b.Contains(at, kKeepOutMargin) ? 0.0f : kKeepOutMargin;
    if (!b.Contains(at + out, margin)) continue;
    const glm::vec2 grown = b.half + glm::vec2(margin);
    const glm::vec2 rel = Flat(at) - b.centre, to = Flat(goal) - b.centre;
    const glm::vec2 local{glm::dot(rel, b.axisX), glm::dot(rel, b.axisZ)};
    const glm::vec2 goalLocal{glm::dot(to, b.axisX), glm::dot(to, b.axisZ)};
    // The side it meets: the one it is farthest outside of. It stays on that side and walks along
    // it: towards the goal when the goal is out on this side too, or else round the end that
    // makes the shorter way to the far side.
    const int face = std::abs(local.x) - grown.x >= std::abs(local.y) - grown.y ? 0 : 1;
    const int along = 1 - face;
    float sign;
    if (std::abs(goalLocal[face]) > grown[face] && goalLocal[face] * local[face] > 0) {
      sign = goalLocal[along] >= local[along] ? 1.0f : -1.0f;
    } else {
      const float end = grown[along] + 0.05f;
      const float plus = std::abs(end - local[along]) + std::abs(end - goalLocal[along]);
      const float minus = std::abs(-end - local[along]) + std::abs(-end - goalLocal[along]);
      sign = plus <= minus ? 1.0f : -1.0f;
    }
    glm::vec2 move{0};
    move[along] = sign * length;
    const glm::vec2 world = b.axisX * move.x + b.axisZ * move.y;
    out = glm::vec3(world.x, step.y, world.y);
  }
  return out;
}

void AddSolidBoxes(const engine::GameObject& go, bool children, const glm::vec3& at, float reach, std::vector<SolidBox>& out) {
  // Walked in place (no lists made): pedestrians ask every frame.
  if (!go.activeInHierarchy()) return;
  for (const auto& c : go.components()) {
    const auto* box = dynamic_cast<const engine::BoxCollider*>(c.get());
    if (!box || box->isTrigger || !box->enabled()) continue;
    const SolidBox b = SolidBox::Of(*box);
    if (glm::length(Flat(at) - b.centre) < reach + glm::length(b.half)) out.push_back(b);
  }
  if (children)
    for (const auto& ch : go.children()) AddSolidBoxes(*ch, true, at, reach, out);
}

namespace {

// A solid part as last seen: its collider, what its box was made from (the count of moves up its
// transform chain and the box's fields), and the box.
struct SeenBox {
  const engine::BoxCollider* collider;
  uint32_t moves;
  glm::vec3 size, center;
  SolidBox box;
};

SeenBox See(const engine::BoxCollider& box) {
  return {&box, box.transform().WorldChanges(), box.size, box.center, SolidBox::Of(box)};
}

// Made again only when the box or something it hangs from moved, or its fields changed.
void Refresh(SeenBox& s) {
  const engine::BoxCollider& c = *s.collider;
  if (c.transform().WorldChanges() != s.moves || c.size != s.size || c.center != s.center) s = See(c);
}

// AddSolidBoxes's walk: every enabled box under active objects, triggers included (a trigger is
// told apart when used, as its flag is not an enable change).
void Collect(const engine::GameObject& go, bool children, std::vector<SeenBox>& out) {
  if (!go.activeInHierarchy()) return;
  for (const auto& c : go.components()) {
    const auto* box = dynamic_cast<const engine::BoxCollider*>(c.get());
    if (box && box->enabled()) out.push_back(See(*box));
  }
  if (children)
    for (const auto& ch : go.children()) Collect(*ch, true, out);
}

// The boxes of `seen` near `at`, as AddSolidBoxes picks them.
void AddNear(const std::vector<SeenBox>& seen, const glm::vec3& at, float reach, std::vector<SolidBox>& out) {
  for (const SeenBox& s : seen)
    if (!s.collider->isTrigger && glm::length(Flat(at) - s.box.centre) < reach + glm::length(s.box.half)) out.push_back(s.box);
}

// Every walker asks each frame, and between two asks little has changed: the bus bodies' and the
// shelters' boxes are found again only when a component came, went, changed its enable state or
// an object changed parent, and each box is made again only when it moved. A stop's parts are
// walked once a walker comes near it.
struct WalkerSpaceCache {
  uint64_t structure = ~uint64_t{0}, clock = 0;
  std::vector<SeenBox> vehicles;
  struct Stop {
    const engine::GameObject* go = nullptr;
    glm::vec3 position{0};
    bool walked = false;
    uint64_t clock = 0;  // the transform clock its boxes were brought up to date at
    std::vector<SeenBox> boxes;
  };
  std::vector<Stop> stops;
  std::vector<const engine::GameObject*> stopObjects;
};

}  // namespace

void WalkerObstacles(engine::World& world, const glm::vec3& at, float reach, std::vector<SolidBox>& out) {
  out.clear();
  WalkerSpaceCache& cache = world.context().Get<WalkerSpaceCache>();
  const uint64_t structure = world.StructureChanges(), clock = engine::Transform::Clock();
  if (structure != cache.structure) {
    cache.structure = structure;
    cache.vehicles.clear();
    world.ForEachEnabled<engine::VehicleController>(
        [&](const engine::VehicleController& v) { Collect(v.gameObject(), false, cache.vehicles); });
    cache.stopObjects.clear();
    if (WalkerSpaceHooks::shelters) WalkerSpaceHooks::shelters(world, cache.stopObjects);
    cache.stops.resize(cache.stopObjects.size());
    for (size_t i = 0; i < cache.stops.size(); ++i) {
      WalkerSpaceCache::Stop& stop = cache.stops[i];
      stop.go = cache.stopObjects[i];
      stop.position = stop.go->transform().Position();
      stop.walked = false;
      stop.boxes.clear();
      // A stop's first walk sizes its list, at the level's start rather than in play when the
      // first walker comes near it (a played frame allocates nothing).
      if (stop.boxes.capacity() == 0) {
        Collect(*stop.go, true, stop.boxes);
        stop.walked = true;
      }
    }
    cache.clock = clock;
  } else if (clock != cache.clock) {
    for (SeenBox& b : cache.vehicles) Refresh(b);
    for (WalkerSpaceCache::Stop& stop : cache.stops) stop.position = stop.go->transform().Position();
    cache.clock = clock;
  }
  // A box's size or centre is no structure change: looked at on every ask (the clock covers moves).
  for (SeenBox& b : cache.vehicles)
    if (b.collider->size != b.size || b.collider->center != b.center) b = See(*b.collider);
  AddNear(cache.vehicles, at, reach, out);
  // The stops' shelters, those within reach of a walker near the stop.
  for (WalkerSpaceCache::Stop& stop : cache.stops) {
    const glm::vec3& p = stop.position;
    if (!(glm::length(glm::vec2(p.x - at.x, p.z - at.z)) <= reach + 20)) continue;
    if (!stop.walked) {
      Collect(*stop.go, true, stop.boxes);
      stop.walked = true;
    } else {
      for (SeenBox& b : stop.boxes)
        if (stop.clock != clock || b.collider->size != b.size || b.collider->center != b.center) Refresh(b);
    }
    stop.clock = clock;
    AddNear(stop.boxes, at, reach, out);
  }
  // In a fixed order, whatever order the world keeps them in, so a replay steps round them alike.
  std::sort(out.begin(), out.end(), [](const SolidBox& a, const SolidBox& b) {
    return a.centre.x != b.centre.x ? a.centre.x < b.centre.x : a.centre.y < b.centre.y;
  });
}

}  // namespace game
