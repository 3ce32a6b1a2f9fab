// Driving commands: autopilot on|off, place-bus, recover, tilt, expect-bus-parked, and the "Bus" of dump-state.
#include "app/vehicle_commands.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render_components/scene_components.h"
#include "engine/vehicle/camera_clearance.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/bus/bus_recovery.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/zrk_game_controller.h"
#include "game/replay/ghost_race.h"
#include "game/replay/replay_system.h"

namespace busway {

namespace {

using Args = std::vector<std::string>;

// strtod must consume the whole string, so "12x" is refused, as are "inf" and "nan". `out` is
// written only on success, which lets a caller preload it with a default.
bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = float(v);
  return true;
}

// The nine-character limit keeps the value within 999999999, so neither strtol nor the cast to a
// 32-bit int can overflow. A sign counts as a character, and so do leading zeros: "0000000001" is
// refused.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size()) return false;
  out = int(v);
  return true;
}

// Null until the level has spawned a bus, so callers test the result before using it. It is looked
// up afresh on each call rather than kept.
engine::VehicleController* Bus(engine::World& world) {
  return engine::VehicleSceneManager::Of(world).activePlayerVehicle();
}

// Null both when no object carries the tag and when the tagged object lacks the component;
// CurrentLevel reports the two cases with one message.
game::ZRK_GameController* Controller(engine::World& world) {
  engine::GameObject* go = world.FindWithTag("GameController");
  return go ? go->GetComponent<game::ZRK_GameController>() : nullptr;
}

// The level in play: its definition, or null with why not.
const game::Level_Data* CurrentLevel(engine::World& world, std::string& e) {
  game::ZRK_GameController* c = Controller(world);
  if (!c) return (e = "no level controller (tagged GameController) in " + world.ActiveSceneName(), nullptr);
  // Level numbers count from 1 and the list from 0. With three levels, number 3 reads Levels[2],
  // while 0 and 4 are refused below.
  const int n = c->currentLevelNumber();
  if (n < 1 || size_t(n) > c->Levels.size()) return (e = "no level is being played", nullptr);
  return &c->Levels[size_t(n - 1)];
}

// The finish point now switched on, if any.
engine::GameObject* CurrentFinish(const game::Level_Data& level) {
  // Objectives are tried in list order and the first finish point that exists and is active in the
  // hierarchy wins, so if two are on at once the earlier one counts.
  for (const auto& o : level.Objectives)
    if (engine::GameObject* g = o.FinishPoint.Get(); g && g->activeInHierarchy()) return g;
  return nullptr;
}

// Checks the words and the numbers, then leaves the real work to StartAutopilot, which a replay
// also calls. Only switching off is handled here in full.
bool AutopilotCommand(ScriptContext& ctx, const Args& a, std::string& e) {
  const std::string usage = "usage: autopilot on [KMH] | autopilot sloppy SEED [KMH] | autopilot off";
  if (a.empty() || (a[0] != "on" && a[0] != "off" && a[0] != "sloppy")) return (e = usage, false);
  // "off" stands alone, "on" takes at most a speed, and "sloppy" needs a seed and may take a
  // speed. The indexing of a[1] and a[2] further down relies on these counts.
  if ((a[0] == "off" && a.size() != 1) || (a[0] == "on" && a.size() > 2) || (a[0] == "sloppy" && (a.size() < 2 || a.size() > 3)))
    return (e = usage, false);
  engine::VehicleController* bus = Bus(ctx.world);
  if (!bus) return (e = "no bus to drive: the level has not spawned one", false);
  // The component is added by the first StartAutopilot, so it may be missing here. Switching off
  // then has nothing to do and still succeeds.
  auto* pilot = bus->GetComponent<engine::Autopilot>();
  if (a[0] == "off") {
    if (pilot) pilot->SetEnabled(false);
    // Noted here because this branch returns early; the starting branch is noted inside
    // StartAutopilot.
    game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::AutopilotOff);
    return true;
  }
  const bool sloppy = a[0] == "sloppy";
  int seed = 0;
  if (sloppy && (!ParseInt(a[1], seed) || seed < 0)) return (e = "not a seed (a whole number, 0 or more): " + a[1], false);
  // These defaults stand when no speed is given, because the parse below is then not reached. The
  // help text in RegisterVehicleCommands quotes the same 30 and 50.
  float kmh = sloppy ? 50 : 30;
  // The seed pushes the speed one place along: in "on 60" it is a[1], in "sloppy 7 60" it is a[2].
  const size_t speedAt = sloppy ? 2 : 1;
  // TakeReplayAction accepts the same range, above 0 and up to 200. Widening it here alone would
  // record runs whose autopilot action is refused on playback.
  if (a.size() == speedAt + 1 && (!ParseFloat(a[speedAt], kmh) || kmh <= 0 || kmh > 200))
    return (e = "not a speed in km/h: " + a[speedAt], false);
  // The optional, not the number, says whether the driver is sloppy, so seed 0 remains a usable
  // seed.
  return StartAutopilot(ctx.world, kmh, e, sloppy ? std::optional<uint64_t>(uint64_t(seed)) : std::nullopt);
}

