// CheckRouteClocks and CheckStopBays: each level's waypoint path against its clock, its stops'
// bays and the scenery colliders around them, all from the built (not played) level.
#include "game/level/checks/route_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/level/checks/each_level.h"
#include "game/level/zrk_game_controller.h"

namespace game {
namespace {

using Report = std::function<void(const std::string&)>;
using Kind = PassengersTriggerHandler::PassengerPoints;

constexpr float kSampleStep = 0.5f;  // metres between the checked points of a path

float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

std::string Name(int level, const engine::GameObject& object) {
  return "level " + std::to_string(level) + " (" + object.name() + ")";
}

// An upright box in the world: centre, unit axes and half extents (scale included).
struct Box {
  glm::vec3 centre{0};
  glm::vec3 axis[3]{};
  float half[3]{};
  glm::vec3 Local(const glm::vec3& p) const {
    const glm::vec3 d = p - centre;
    return {glm::dot(d, axis[0]), glm::dot(d, axis[1]), glm::dot(d, axis[2])};
  }
  bool FootprintHolds(const glm::vec3& p, float grow = 0) const {
    const glm::vec3 l = Local(p);
    return std::abs(l.x) <= half[0] + grow && std::abs(l.z) <= half[2] + grow;
  }
  float Distance(const glm::vec3& p) const {
    const glm::vec3 l = Local(p);
    const glm::vec3 out(std::max(std::abs(l.x) - half[0], 0.0f), std::max(std::abs(l.y) - half[1], 0.0f),
                        std::max(std::abs(l.z) - half[2], 0.0f));
    return glm::length(out);
  }
  float Floor() const { return centre.y - half[1]; }
  float Top() const { return centre.y + half[1]; }
};

Box WorldBox(const engine::BoxCollider& c) {
  const glm::mat4 m = c.transform().LocalToWorldMatrix();
  Box b;
  b.centre = glm::vec3(m * glm::vec4(c.center, 1));
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 col(m[i]);
    const float len = glm::length(col);
    b.axis[i] = len > 1e-6f ? col / len : glm::vec3(i == 0, i == 1, i == 2);
    b.half[i] = 0.5f * std::abs(c.size[i]) * len;
  }
  return b;
}

// A solid obstacle: a box, or a segment with a radius (a sphere is a segment of no length).
struct Obstacle {
  std::optional<Box> box;
  glm::vec3 a{0}, b{0};
  float radius = 0;
  std::string path;
  float Distance(const glm::vec3& p) const {
    if (box) return box->Distance(p);
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-9f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return std::max(glm::distance(p, a + ab * t) - radius, 0.0f);
  }
};

float MaxScale(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

// What the level's scenery offers a bus: solid things to hit and surfaces to stand on.
struct Scenery {
  std::vector<Obstacle> obstacles;
  std::vector<Box> boxes;             // box tops stand in as surfaces too
  std::vector<glm::vec3> triangles;   // static mesh colliders, three world points each

  // The triangles by the ground cells their footprints touch, so a point looks at a few, not all.
  static constexpr float kCell = 4.0f;
  std::unordered_map<long long, std::vector<size_t>> cells;
  std::vector<size_t> giants;  // triangles too big for the cells (a level's ground plane)
  static long long Key(int x, int z) { return (static_cast<long long>(x) << 32) ^ static_cast<unsigned>(z); }
  static int CellOf(float v) { return int(std::floor(v / kCell)); }

  explicit Scenery(const engine::GameObject& level) {
    for (const auto* c : level.GetComponentsInChildren<engine::Collider>(true)) {
      if (c->isTrigger || c->GetComponentInParent<engine::Rigidbody>()) continue;
      const glm::mat4 m = c->transform().LocalToWorldMatrix();
      if (const auto* mesh = dynamic_cast<const engine::MeshCollider*>(c)) {
        for (const glm::vec3& p : mesh->LocalTriangles()) triangles.push_back(glm::vec3(m * glm::vec4(p, 1)));
      } else if (const auto* box = dynamic_cast<const engine::BoxCollider*>(c)) {
        Obstacle o;
        o.box = WorldBox(*box);
        o.path = c->gameObject().Path();
        boxes.push_back(*o.box);
        obstacles.push_back(o);
      } else if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(c)) {
        Obstacle o;
        o.a = o.b = glm::vec3(m * glm::vec4(c->center, 1));
        o.radius = sphere->radius * MaxScale(m);
        o.path = c->gameObject().Path();
        obstacles.push_back(o);
      } else if (const auto* capsule = dynamic_cast<const engine::CapsuleCollider*>(c)) {
        const int d = std::clamp(capsule->direction, 0, 2);
        glm::vec3 axis(0);
        axis[d] = 1;
        const glm::vec3 world = glm::vec3(m * glm::vec4(axis, 0));
        const float along = glm::length(world);
        float across = 0;
        for (int i = 0; i < 3; ++i)
          if (i != d) across = std::max(across, glm::length(glm::vec3(m[i])));
        Obstacle o;
        o.radius = capsule->radius * across;
        const float halfSeg = std::max(0.5f * capsule->height * along - o.radius, 0.0f);
        const glm::vec3 centre = glm::vec3(m * glm::vec4(c->center, 1));
        const glm::vec3 dir = along > 1e-6f ? world / along : glm::vec3(0, 1, 0);
        o.a = centre - dir * halfSeg;
        o.b = centre + dir * halfSeg;
        o.path = c->gameObject().Path();
        obstacles.push_back(o);
      }
    }
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const glm::vec3 &a = triangles[i], &b = triangles[i + 1], &c = triangles[i + 2];
      const int x0 = CellOf(std::min({a.x, b.x, c.x})), x1 = CellOf(std::max({a.x, b.x, c.x}));
      const int z0 = CellOf(std::min({a.z, b.z, c.z})), z1 = CellOf(std::max({a.z, b.z, c.z}));
      if (static_cast<long long>(x1 - x0 + 1) * (z1 - z0 + 1) > 1'000'000) {  // a ground plane: looked at everywhere
        giants.push_back(i);
        continue;
      }
      for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) cells[Key(x, z)].push_back(i);
    }
  }

  // Heights of every mesh surface and box top straight above or below (x, z).
  std::vector<float> SurfacesAt(const glm::vec3& p, bool withBoxes) const {
    std::vector<float> out;
    const auto cell = cells.find(Key(CellOf(p.x), CellOf(p.z)));
    std::vector<size_t> look = giants;
    if (cell != cells.end()) look.insert(look.end(), cell->second.begin(), cell->second.end());
    for (size_t i : look) {
        const glm::vec3 &a = triangles[i], &b = triangles[i + 1], &c = triangles[i + 2];
        const float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        if (std::abs(det) < 1e-9f) continue;
        const float u = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / det;
        const float v = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / det;
        const float w = 1 - u - v;
        const float eps = -1e-4f;
        if (u >= eps && v >= eps && w >= eps) out.push_back(u * a.y + v * b.y + w * c.y);
      }
    if (withBoxes)
      for (const Box& box : boxes)
        if (box.FootprintHolds(p)) out.push_back(box.Top());
    return out;
  }

  float GroundAt(const glm::vec3& p) const {
    const std::vector<float> s = SurfacesAt(p, false);
    return s.empty() ? p.y : *std::max_element(s.begin(), s.end());
  }

  // The first obstacle a bus body centred on p would touch, or null.
  const Obstacle* Blocking(const glm::vec3& p) const {
    const float ground = GroundAt(p);
    for (const Obstacle& o : obstacles)
      for (float h : {kBodyLow, 0.5f * (kBodyLow + kBodyHigh), kBodyHigh})
        if (o.Distance(glm::vec3(p.x, ground + h, p.z)) < kCorridorHalfWidth) return &o;
    return nullptr;
  }
};

