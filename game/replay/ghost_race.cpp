/*
 * Brings back the bus of the level's best win as a translucent model that moves in step with the
 * current run. Start reads the kept replay through Load, which checks it against the current level
 * and content before Build makes a renderers-only copy of the bus. From then on LateUpdate does
 * the work: it follows the setting's switch, compares newly reached stops with the track, times
 * the HUD panel, and poses and fades the copy. parts_ and colors_ run in parallel, one entry per
 * copied renderer, and have to be filled together.
 */
#include "game/replay/ghost_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/player_prefs.h"
#include "engine/replay/replay_file.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/core/game_manager.h"
#include "game/level/zrk_game_controller.h"
#include "game/replay/replay_system.h"

namespace game {

namespace {

// The parts of a bus template the ghost leaves out: the cab inside, the seated passengers and
// the conductor, who stand apart from the bus at a stop.
bool LeftOut(const engine::GameObject& go) {
  // Matches by exact name. Build does not descend into a match, so everything below it is left out
  // as well.
  const std::string& n = go.name();
  return n == "Interior" || n == "Seats" || n == "Conductor";
}

constexpr float kNearAlpha = 0.12f;  // over the player's own bus it all but fades away
constexpr float kNearMetres = 4, kFarMetres = 14;

}  // namespace

void GhostRace::Describe(engine::TypeBuilder<GhostRace>& t) {
  t.Field("Time_Panel", &GhostRace::Time_Panel)
      .Field("Time_Text", &GhostRace::Time_Text)
      .Field("Caption_Text", &GhostRace::Caption_Text)
      .Field("ShowSeconds", &GhostRace::ShowSeconds)
      .Field("Alpha", &GhostRace::Alpha)
      .Method("RaceYourBest", &GhostRace::RaceYourBest);
}

void RegisterGhostTypes() { engine::RegisterComponent<GhostRace>("GhostRace"); }

std::string GhostRace::AheadBehindText(double delta) {
  const double tenths = std::round(delta * 10);
  if (tenths == 0 || !std::isfinite(tenths)) return "0.0 s";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f s", tenths / 10);
  return buf;
}

// Rounds as AheadBehindText does, so caption and figure agree: 0.04 is "0.0 s" and "level with
// your best".
const char* GhostRace::AheadBehindCaption(double delta) {
  const double tenths = std::round(delta * 10);
  if (tenths == 0 || !std::isfinite(tenths)) return "level with your best";
  return tenths > 0 ? "behind your best" : "ahead of your best";
}

void GhostRace::Start() {
  if (engine::GameObject* panel = Time_Panel.Get()) panel->SetActive(false);
  replay_ = world().GetSystem<ReplaySystem>();
  // A replay being watched or checked shows the run alone.
  if (!replay_ || replay_->playing()) return;
  // The request is taken and cleared before Load, so it serves one start even when the ghost
  // cannot be loaded.
  GhostRequest& request = world().context().Get<GhostRequest>();
  const bool race = request.raceBest;
  request.raceBest = false;
  // Noted now so that LateUpdate reacts to later switches only. Without it an earlier change could
  // hide a ghost that was asked for by RaceYourBest.
  switchChanges_ = world().context().Get<GhostSwitch>().changes;
  if (!Load()) return;
  SetShown(race || GhostSettingOn());
}

// Makes the ghost from the level's best replay, or returns false. The checks come before Build, so
// a refused file leaves no objects in the world. A missing file is the usual case before a first
// win and logs nothing; a damaged or unsuitable one logs a warning.
bool GhostRace::Load() {
  const int level = GameManager::Instance().CurrentLevel;
  const std::string name = "best-level-" + std::to_string(level) + ".bwr";
  const auto path = engine::DataFolder::Path() / "replays" / name;
  if (engine::KindOf(path) != engine::EntryKind::File) return false;  // no best win yet
  const engine::ReadResult read = engine::ReadDataFile(path, engine::replay::kMaxFileBytes);
  std::string why;
  auto fail = [&](const std::string& what) {
    engine::Log::Warning("No ghost for level " + std::to_string(level) + ": " + name + " " + what);
    return false;
  };
  if (!read.ok()) return fail("cannot be read");
  auto file = engine::replay::Decode(read.content, why);
  if (!file) return fail("is refused: " + why);
  const auto& h = file->header;
  // Read from outside: a field of the wrong kind reads as missing.
  auto integer = [&](const char* k) { return h.contains(k) && h[k].is_number_integer() ? h[k].get<long long>() : -1; };
  if (integer("level") != level) return fail("is of another level");
  if (!h.contains("content") || !h["content"].is_string() ||
      h["content"].get_ref<const std::string&>() != replay_->identity().contentDigest)
    return fail("was recorded with other content (its roads may lie elsewhere)");
  if (!engine::replay::DecodeTrack(file->track, track_, why)) return fail(why);
  if (track_.empty()) {
    engine::Log::Info("No ghost for level " + std::to_string(level) + ": its best win was kept by an older game, without a track");
    return false;
  }
  ZRK_GameController* controller = nullptr;
  if (engine::GameObject* go = world().FindWithTag("GameController")) controller = go->GetComponent<ZRK_GameController>();
  // A missing bus reads as -1 and is ruled out before the cast to size_t, which would turn it into
  // a huge index.
  const long long bus = integer("bus");
  const engine::GameObject* model = controller && bus >= 0 && size_t(bus) < controller->allPlayers.size()
                                        ? controller->allPlayers[size_t(bus)].Get()
                                        : nullptr;
  if (!model) return fail("names a bus this game has not");
  Build(*model);
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.1f", h.contains("seconds") && h["seconds"].is_number() ? h["seconds"].get<double>() : 0.0);
  engine::Log::Info("Racing the best win of level " + std::to_string(level) + " (" + secs + " s) as a ghost");
  return true;
}

// Copies the template's children recursively under a new root; the root itself takes its place
// from the track. It is left inactive, so nothing shows until SetShown is called.
void GhostRace::Build(const engine::GameObject& busTemplate) {
  engine::GameObject& root = world().CreateGameObject("Ghost");
  ghost_ = &root;
  // The template's look, part for part: its renderers only, none of its bodies or rigs.
  auto copy = [&](auto&& self, const engine::GameObject& from, engine::GameObject& to) -> void {
    // An inactive child is skipped with its whole subtree.
    for (const auto& child : from.children()) {
      if (!child->activeSelf() || LeftOut(*child)) continue;
      engine::GameObject& made = world().CreateGameObject(child->name(), &to);
      const engine::Transform& t = child->transform();
      made.transform().SetLocalPosition(t.LocalPosition());
      made.transform().SetLocalRotation(t.LocalRotation());
      made.transform().SetLocalScale(t.LocalScale());
      if (const auto* mr = child->GetComponent<engine::MeshRenderer>()) {
        auto& part = made.AddComponent<engine::MeshRenderer>();
        part.mesh = mr->mesh;
        part.texture = mr->texture;
        part.tiling = mr->tiling;
        part.unlit = mr->unlit;
        part.castShadows = false;
        // Paled a little towards white, so it reads as a ghost and not as a second bus.
        engine::Color c = mr->color;
        // Keeps 70% of each channel and adds 0.3: 0 becomes 0.3, 0.5 becomes 0.65 and 1 stays 1.
        c.r = c.r * 0.7f + 0.3f, c.g = c.g * 0.7f + 0.3f, c.b = c.b * 0.7f + 0.3f;
        part.color = c;
        part.color.a = c.a * Alpha;
        parts_.push_back(&part);
        // Stored with the template's own alpha, not the ghost's, so LateUpdate can multiply afresh
        // and the fade does not build up.
        colors_.push_back(c);
      }
      // Runs for children without a renderer too, since their transforms place the parts below
      // them.
      self(self, *child, made);
    }
  };
  copy(copy, busTemplate, root);
  const engine::replay::Pose first = track_.At(0);
  root.transform().SetPosition(first.position);
  root.transform().SetRotation(first.rotation);
  root.SetActive(false);
}

void GhostRace::SetShown(bool shown) {
  shown_ = shown;
  if (engine::GameObject* g = ghost_.Get()) g->SetActive(shown);
  if (!shown)
    if (engine::GameObject* panel = Time_Panel.Get()) panel->SetActive(false);
}

void GhostRace::RaceYourBest() {
  // Left in the world's context for the Start that follows the restart, which then shows the ghost
  // even if the setting is off.
  world().context().Get<GhostRequest>().raceBest = true;
  if (engine::GameObject* go = world().FindWithTag("GameController"))
    if (auto* controller = go->GetComponent<ZRK_GameController>()) {
      controller->RetryLevel();
      return;
    }
  world().ReloadActiveScene();
}

double GhostRace::StepSeconds() const { return replay_ ? double(replay_->levelSteps()) * replay_->stepSeconds() : 0; }

double GhostRace::DrawnSeconds() const {
  if (!replay_) return 0;
  // The bus is drawn between its last two steps' poses, by how far the clock is into the next.
  const double steps = double(replay_->levelSteps()) - 1 + world().FixedStepFraction();
  return std::max(0.0, steps) * replay_->stepSeconds();
}

// Compares the step at which both runs reached the same stop number. Reached at step 1010 against
// 1000, with 0.02 s steps, the delta is +0.2 s. A stop the best run has no step for shows nothing.
// replay_ must be set, which LateUpdate checks.
void GhostRace::ShowStopFigure(size_t stop) {
  if (stop >= track_.stopSteps.size() || stop >= replay_->stopsReached().size()) return;
  const double delta = (double(replay_->stopsReached()[stop]) - double(track_.stopSteps[stop])) * replay_->stepSeconds();
  if (engine::Text* t = Time_Text.Get()) {
    t->text = AheadBehindText(delta);
    const double tenths = std::round(delta * 10);
    // Judged on the rounded tenths, so the colour agrees with the text: green when ahead, red when
    // behind, white when level.
    t->color = tenths < 0 ? engine::Color{0.35f, 1, 0.45f, 1} : tenths > 0 ? engine::Color{1, 0.45f, 0.4f, 1}
                                                                      : engine::Color{1, 1, 1, 1};
  }
  if (engine::Text* c = Caption_Text.Get()) c->text = AheadBehindCaption(delta);
  if (engine::GameObject* panel = Time_Panel.Get()) panel->SetActive(true);
  // Unscaled time, so the panel's stay does not stretch when the game's time is slowed or stopped.
  figureUntil_ = world().time().unscaledTime + ShowSeconds;
}

void GhostRace::LateUpdate() {
  engine::GameObject* ghost = ghost_.Get();
  if (!ghost || !replay_) return;
  // Compares the change count and not the switch's state, so a ghost shown by request stays until
  // the player touches the switch.
  if (const GhostSwitch& s = world().context().Get<GhostSwitch>(); s.changes != switchChanges_) {
    switchChanges_ = s.changes;
    SetShown(s.on);
  }
  const size_t reached = replay_->stopsReached().size();
  // If several stops arrive in one frame, the last one is shown. The count moves on while the
  // ghost is hidden too, so showing it later does not bring up an old stop.
  if (reached > stopsSeen_) {
    if (shown_) ShowStopFigure(reached - 1);
    stopsSeen_ = reached;
  }
  if (figureUntil_ >= 0 && world().time().unscaledTime >= figureUntil_) {
    figureUntil_ = -1;
    if (engine::GameObject* panel = Time_Panel.Get()) panel->SetActive(false);
  }
  if (!shown_) return;
  const engine::replay::Pose pose = track_.At(DrawnSeconds());
  ghost->transform().SetPosition(pose.position);
  ghost->transform().SetRotation(pose.rotation);
  // Over the player's own bus (the start, a close race) it fades, so the player's bus reads first.
  float alpha = Alpha;
  if (engine::VehicleController* v = engine::VehicleSceneManager::Of(world()).activePlayerVehicle()) {
    const float d = glm::distance(v->transform().Position(), pose.position);
    // Runs from 0 at 4 m to 1 at 14 m. At 9 m it is 0.5, which with the default Alpha of 0.4 gives
    // 0.12 + 0.28 x 0.5 = 0.26.
    const float a = std::clamp((d - kNearMetres) / (kFarMetres - kNearMetres), 0.0f, 1.0f);
    alpha = kNearAlpha + (Alpha - kNearAlpha) * a;
  }
  // Skips rewriting the renderers for changes too small to see. alphaShown_ starts at -1, so the
  // first pass gets through.
  if (std::abs(alpha - alphaShown_) > 0.005f) {
    alphaShown_ = alpha;
    for (size_t i = 0; i < parts_.size(); ++i)
      if (engine::MeshRenderer* mr = parts_[i].Get()) mr->color.a = colors_[i].a * alpha;
  }
}

}  // namespace game