// The camera drawing the frame: the active, enabled one with the highest depth that draws to
// the screen (the mirror's draws into a texture).
engine::Camera* DrawingCamera(engine::World& world) {
  // On equal depth the camera visited later replaces the earlier one, because the comparison below
  // is >= and not >.
  engine::Camera* best = nullptr;
  world.ForEachEnabled<engine::Camera>([&](engine::Camera& c) {
    if (!c.targetTexture.empty()) return;
    if (c.gameObject().activeInHierarchy() && (!best || c.depth >= best->depth)) best = &c;
  });
  return best;
}

// Frame by frame for SECONDS of game time: the drawing camera never stands inside a static solid,
// nor (except the cockpit view, which is the bus's inside) inside the bus's hull.
bool ExpectCameraClear(ScriptContext& ctx, const Args& a, std::string& e) {
  float seconds = 0;
  if (a.size() != 1 || !ParseFloat(a[0], seconds) || seconds < 0 || seconds > 600)
    return (e = "usage: expect-camera-clear SECONDS", false);
  // The end is set on the world's clock, not the wall clock, so the length of the check follows
  // game time however fast the frames run.
  const double end = ctx.world.time().time + seconds;
  int frames = 0;
  // The test comes after the body, so SECONDS of 0 still checks the current frame once.
  do {
    // Looked up again in each pass, since the game may switch cameras or spawn a bus while the
    // frames run.
    engine::Camera* cam = DrawingCamera(ctx.world);
    if (!cam) return (e = "no camera draws the frame", false);
    const glm::vec3 at = cam->transform().Position();
    const auto* physics = ctx.world.GetSystem<engine::PhysicsWorld>();
    engine::Collider* touched = nullptr;
    // Built before the checks because both failure messages start with it.
    const std::string where = cam->gameObject().Path() + " at t=" + std::to_string(ctx.world.time().time);
    if (physics && physics->SphereHitsSolid(at, 0.15f, engine::kGroupStatic, &touched))
      return (e = where + " is inside " + (touched ? touched->gameObject().Path() : std::string("the scenery")), false);
    // A camera without this component counts as an outside view, so the hull check below applies
    // to it too.
    const auto* driving = cam->gameObject().GetComponent<engine::VehicleCamera>();
    const bool cockpit = driving && driving->cameraMode == engine::CameraMode::FirstPerson;
    if (engine::VehicleController* bus = Bus(ctx.world); bus && !cockpit && engine::InsideHull(bus->gameObject(), at, 0))
      return (e = where + " is inside the bus " + bus->gameObject().Path(), false);
    ctx.RunFrames(1);
    ++frames;
  } while (ctx.world.time().time < end);
  return true;
}