// The path cut into even samples, with the arc length of each.
struct Samples {
  std::vector<glm::vec3> points;
  std::vector<float> s;
  explicit Samples(const std::vector<glm::vec3>& path) {
    if (path.empty()) return;
    points.push_back(path[0]);
    s.push_back(0);
    for (size_t i = 1; i < path.size(); ++i) {
      const float len = Flat(path[i - 1], path[i]);
      const int n = std::max(1, int(std::ceil(len / kSampleStep)));
      for (int q = 1; q <= n; ++q) {
        points.push_back(path[i - 1] + (path[i] - path[i - 1]) * (float(q) / float(n)));
        s.push_back(s.back() + len / float(n));
      }
    }
  }
  glm::vec3 Heading(size_t i) const {
    const size_t a = i > 0 ? i - 1 : i, b = i + 1 < points.size() ? i + 1 : i;
    glm::vec3 d = points[b] - points[a];
    d.y = 0;
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : glm::vec3(0, 0, 1);
  }
};

const engine::GameObject* SpawnOf(const Level_Data& level) {
  if (const engine::GameObject* s = level.playerSpawnPoint.Get()) return s;
  const engine::GameObject* object = level.LevelObject.Get();
  return object ? object->FindChild("SpawnPoint") : nullptr;
}

// A stop's trigger box, if it has one.
std::optional<Box> BayOf(const engine::GameObject& stop) {
  for (const auto* box : stop.GetComponents<engine::BoxCollider>())
    if (box->isTrigger) return WorldBox(*box);
  return std::nullopt;
}