// The bus at rest facing the pose at PATH, METRES short of it along its forward axis (0: on it).
// A script's move, not the player's input: the replay carries it as an action, taken again by the
// same function, so a run with one plays back the same.
bool MoveBusTo(engine::World& world, const std::string& path, float metres, std::string& e) {
  // Shared by the place-bus commands and TakeReplayAction. It neither notes an action nor runs a
  // frame; the commands do both themselves, so playback can call it directly.
  engine::VehicleController* bus = Bus(world);
  if (!bus) return (e = "no bus to place: the level has not spawned one", false);
  engine::GameObject* at = world.FindPath(path);
  if (!at) return (e = "no object at " + path, false);
  const engine::Transform& t = at->transform();
  // With the object at (0, 0, 10) facing (0, 0, 1), 4 metres puts the bus at (0, 0, 6). A negative
  // distance puts it past the object, with the same heading.
  bus->PlaceAt(t.Position() - t.Forward() * metres, t.Rotation());
  bus->ReleaseInputs();
  return true;
}

bool PlaceBus(ScriptContext& ctx, const Args& a, std::string& e) {
  if (!NeedArgs(a, 1, "place-bus PATH", e)) return false;
  if (!MoveBusTo(ctx.world, a[0], 0, e)) return false;
  // Noted only once the move has succeeded, so a refused command leaves nothing in the replay, and
  // before the frame is run, so the action comes ahead of the step it affects.
  game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::PlaceBus, a[0]);
  ctx.RunFrames(1);
  return true;
}

bool Recover(ScriptContext& ctx, const Args& a, std::string& e) {
  if (!a.empty()) return (e = "usage: recover", false);
  // RecoverBus puts its reason in `e`, and the prefix is joined to that text before `e` is
  // overwritten.
  if (!game::RecoverBus(ctx.world, e)) return (e = "recover refused: " + e, false);
  game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::Recover);
  ctx.RunFrames(1);
  return true;
}

// The bus facing the pose at PATH, METRES short of it along its forward axis (outside its box).
bool PlaceBusBehind(ScriptContext& ctx, const Args& a, std::string& e) {
  float metres = 0;
  // The distance may be negative, down to -1000. TakeReplayAction checks the same limit when it
  // reads the action back.
  if (a.size() != 2 || !ParseFloat(a[1], metres) || std::abs(metres) > 1000)
    return (e = "usage: place-bus-behind PATH METRES", false);
  if (!MoveBusTo(ctx.world, a[0], metres, e)) return false;
  char arg[48];
  // %a writes the number in hexadecimal, which reads back bit for bit where a short decimal could
  // round. The space ends the number: 8 metres to "Level/Bay 2" is stored as "0x1p+3 Level/Bay 2".
  std::snprintf(arg, sizeof arg, "%a ", double(metres));
  game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::PlaceBusBehind, std::string(arg) + a[0]);
  ctx.RunFrames(1);
  return true;
}

bool Tilt(ScriptContext& ctx, const Args& a, std::string& e) {
  if (!NeedArgs(a, 3, "tilt X Y Z", e)) return false;
  // Filled one axis at a time and handed to the input only after all three have parsed, so a bad
  // third value leaves the earlier tilt in place. Each axis may reach 4 g either way.
  glm::vec3 g;
  for (int i = 0; i < 3; ++i)
    if (!ParseFloat(a[size_t(i)], g[i]) || std::abs(g[i]) > 4) return (e = "not an acceleration in g: " + a[size_t(i)], false);
  ctx.world.input().SetAcceleration(g, true);
  ctx.RunFrames(1);
  return true;
}

bool ExpectBusParked(ScriptContext& ctx, const Args& a, std::string& e) {
  if (a.size() > 1) return (e = "usage: expect-bus-parked [PATH]", false);
  engine::VehicleController* bus = Bus(ctx.world);
  if (!bus) return (e = "no bus yet", false);
  engine::GameObject* finish = nullptr;
  if (a.size() == 1) {
    finish = ctx.world.FindPath(a[0]);
    if (!finish) return (e = "no object at " + a[0], false);
  } else {
    // CurrentLevel has already written the reason into `e` when it returns null, hence the bare
    // return below.
    const game::Level_Data* level = CurrentLevel(ctx.world, e);
    if (!level) return false;
    finish = CurrentFinish(*level);
    if (!finish) return (e = "no finish point is switched on", false);
  }
  const bool inside = engine::Autopilot::WheelsInside(*bus, *finish);
  // Both conditions must hold. The speed is in km/h, as the message below prints it, so a bus
  // creeping at 0.1 counts as at rest and one at 0.3 does not.
  if (inside && bus->speed < 0.2f) return true;
  const glm::vec3 p = bus->GetComponent<engine::Rigidbody>() ? bus->GetComponent<engine::Rigidbody>()->position()
                                                              : bus->transform().Position();
  // Only the numbers and fixed words go through this buffer. The path is appended as a string
  // afterwards, so a long one is not cut short.
  char buf[160];
  std::snprintf(buf, sizeof buf, "the bus is at (%.1f, %.1f, %.1f) doing %.1f km/h, %s the box of ", p.x, p.y, p.z,
                bus->speed, inside ? "all wheels in" : "not all wheels in");
  return (e = buf + finish->Path(), false);
}

}  // namespace

// Used by the autopilot command and by TakeReplayAction. The bus, the level and the route are all
// checked before the pilot is touched, so a failed start leaves a running autopilot as it was.
bool StartAutopilot(engine::World& world, float kmh, std::string& e, std::optional<uint64_t> sloppySeed) {
  engine::VehicleController* bus = Bus(world);
  if (!bus) return (e = "no bus to drive: the level has not spawned one", false);
  const game::Level_Data* level = CurrentLevel(world, e);
  if (!level) return false;
  engine::GameObject* root = level->LevelObject.Get();
  // The route is looked up under the level's own object, and one waypoint is not enough: fewer
  // than two children is refused.
  engine::GameObject* route = root ? root->FindChild("Route/Waypoints") : nullptr;
  if (!route || route->childCount() < 2) return (e = "the level has no route waypoints (Route/Waypoints)", false);
  // A pilot left from an earlier start is reused, so every setting is written again below,
  // including `sloppy` and its seed.
  auto* pilot = bus->GetComponent<engine::Autopilot>();
  if (!pilot) pilot = &bus->gameObject().AddComponent<engine::Autopilot>();
  pilot->cruiseSpeed = kmh;
  pilot->sloppy = sloppySeed.has_value();
  pilot->sloppySeed = sloppySeed.value_or(0);
  if (pilot->isActiveAndEnabled()) pilot->SetEnabled(false);  // its plans start afresh
  pilot->route = route;
  // A reused pilot still holds the finish points of its last start. They are refilled in objective
  // order.
  pilot->finishPoints.clear();
  for (const auto& o : level->Objectives) pilot->finishPoints.push_back(o.FinishPoint);
  // Enabling comes last, so the pilot wakes with its route and finish points already complete.
  pilot->SetEnabled(true);
  // A replay takes the autopilot up again where the run did: its speed exactly, its seed.
  char arg[64];
  // 30 km/h with seed 7 gives "0x1.ep+4 7 1". The last number tells seed 0 from no seed, as both
  // write 0 in the middle. TakeReplayAction reads this format back, so the two must change
  // together.
  std::snprintf(arg, sizeof arg, "%a %llu %d", double(kmh), (unsigned long long)sloppySeed.value_or(0), int(sloppySeed.has_value()));
  game::ReplaySystem::NoteAction(world, game::ReplayAction::Autopilot, arg);
  return true;
}