// The first sample from `from` on that lies in the bay's footprint; npos when none does.
size_t EntryInto(const Samples& path, const Box& bay, size_t from) {
  for (size_t i = from; i < path.points.size(); ++i)
    if (bay.FootprintHolds(path.points[i])) return i;
  return std::string::npos;
}

// The sample nearest the bay's centre among those inside it from `entry` on.
size_t CentreOf(const Samples& path, const Box& bay, size_t entry) {
  size_t best = entry;
  for (size_t i = entry; i < path.points.size() && bay.FootprintHolds(path.points[i]); ++i)
    if (Flat(path.points[i], bay.centre) < Flat(path.points[best], bay.centre)) best = i;
  return best;
}


// Seconds the autopilot takes from the spawn through each stop's centre (sample indices, in
// order), as it drives: cruising, slowing for bends to what its lateral grip allows, braking to
// stand at each stop and pulling away again.
float DriveSeconds(const Samples& path, const std::vector<size_t>& stops) {
  const size_t n = stops.empty() ? 0 : stops.back() + 1;
  if (n < 2) return 0;
  const float cruise = kCheckSpeedKmh / 3.6f;
  std::vector<float> v(n, cruise);
  for (size_t i = 12; i + 12 < n; ++i) {  // the bend through points 6 m either side
    const glm::vec3 a = path.points[i - 12], b = path.points[i], c = path.points[i + 12];
    const float ab = Flat(a, b), bc = Flat(b, c), ca = Flat(c, a);
    if (ab * bc * ca < 1e-6f) continue;
    const float k = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) * 2 / (ab * bc * ca);
    if (k < 1e-4f) continue;
    float limit = std::sqrt(kCheckLateralAcceleration / k);
    // The steering lock left at speed must still make the bend: tight corners are taken at a crawl.
    const float need = std::atan(kCheckWheelbase * k) / 0.85f;
    limit = std::min(limit, kCheckSteerFalloffKmh / 3.6f * std::sqrt(std::max(kCheckSteerLock / need - 1, 0.0f)));
    v[i] = std::clamp(limit, 1.0f, cruise);
  }
  v[0] = 0;
  for (size_t s : stops) v[s] = 0;
  for (size_t i = 1; i < n; ++i) {
    const float ds = path.s[i] - path.s[i - 1];
    v[i] = std::min(v[i], std::sqrt(v[i - 1] * v[i - 1] + 2 * kCheckAcceleration * ds));
  }
  for (size_t i = n - 1; i-- > 0;) {
    const float ds = path.s[i + 1] - path.s[i];
    v[i] = std::min(v[i], std::sqrt(v[i + 1] * v[i + 1] + 2 * kCheckDeceleration * ds));
  }
  float seconds = 0;
  for (size_t i = 1; i < n; ++i) seconds += (path.s[i] - path.s[i - 1]) / std::max(0.5f * (v[i] + v[i - 1]), 0.3f);
  return seconds;
}