// Dispatches on the action's id. False covers an unknown id, an argument that does not parse and
// an action that could not be carried out; the reason text in `e` is dropped.
bool TakeReplayAction(engine::World& world, const engine::replay::Action& a) {
  if (a.id == uint8_t(game::ReplayAction::AutopilotOff)) {
    // No bus or no pilot is no failure here, matching the command, which notes the action even
    // when the bus has no pilot.
    if (engine::VehicleController* bus = Bus(world))
      if (auto* pilot = bus->GetComponent<engine::Autopilot>()) pilot->SetEnabled(false);
    return true;
  }
  if (a.id == uint8_t(game::ReplayAction::Click)) {
    // The argument is the button's path in the scene. A missing object and an object without a
    // Button both count as failure.
    engine::GameObject* go = world.FindPath(a.arg);
    engine::Button* b = go ? go->GetComponent<engine::Button>() : nullptr;
    if (!b) return false;
    b->Click();
    return true;
  }
  std::string e;
  if (a.id == uint8_t(game::ReplayAction::PlaceBus)) return MoveBusTo(world, a.arg, 0, e);
  if (a.id == uint8_t(game::ReplayAction::PlaceBusBehind)) {
    // Only the first space separates distance from path, so the path may contain spaces of its
    // own.
    const size_t space = a.arg.find(' ');
    if (space == std::string::npos) return false;
    char* end = nullptr;
    const double metres = std::strtod(a.arg.c_str(), &end);
    // The number must end exactly at the space. Written as a negation, the range test also refuses
    // NaN, for which every comparison is false.
    if (end != a.arg.c_str() + space || !(std::abs(metres) <= 1000)) return false;
    return MoveBusTo(world, a.arg.substr(space + 1), float(metres), e);
  }
  if (a.id == uint8_t(game::ReplayAction::Recover)) return game::RecoverBus(world, e);
  // The comma discards whatever TaskComplete gives back and reports the action as taken.
  if (a.id == uint8_t(game::ReplayAction::TaskComplete)) return game::GameManager::Instance().TaskComplete(), true;
  if (a.id == uint8_t(game::ReplayAction::GameLoose)) {
    char* end = nullptr;
    const long reason = std::strtol(a.arg.c_str(), &end, 10);
    // Empty text and trailing characters are refused. A number too big for strtol comes back as
    // the largest or smallest long, which the range also refuses, and what passes fits an int.
    if (a.arg.empty() || *end || reason < -1000000 || reason > 1000000) return false;
    game::GameManager::Instance().GameLoose(int(reason));
    return true;
  }
  // Every other known id has returned by now, so what remains is the autopilot start or something
  // unknown.
  if (a.id != uint8_t(game::ReplayAction::Autopilot)) return false;
  double kmh = 0;
  unsigned long long seed = 0;
  int sloppy = 0;
  // All three fields must be read. The negated range keeps out NaN as well as speeds of 0 or less
  // and above 200.
  if (std::sscanf(a.arg.c_str(), "%la %llu %d", &kmh, &seed, &sloppy) != 3 || !(kmh > 0 && kmh <= 200)) return false;
  return StartAutopilot(world, float(kmh), e, sloppy ? std::optional<uint64_t>(seed) : std::nullopt);
}