// Half the widest wheel track and half the longest wheel span (wheel centres, in the bus's own
// frame) over every bus the level can be played with, and the name of the one that sets the span.
struct WheelSpan {
  float halfTrack = 0, halfLength = 0;
  std::string longest;
};

WheelSpan SpanOf(const ZRK_GameController& controller) {
  WheelSpan span;
  for (const auto& ref : controller.allPlayers) {
    const engine::GameObject* bus = ref.Get();
    if (!bus) continue;
    const glm::mat4 toBus = glm::inverse(bus->transform().LocalToWorldMatrix());
    for (const auto* wheel : bus->GetComponentsInChildren<engine::WheelCollider>(true)) {
      const glm::vec3 p = glm::vec3(toBus * glm::vec4(wheel->transform().Position(), 1));
      span.halfTrack = std::max(span.halfTrack, std::abs(p.x));
      if (std::abs(p.z) > span.halfLength) span.halfLength = std::abs(p.z), span.longest = bus->name();
    }
  }
  return span;
}

struct RouteTiming {
  bool ok = false;
  float metres = 0, driveSeconds = 0, stopSeconds = 0;
};

// Along the path to each stop in turn, then the stop's own time.
RouteTiming TimeRoute(const Level_Data& data) {
  RouteTiming t;
  const engine::GameObject* object = data.LevelObject.Get();
  if (!object) return t;
  const Samples path(WaypointPath(*object, SpawnOf(data)));
  if (path.points.empty()) return t;
  std::vector<size_t> stops;
  size_t at = 0;
  for (const auto& objective : data.Objectives) {
    const engine::GameObject* stop = objective.FinishPoint.Get();
    const std::optional<Box> bay = stop ? BayOf(*stop) : std::nullopt;
    if (!bay) continue;  // the bay check reports it
    const size_t entry = EntryInto(path, *bay, at);
    if (entry == std::string::npos) continue;  // the bay check reports it
    at = CentreOf(path, *bay, entry);
    stops.push_back(at);
    const auto* handler = stop->GetComponent<PassengersTriggerHandler>();
    t.stopSeconds += handler ? StopSeconds(int(handler->currentPassengerPoint), int(handler->Passengers.size()))
                             : StopSeconds(int(Kind::isPassengerPick), 0);
  }
  t.ok = true;
  t.metres = stops.empty() ? 0 : path.s[stops.back()];
  t.driveSeconds = DriveSeconds(path, stops);
  return t;
}

}  // namespace

float RouteEstimateSeconds(const Level_Data& data) {
  const RouteTiming t = TimeRoute(data);
  return t.ok ? t.driveSeconds + t.stopSeconds : -1.0f;
}


float StopSeconds(int kind, int passengers) {
  // The stop kind table's measured times; a number no kind has reads as the slowest of them.
  if (kind < 0 || size_t(kind) >= StopKinds().size()) return 12.0f;
  const StopKindInfo& info = StopKinds()[size_t(kind)];
  return info.baseSeconds + info.secondsPerPassenger * float(passengers);
}

std::vector<glm::vec3> WaypointPath(const engine::GameObject& levelObject, const engine::GameObject* spawn) {
  const engine::GameObject* waypoints = levelObject.FindChild("Route/Waypoints");
  if (!spawn || !waypoints || waypoints->childCount() < 2) return {};
  std::vector<glm::vec3> path{spawn->transform().Position()};
  for (const auto& w : waypoints->children()) path.push_back(w->transform().Position());
  return path;
}

float PathLength(const std::vector<glm::vec3>& path) {
  float length = 0;
  for (size_t i = 1; i < path.size(); ++i) length += Flat(path[i - 1], path[i]);
  return length;
}

int CheckRouteClocks(const ZRK_GameController& controller, const Report& report) {
  int faults = 0;
  ForEachBuiltLevel(controller, [&](int level, const Level_Data& data, const engine::GameObject& object) {
    if (!data.isTimeBased) return;
    const RouteTiming timing = TimeRoute(data);
    if (!timing.ok) {
      report(Name(level, object) + ": no SpawnPoint and Route/Waypoints to time the route against its clock");
      ++faults;
      return;
    }
    const float metres = timing.metres, stopSeconds = timing.stopSeconds;
    const float limit = float(std::max(data.TimeLimitSeconds(), 0LL));
    const float needed = timing.driveSeconds + stopSeconds;
    if (needed > limit * kMaxRouteShareOfClock) {
      char line[320];
      std::snprintf(line, sizeof line,
                    "%s: its %.0f m route, driven as the autopilot drives at %.0f km/h, and %.0f s of stops take %.0f s "
                    "of its %.0f s clock; at most %.0f s may go (a longer limit or a shorter route)",
                    Name(level, object).c_str(), metres, kCheckSpeedKmh, stopSeconds, needed, limit,
                    limit * kMaxRouteShareOfClock);
      report(line);
      ++faults;
    }
  });
  return faults;
}

int CheckStopBays(const ZRK_GameController& controller, const Report& report) {
  int faults = 0;
  ForEachBuiltLevel(controller, [&](int level, const Level_Data& data, const engine::GameObject& object) {
    const Samples path(WaypointPath(object, SpawnOf(data)));
    if (path.points.empty()) {
      report(Name(level, object) + ": no SpawnPoint and Route/Waypoints to reach its stops by");
      ++faults;
      return;
    }
    const Scenery scenery(object);
    const WheelSpan span = SpanOf(controller);
    size_t at = 0;
    for (size_t k = 0; k < data.Objectives.size(); ++k) {
      const engine::GameObject* stop = data.Objectives[k].FinishPoint.Get();
      const std::string where = Name(level, object) + " objective " + std::to_string(k + 1);
      if (!stop) continue;  // an objective without a finish point is the stop chain check's to report
      const std::optional<Box> bay = BayOf(*stop);
      if (!bay) {
        report(where + ": " + stop->Path() + " has no trigger box to park in");
        ++faults;
        continue;
      }
      // Room for every bus's four wheels, with some slack for where it comes to a stand.
      const float halfLong = std::max(bay->half[0], bay->half[2]), halfShort = std::min(bay->half[0], bay->half[2]);
      if (halfLong < span.halfLength + kBaySlackLength / 2 || halfShort < span.halfTrack + kBaySlackWidth / 2) {
        char line[160];
        std::snprintf(line, sizeof line, " is %.1f m by %.1f m; the %s's wheels need %.1f m by %.1f m with the slack",
                      2 * halfLong, 2 * halfShort, span.longest.c_str(), 2 * span.halfLength + kBaySlackLength,
                      2 * span.halfTrack + kBaySlackWidth);
        report(where + ": the bay of " + stop->Path() + line);
        ++faults;
      }
      const size_t entry = EntryInto(path, *bay, at);
      if (entry == std::string::npos) {
        report(where + ": the waypoints never enter the bay of " + stop->Path() +
               (at > 0 ? " after the previous stop" : ""));
        ++faults;
        continue;
      }
      const size_t centre = CentreOf(path, *bay, entry);
      // Along the bay: the path's heading against the box's long axis.
      const glm::vec3 longAxis = bay->half[2] >= bay->half[0] ? bay->axis[2] : bay->axis[0];
      const float cosine = std::abs(glm::dot(path.Heading(centre), glm::normalize(glm::vec3(longAxis.x, 0, longAxis.z))));
      if (cosine < std::cos(glm::radians(kMaxBayAngleDeg))) {
        char line[64];
        std::snprintf(line, sizeof line, "%.0f", glm::degrees(std::acos(std::min(cosine, 1.0f))));
        report(where + ": the waypoints cross the bay of " + stop->Path() + " at " + line +
               " degrees to it; a bus on them cannot stand inside");
        ++faults;
      }
      for (size_t i = at; i <= centre; ++i)
        if (const Obstacle* o = scenery.Blocking(path.points[i])) {
          char line[96];
          std::snprintf(line, sizeof line, " at (%.1f, %.1f), %.0f m before the bay", path.points[i].x,
                        path.points[i].z, path.s[centre] - path.s[i]);
          report(where + ": the way into " + stop->Path() + " runs into " + o->path + line);
          ++faults;
          break;
        }
      // A wheel standing on the surface under each corner and the centre is inside the box.
      for (const glm::vec3 corner : {glm::vec3(0), glm::vec3(1, 0, 1), glm::vec3(1, 0, -1), glm::vec3(-1, 0, 1),
                                     glm::vec3(-1, 0, -1)}) {
        const glm::vec3 p = bay->centre + bay->axis[0] * (corner.x * bay->half[0]) +
                            bay->axis[2] * (corner.z * bay->half[2]);
        const std::vector<float> surfaces = scenery.SurfacesAt(p, true);
        const bool standing = std::any_of(surfaces.begin(), surfaces.end(), [&](float y) {
          return y >= bay->Floor() - kSurfaceTolerance && y <= bay->Top() - 1.0f;
        });
        if (!standing) {
          char line[96];
          std::snprintf(line, sizeof line, " at (%.1f, %.1f)", p.x, p.z);
          report(where + ": the bay of " + stop->Path() + " has no drivable surface under it" + line);
          ++faults;
          break;
        }
      }
      at = centre;
    }
  });
  return faults;
}