nlohmann::ordered_json BusJson(engine::World& world) {
  engine::VehicleController* bus = Bus(world);
  // A null pointer becomes JSON null, so the dump still has a value for the bus before one is
  // spawned.
  if (!bus) return nullptr;
  const auto* rb = bus->GetComponent<engine::Rigidbody>();
  const glm::vec3 p = rb ? rb->position() : bus->transform().Position();
  // Two decimals keep the dump short and steady: 12.3456 becomes 12.35. The sum is done in double
  // so that the printed value does not show float's extra digits.
  auto round2 = [](float v) { return std::round(double(v) * 100) / 100; };
  nlohmann::ordered_json j;
  j["name"] = bus->gameObject().name();
  j["position"] = {round2(p.x), round2(p.y), round2(p.z)};
  j["speed"] = round2(bus->speed);
  j["engineRunning"] = bus->engineRunning;
  j["isKinematic"] = rb ? rb->isKinematic : false;
  const auto* pilot = bus->GetComponent<engine::Autopilot>();
  j["autopilot"] = pilot && pilot->isActiveAndEnabled() ? engine::EnumName(pilot->state()) : "off";
  nlohmann::ordered_json at = nullptr;
  // Having no level in play is no error for a dump; the reason is thrown away and parkedAt stays
  // null.
  std::string unused;
  if (const game::Level_Data* level = CurrentLevel(world, unused))
    for (const auto& o : level->Objectives)
      if (engine::GameObject* g = o.FinishPoint.Get(); g && bus->speed < 0.2f && engine::Autopilot::WheelsInside(*bus, *g))
        at = g->Path();
  // Every objective's finish point is tried, switched on or not, unlike in CurrentFinish. If the
  // wheels are inside several, the last in the list is reported.
  j["parkedAt"] = at;
  const std::optional<float> off = game::OffRouteMeters(world);
  j["offRouteMeters"] = off ? nlohmann::ordered_json(round2(*off)) : nlohmann::ordered_json(nullptr);
  // The height of the bus's up direction: 1 when level, about 0 on its side, -1 on its roof.
  j["upright"] = round2(bus->transform().Up().y);
  const game::GamePlayManager* gpm = game::GamePlayManager::gameplaymanager.Get();
  const game::GamePlayUIHandler* dash = gpm ? gpm->gameplayUIHandler.Get() : nullptr;
  // Hazard is tested first, so it is the one reported even if a left or right flag is set as well.
  // Without a dashboard the answer is "off".
  j["indicator"] = !dash ? "off" : dash->isHazardOn ? "hazard" : dash->isLeftindicatorOn ? "left" : dash->isRightindicatorOn ? "right" : "off";
  return j;
}

// An object that exists but holds no ghost is treated like no object, so callers have one null to
// test.
game::GhostRace* Ghost(engine::World& world) {
  game::GhostRace* g = world.FindObjectOfType<game::GhostRace>();
  return g && g->HasGhost() ? g : nullptr;
}

// For SECONDS of game time, frame by frame: the ghost is shown and its track, at the level time of
// the bus's last step, is within TOL metres of the bus's body (and its heading within 2 degrees).
bool ExpectGhostOnBus(ScriptContext& ctx, const Args& a, std::string& e) {
  float seconds = 0, tol = 0;
  if (a.size() != 2 || !ParseFloat(a[0], seconds) || !ParseFloat(a[1], tol) || seconds < 0 || seconds > 3600 || tol < 0)
    return (e = "usage: expect-ghost-on-bus SECONDS TOL", false);
  const double until = ctx.world.time().time + seconds;
  float worst = 0;
  // The frame count bounds the loop even if game time stands still and the end time is never
  // reached.
  for (long frame = 0; frame < 1'000'000; ++frame) {
    game::GhostRace* g = Ghost(ctx.world);
    if (!g || !g->Shown()) return (e = "no ghost shown", false);
    engine::VehicleController* bus = Bus(ctx.world);
    auto* rb = bus ? bus->GetComponent<engine::Rigidbody>() : nullptr;
    if (!rb) return (e = "no bus", false);
    // The track is read at the time of the bus's last step, not at the time the ghost is drawn, so
    // both positions belong to the same moment.
    const engine::replay::Pose p = g->Track().At(g->StepSeconds());
    const float d = glm::distance(p.position, rb->position());
    // Multiplying by the inverse leaves the turn between the two headings. The track's rotation is
    // normalized first because the angle is only meaningful for unit quaternions.
    const float turn = glm::degrees(glm::angle(glm::normalize(p.rotation) * glm::inverse(rb->rotation())));
    worst = std::max(worst, d);
    // The angle runs from 0 to 360, so a small turn the other way shows up near the top: 359 is
    // really 1 degree and passes, while 10 and 350 both fail.
    if (d > tol || (turn > 2 && turn < 358)) {
      char buf[240];
      const glm::vec3 off = p.position - rb->position();
      std::snprintf(buf, sizeof buf, "at %.2f s of the level the ghost is %.3f m (%.3f %.3f %.3f) and %.1f degrees from the bus",
                    g->StepSeconds(), double(d), double(off.x), double(off.y), double(off.z), double(turn));
      return (e = buf, false);
    }
    // Tested after the comparison, so SECONDS of 0 still compares once and the frame that reaches
    // the end time is compared too.
    if (ctx.world.time().time >= until) break;
    ctx.RunFrames(1);
  }
  char buf[120];
  std::snprintf(buf, sizeof buf, "ghost on the bus: at most %.3f m apart\n", double(worst));
  ctx.out << buf;
  return true;
}