int CheckBayApproaches(const ZRK_GameController& controller, const Report& report) {
  int faults = 0;
  ForEachBuiltLevel(controller, [&](int level, const Level_Data& data, const engine::GameObject& object) {
    const Samples path(WaypointPath(object, SpawnOf(data)));
    if (path.points.empty()) return;  // CheckStopBays reports it
    size_t at = 0;
    for (size_t k = 0; k < data.Objectives.size(); ++k) {
      const engine::GameObject* stop = data.Objectives[k].FinishPoint.Get();
      const std::optional<Box> bay = stop ? BayOf(*stop) : std::nullopt;
      if (!bay) continue;
      const size_t entry = EntryInto(path, *bay, at);
      if (entry == std::string::npos) continue;
      const size_t centre = CentreOf(path, *bay, entry);
      size_t exit = centre;
      while (exit + 1 < path.points.size() && bay->FootprintHolds(path.points[exit + 1])) ++exit;
      glm::vec3 axis = bay->half[2] >= bay->half[0] ? bay->axis[2] : bay->axis[0];
      axis.y = 0;
      axis = glm::normalize(axis);
      // A path across the bay is CheckStopBays' to report.
      if (std::abs(glm::dot(path.Heading(centre), axis)) < std::cos(glm::radians(kMaxBayAngleDeg))) {
        at = centre;
        continue;
      }
      const float cosine = std::cos(glm::radians(kStraightDeg));
      auto bent = [&](size_t i) { return std::abs(glm::dot(path.Heading(i), axis)) < cosine; };
      const std::string where = Name(level, object) + " objective " + std::to_string(k + 1) + ": " + stop->Path();
      // Back from the bay's entry (a route that starts closer runs straight from its spawn).
      for (size_t i = entry; i-- > 0 && path.s[entry] - path.s[i] <= kStraightApproach;)
        if (bent(i)) {
          char line[96];
          std::snprintf(line, sizeof line, " is reached after a bend %.0f m before its bay (want %.0f m straight)",
                        path.s[entry] - path.s[i], kStraightApproach);
          report(where + line);
          ++faults;
          break;
        }
      for (size_t i = exit; i < path.points.size() && path.s[i] - path.s[exit] <= kStraightExit; ++i)
        if (bent(i)) {
          char line[96];
          std::snprintf(line, sizeof line, " is left by a bend %.0f m after its bay (want %.0f m straight)",
                        path.s[i] - path.s[exit], kStraightExit);
          report(where + line);
          ++faults;
          break;
        }
      at = centre;
    }
  });
  return faults;
}

int CheckClosedAreas(const ZRK_GameController& controller, const Report& report) {
  int faults = 0;
  ForEachBuiltLevel(controller, [&](int level, const Level_Data& data, const engine::GameObject& object) {
    const Samples path(WaypointPath(object, SpawnOf(data)));
    if (path.points.size() < 2) return;
    const Scenery scenery(object);
    // Each obstacle's reach from its centre, so a ray looks only at those near it.
    std::vector<std::pair<glm::vec3, float>> bounds;
    for (const Obstacle& o : scenery.obstacles) {
      if (o.box) bounds.emplace_back(o.box->centre, glm::length(glm::vec3(o.box->half[0], o.box->half[1], o.box->half[2])));
      else bounds.emplace_back(0.5f * (o.a + o.b), 0.5f * glm::distance(o.a, o.b) + o.radius);
    }
    // A ray along the ground from p: where it first meets a solid thing, or what stopped it.
    auto closed = [&](const glm::vec3& p, const glm::vec3& dir, float reach, std::string& why) {
      std::vector<const Obstacle*> near;
      for (size_t i = 0; i < bounds.size(); ++i)
        if (Flat(bounds[i].first, p) < reach + bounds[i].second) near.push_back(&scenery.obstacles[i]);
      for (float d = 0; d <= reach; d += 0.25f) {
        glm::vec3 q = p + dir * d;
        const std::vector<float> ground = scenery.SurfacesAt(q, false);
        if (ground.empty()) {
          char line[96];
          std::snprintf(line, sizeof line, "no ground at (%.1f, %.1f)", q.x, q.z);
          return (why = line, false);
        }
        q.y = *std::max_element(ground.begin(), ground.end()) + kBodyLow + 0.2f;
        for (const Obstacle* o : near)
          if (o->Distance(q) < 0.05f) return true;
      }
      return (why = "nothing solid within " + std::to_string(int(reach)) + " m", false);
    };
    int found = 0;
    auto look = [&](const glm::vec3& p, const glm::vec3& dir, float reach, const char* which) {
      std::string why;
      if (closed(p, dir, reach, why)) return;
      if (found++ < 3) {  // the first few say where; the count says how many
        char line[160];
        std::snprintf(line, sizeof line, ": the area is open %s of the route at (%.1f, %.1f): %s", which, p.x, p.z,
                      why.c_str());
        report(Name(level, object) + line);
      }
    };
    float next = 0;
    for (size_t i = 0; i < path.points.size(); ++i) {
      if (path.s[i] < next) continue;
      next = path.s[i] + kEdgeRayStep;
      const glm::vec3 h = path.Heading(i);
      const glm::vec3 right(h.z, 0, -h.x);
      look(path.points[i], right, kEdgeReach, "right");
      look(path.points[i], -right, kEdgeReach, "left");
    }
    look(path.points.front(), -path.Heading(0), kEndReach, "behind the start");
    look(path.points.back(), path.Heading(path.points.size() - 1), kEndReach, "past the end");
    if (found > 3) report(Name(level, object) + ": " + std::to_string(found) + " open rays in all");
    faults += found;
  });
  return faults;
}

}  // namespace game