// The ghost's state: none, or shown or hidden, where it is drawn and at which level time.
bool PrintGhost(ScriptContext& ctx, const Args& a, std::string& e) {
  if (!a.empty()) return (e = "usage: print-ghost", false);
  game::GhostRace* g = Ghost(ctx.world);
  // Having no ghost is a valid answer here, not a failure as in ExpectGhostOnBus.
  if (!g) {
    ctx.out << "ghost: none\n";
    return true;
  }
  const glm::vec3 p = g->Ghost()->transform().Position();
  // Nothing of it in the physics world.
  const size_t bodies = g->Ghost()->GetComponentsInChildren<engine::Collider>(true).size() +
                        g->Ghost()->GetComponentsInChildren<engine::Rigidbody>(true).size();
  char buf[240];
  std::snprintf(buf, sizeof buf, "ghost: %s at %.2f %.2f %.2f, %.2f s of the level, %zu poses, %zu stops, %zu bodies\n",
                g->Shown() ? "shown" : "hidden", double(p.x), double(p.y), double(p.z), g->DrawnSeconds(),
                g->Track().poses.size(), g->Track().stopSteps.size(), bodies);
  ctx.out << buf;
  return true;
}

void RegisterVehicleCommands(ScriptCommands& c) {
  c.Register("expect-ghost-on-bus", {"expect-ghost-on-bus SECONDS TOL",
                                     "for SECONDS of game time, frame by frame: the ghost of the level's best win is "
                                     "shown and, at the level time of the bus's last step, within TOL metres of the "
                                     "bus (a run that drives as the best one did)",
                                     false, ExpectGhostOnBus});
  c.Register("print-ghost", {"print-ghost", "the ghost of the level's best win: none, or shown or hidden and where", false,
                             PrintGhost});
  // The default speeds in this text are set in AutopilotCommand, so a change there needs one here.
  c.Register("autopilot", {"autopilot on [KMH] | sloppy SEED [KMH] | off",
                           "the autopilot drives the bus along the level's route to each finish point in turn and "
                           "parks it in the box (cruising at KMH, default 30), or hands it back; sloppy, it drives "
                           "like a new player, its mistakes drawn from SEED (weaving, overshooting each bay and "
                           "reversing into it, a stop or two on the way, a bend taken wide; default 50 km/h)",
                           false, AutopilotCommand});
  c.Register("place-bus", {"place-bus PATH", "put the bus at the pose of the object at PATH, at rest", false, PlaceBus});
  c.Register("recover", {"recover",
                         "the recover action (key K): the bus back on its route's nearest lane point, at rest, "
                         "facing along it, clear of traffic; refused while a stop has the bus",
                         false, Recover});
  c.Register("expect-camera-clear",
             {"expect-camera-clear SECONDS",
              "for SECONDS of game time, frame by frame: the drawing camera is inside no static solid and, but "
              "for the cockpit view, not inside the bus",
              false, ExpectCameraClear});
  c.Register("place-bus-behind", {"place-bus-behind PATH METRES",
                                  "put the bus at rest facing the pose at PATH, METRES short of it", false,
                                  PlaceBusBehind});
  c.Register("tilt", {"tilt X Y Z", "the device's tilt: its accelerometer reads X Y Z in g (lying flat: 0 0 -1)",
                      false, Tilt});
  // Without PATH the handler takes the first active finish point of the level in play, and fails
  // if there is none.
  c.Register("expect-bus-parked",
             {"expect-bus-parked [PATH]",
              "the bus is at rest with all four wheels in the box of the finish point at PATH (default: the current "
              "one)",
              false, ExpectBusParked});
}

}  // namespace busway
