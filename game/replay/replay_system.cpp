/*
 * Records a level run as its start state plus the input of each frame, and plays such a file back
 * while checking that the game reaches the same states. The world drives it: a waking scene
 * starts, ends or restores a run, the input tap writes or applies a frame, the fixed phases count
 * steps and feed the pose track, and the Render phase takes checksums and ends the run. file_,
 * writer_ and track_ hold the run under way until Finish joins them and Write stores the result.
 * For playback, PrepareReplay checks the header first, then Load, Restart and PlayFrame follow.
 */
#include "game/replay/replay_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/sha256.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/zrk_game_controller.h"

namespace game {

namespace {

// The values a run starts from; the listener and locator stay with the live session.
void CopySessionValues(const Session& from, Session& to) {
  // Copied field by field: a new session value that steers a run has to be added here, or Restart
  // will not put it back.
  to.initialized = from.initialized;
  to.mode = from.mode;
  to.level = from.level;
  to.bus = from.bus;
  to.objectivesLeft = from.objectivesLeft;
  to.status = from.status;
  to.sessionAd = from.sessionAd;
  to.playableLevels = from.playableLevels;
}

using Json = nlohmann::ordered_json;

// Doubles are stored as their raw 64 bits, so playback starts from exactly the same value with no
// decimal rounding. 1.0 is kept as 4607182418800017408.
uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
double FromBits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

ZRK_GameController* Controller(engine::World& world) {
  engine::GameObject* go = world.FindWithTag("GameController");
  return go ? go->GetComponent<ZRK_GameController>() : nullptr;
}

ReplaySystem* Of(engine::World& world) { return world.GetSystem<ReplaySystem>(); }

// The keys here and in ClockFromJson must stay the same; a missing one makes the whole clock
// refused.
Json ClockJson(const engine::World::ClockState& c) {
  const engine::Time& t = c.time;
  return {{"timeScale", Bits(t.timeScale)},         {"deltaTime", Bits(t.deltaTime)},
          {"unscaledDeltaTime", Bits(t.unscaledDeltaTime)}, {"fixedDeltaTime", Bits(t.fixedDeltaTime)},
          {"maximumDeltaTime", Bits(t.maximumDeltaTime)},   {"time", Bits(t.time)},
          {"unscaledTime", Bits(t.unscaledTime)},           {"fixedTime", Bits(t.fixedTime)},
          {"frameCount", t.frameCount},                     {"fixedAccumulator", Bits(c.fixedAccumulator)}};
}

Json FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
bool FloatFrom(const Json& j, float& f) {
  // The range is checked before narrowing to 32 bits, or 4294967297 would pass as 1.
  if (!j.is_number_unsigned() || j.get<uint64_t>() > 0xffffffffu) return false;
  const uint32_t u = uint32_t(j.get<uint64_t>());
  std::memcpy(&f, &u, 4);
  // Bits can also spell NaN or infinity, which are refused here.
  return std::isfinite(f);
}

Json InputJson(const engine::Input::HeldState& s) {
  Json axes = Json::array();
  for (const auto& [k, v] : s.axes) axes.push_back({k, FloatBits(v)});
  return {{"keys", s.keys},
          {"mouse", {FloatBits(s.mousePosition.x), FloatBits(s.mousePosition.y)}},
          {"buttons", {s.mouseHeld[0], s.mouseHeld[1], s.mouseHeld[2]}},
          {"axes", axes},
          {"tilt", {FloatBits(s.acceleration.x), FloatBits(s.acceleration.y), FloatBits(s.acceleration.z), s.hasTilt}},
          {"screen", {FloatBits(s.screenSize.x), FloatBits(s.screenSize.y)}}};
}

// Reads what InputJson wrote, with limits on counts and name lengths because the file comes from
// outside. A missing key or a wrong type throws inside and comes out as false. Keys and axes are
// appended, so s must start empty, and after a failure it may be half filled.
bool InputFromJson(const Json& j, engine::Input::HeldState& s) {
  try {
    if (!j.is_object()) return false;
    const Json& keys = j.at("keys");
    if (!keys.is_array() || keys.size() > 256) return false;
    for (const auto& k : keys) {
      if (!k.is_string() || k.get_ref<const std::string&>().size() > 64) return false;
      s.keys.push_back(k.get<std::string>());
    }
    const Json& m = j.at("mouse");
    const Json& b = j.at("buttons");
    const Json& t = j.at("tilt");
    const Json& sc = j.at("screen");
    const Json& axes = j.at("axes");
    // Sizes are checked before the indexing below, since reading a const JSON array past its end
    // is undefined.
    if (m.size() != 2 || b.size() != 3 || t.size() != 4 || sc.size() != 2 || !axes.is_array() || axes.size() > 32) return false;
    if (!FloatFrom(m[0], s.mousePosition.x) || !FloatFrom(m[1], s.mousePosition.y) || !FloatFrom(t[0], s.acceleration.x) ||
        !FloatFrom(t[1], s.acceleration.y) || !FloatFrom(t[2], s.acceleration.z) || !FloatFrom(sc[0], s.screenSize.x) ||
        !FloatFrom(sc[1], s.screenSize.y))
      return false;
    for (int i = 0; i < 3; ++i) s.mouseHeld[i] = b[size_t(i)].get<bool>();
    s.hasTilt = t[3].get<bool>();
    for (const auto& a : axes) {
      float v = 0;
      if (a.size() != 2 || !a[0].is_string() || a[0].get_ref<const std::string&>().size() > 64 || !FloatFrom(a[1], v)) return false;
      s.axes.emplace_back(a[0].get<std::string>(), v);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ClockFromJson(const Json& j, engine::World::ClockState& c) {
  if (!j.is_object()) return false;
  auto d = [&](const char* k, double& out) {
    if (!j.contains(k) || !j[k].is_number_unsigned()) return false;
    out = FromBits(j[k].get<uint64_t>());
    return std::isfinite(out);
  };
  engine::Time& t = c.time;
  if (!d("timeScale", t.timeScale) || !d("deltaTime", t.deltaTime) || !d("unscaledDeltaTime", t.unscaledDeltaTime) ||
      !d("fixedDeltaTime", t.fixedDeltaTime) || !d("maximumDeltaTime", t.maximumDeltaTime) || !d("time", t.time) ||
      !d("unscaledTime", t.unscaledTime) || !d("fixedTime", t.fixedTime) || !d("fixedAccumulator", c.fixedAccumulator))
    return false;
  // A zero or negative step is refused, as step counts are turned into seconds with it.
  if (!(t.fixedDeltaTime > 0 && t.fixedDeltaTime <= 1)) return false;
  if (!j.contains("frameCount") || !j["frameCount"].is_number_integer()) return false;
  t.frameCount = j["frameCount"].get<long long>();
  // Not part of the stored clock, so it is set here.
  t.inFixedStep = false;
  return true;
}

std::string SaveText() {
  const SaveData* save = SaveData::Instance();
  // Not read yet (a level loaded before any menu): the level reads the file as it starts, so the
  // file is what the run starts from.
  if (!save) {
    // Flushed first, so that a save still waiting to be written is in the text read next. An
    // unreadable file gives empty text, which Restart and PrepareReplay take as no save to put
    // back.
    engine::BackgroundWriter::Flush();
    const engine::ReadResult file = engine::ReadDataFile(ZRK_SaveLoad::GetSavePath(), 1u << 20);
    return file.ok() ? file.content : std::string();
  }
  // Works on a copy, so refreshing the hash leaves the live save as it was.
  SaveData copy = *save;
  copy.hashOfSaveData = ZRK_SaveLoad::HashGenerator(ZRK_SaveLoad::SaveObjectCreator().ToText());
  return copy.ToText();
}

// UTC time with the milliseconds padded to three digits (7 ms ends in "-007"). The fixed width
// matters: Write sorts the run files by name to find the oldest.
std::string Stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char out[48];
  std::snprintf(out, sizeof out, "%s-%03d", buf, int(ms));
  return out;
}

// The replays folder, made when missing; like the data folder's files, never reached through a link.
bool ReplaysFolder() {
  namespace fs = std::filesystem;
  const fs::path dir = engine::DataFolder::Path() / "replays";
  std::error_code ec;
  // symlink_status looks at the link itself and not at its target, so a link to a folder counts as
  // something else standing there.
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (!ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::directory) {
    std::string why;
    if (!engine::KeepDamagedFile(dir, false, 3, &why)) {
      engine::Log::Error("Something else stands where the replays folder should be (" + dir.string() + "): " + why +
                         "; the replay is not written");
      return false;
    }
  }
  fs::create_directory(dir, ec);
  return true;
}

}  // namespace

// Ties the system to the world: two fixed phases for counting, Render for judging the frame, and
// the scene wake for the run's start.
void ReplaySystem::OnCreated() {
  world().RunIn(*this, engine::Phase::BeforeFixed);
  world().RunIn(*this, engine::Phase::AfterFixed);
  world().RunIn(*this, engine::Phase::Render);
  world().SetSceneWakeHook([this](engine::Scene& s) { OnWake(s); });
  // Recording and playback share this one point in the frame, so input is put back where it was
  // taken. In playback the first error is kept and later ones are dropped.
  world().input().SetFrameTap([this](engine::Input& in) {
    if (mode_ == Mode::Record) {
      if (recording_) writer_.OnFrame(in, world().time().unscaledDeltaTime);
    } else if (reader_) {
      std::string e;
      if (!reader_->Apply(frame_, in, e) && error_.empty()) error_ = e;
    }
  });
}

ReplaySystem::~ReplaySystem() = default;

void ReplaySystem::NoteAction(engine::World& world, ReplayAction action, std::string_view arg) {
  // Does nothing without a recording, so callers need not ask which mode the game is in.
  if (ReplaySystem* r = Of(world); r && r->mode_ == Mode::Record && r->recording_) r->writer_.AddAction(uint8_t(action), arg);
}

void ReplaySystem::RequestWatch(engine::World& world) {
  // Raises a flag only; Run acts on it in the Render phase, when the frame's state is complete.
  if (ReplaySystem* r = Of(world)) r->watchAsked_ = true;
  else engine::Log::Warning("Watch replay: this run keeps no replays");
}

void ReplaySystem::NoteLevelEnded(engine::World& world, bool won) {
  // The first result stands: a loss reported after a win in the same run is ignored. The run is
  // closed later, in Render, so the deciding frame is recorded too.
  if (ReplaySystem* r = Of(world); r && r->recording_ && !r->ended_) r->ended_ = won;
}

// Counts before the physics step and reads after it, so steps_ is the number of the step whose
// results are being kept, starting at 1.
void ReplaySystem::OnStep(engine::Phase phase) {
  if (!inLevel_) return;
  if (phase == engine::Phase::BeforeFixed) {
    ++steps_;
    return;
  }
  // Reads the bus only: the track changes nothing a run computes.
  if (engine::VehicleController* v = engine::VehicleSceneManager::Of(world()).activePlayerVehicle())
    if (auto* rb = v->GetComponent<engine::Rigidbody>()) lastPose_ = engine::replay::Pose{rb->position(), rb->rotation()};
  // Before the bus is spawned there is nothing to keep; once it was, a step without it keeps its last pose.
  if (lastPose_) track_.OnStep(steps_, lastPose_->position, lastPose_->rotation);
  // A stop is reached when it takes the bus (its four wheels in): the step goes in the track.
  GamePlayManager* gpm = GamePlayManager::gameplaymanager.Of(world());
  const bool atStop = gpm && gpm->isBusStop;
  // Looks for the change from not at a stop to at one, so a bus that stands there for 200 steps is
  // counted once.
  if (atStop && !wasAtStop_ && stops_.size() < engine::replay::kMaxStops) {
    stops_.push_back(steps_);
    track_.OnStop(steps_);
  }
  wasAtStop_ = atStop;
}

void ReplaySystem::OnWake(engine::Scene& scene) {
  // Must come before the resets below, which would wipe the old run's track.
  if (mode_ == Mode::Record && recording_) Finish("left");
  // Puts the recorded clock, random state and held input back as the level wakes, the same moment
  // StartRun saved them. It happens once per playback, until Restart clears restored_. The parse
  // results are not looked at, so the header must have passed PrepareReplay.
  if (mode_ == Mode::Play && !restored_ && scene.name() == kLevelScene) {
    restored_ = true;
    engine::World::ClockState c;
    ClockFromJson(file_.header["clock"], c);
    world().RestoreClockState(c);
    std::istringstream rng(file_.header["random"].get<std::string>());
    rng >> world().random().Engine();
    engine::Input::HeldState held;
    InputFromJson(file_.header["input"], held);
    world().input().RestoreHeld(held);
  }
  inLevel_ = scene.name() == kLevelScene;
  steps_ = 0;
  stops_.clear();
  stops_.reserve(64);
  lastPose_.reset();
  wasAtStop_ = false;
  // Read after the restore, so a playback counts with the recorded step length.
  stepSeconds_ = world().time().fixedDeltaTime;
  track_.Reset(stepSeconds_);
  // Last, because StartRun snapshots the clock, random state and input that the run begins with.
  if (mode_ == Mode::Record && inLevel_) StartRun();
}

void ReplaySystem::StartRun() {
  // Done before anything is recorded, since this run's first checkpoint would overwrite the file
  // an interrupted run left.
  KeepCrashedRun();
  lastWritten_.reset();  // "Watch replay" shows this run, never an earlier one
  GameManager& gm = GameManager::Instance();
  file_ = {};
  writer_ = {};
  ended_.reset();
  Json& h = file_.header;
  h["game"] = "busway";
  h["version"] = id_.version;
  h["content"] = id_.contentDigest;
  h["level"] = gm.CurrentLevel;
  h["bus"] = gm.CurrentPlayer;
  h["mode"] = gm.GameMode;
  h["seed"] = id_.seed;
  // From here to "settings" the header holds everything playback needs to start alike.
  // PrepareReplay and OnWake read the same keys, so the names have to match.
  h["clock"] = ClockJson(world().clockState());
  std::ostringstream rng;
  rng << world().random().Engine();
  h["random"] = rng.str();
  h["input"] = InputJson(world().input().Held());
  h["save"] = SaveText();
  // The settings that steer the run (controls, quality) live in the preferences. The ghost's
  // switch is one of them, but nothing a run computes reads it: the ghost is a picture only.
  const engine::ReadResult prefs = engine::ReadDataFile(engine::PlayerPrefs::FilePath(), 1u << 20);
  h["settings"] = prefs.ok() ? prefs.content : std::string();
  startTime_ = world().time().time;
  lastCheckpoint_ = world().time().unscaledTime;
  recording_ = true;
}

// The fixed phases go to OnStep; the rest is the end-of-frame work. A watch request is served
// first, then a recording adds its checksum and may end, or a playback compares its own.
void ReplaySystem::Run(engine::Phase phase, double) {
  if (phase != engine::Phase::Render) return OnStep(phase);
  if (watchAsked_) {
    watchAsked_ = false;
    if (recording_) Finish("left");  // asked before the level ended: the run so far
    if (!lastWritten_) engine::Log::Warning("Watch replay: no replay of this run was written");
    else if (!watchHandler_) engine::Log::Warning("Watch replay: no viewer here");
    else watchHandler_(*lastWritten_);
  }
  if (mode_ == Mode::Record) {
    // The recording may have begun after this frame's input tap. With no frame written there is
    // nothing for a checksum to belong to.
    if (!recording_ || writer_.frames() == 0) return;
    file_.checksums.push_back(StateChecksum(world()));
    // The reported result is checked before the scene switch, so a win that also starts loading
    // another scene counts as "won" and not "left".
    if (ended_) Finish(*ended_ ? "won" : "lost");
    else if (world().SceneSwitchPending()) Finish("left");
    else if (world().time().unscaledTime - lastCheckpoint_ >= kCheckpointSeconds) Checkpoint();
    return;
  }
  if (!reader_ || played_ == 0) return;
  // played_ counts from 1, so frame 1 is compared with checksums[0]. Only the first frame that
  // differs is kept, and 0 means none has.
  if (played_ <= file_.checksums.size() && !diverged_ && StateChecksum(world()) != file_.checksums[played_ - 1])
    diverged_ = played_;
  // The state after the last frame is kept whole and as a digest, made the same way as the one
  // Finish stores.
  if (played_ == file_.frames) {
    finalState_ = StateJson(world());
    finalDigest_ = engine::Sha256Hex(finalState_.dump());
  }
}

void ReplaySystem::Checkpoint() {
  // Set before the write, so a failed one is tried again after a full interval and not on the next
  // frame.
  lastCheckpoint_ = world().time().unscaledTime;
  // Works on a copy, so the result and totals written here do not touch the run under way. writer_
  // and track_ are finished here and again later, so their Finish has to leave them usable.
  engine::replay::File f = file_;
  f.header["result"] = "unfinished";
  f.header["seconds"] = world().time().time - startTime_;
  f.frames = writer_.frames();
  f.stream = writer_.Finish();
  f.track = track_.Finish();
  f.finalDigest = engine::Sha256Hex(StateJson(world()).dump());
  std::string error;
  if (!ReplaysFolder()) return;
  if (!engine::WriteFileAtomic(UnfinishedPath(), engine::replay::Encode(f), &error))
    engine::Log::Warning("Cannot write the unfinished run's replay (" + error + ")");
}

std::filesystem::path ReplaySystem::UnfinishedPath() { return engine::DataFolder::Path() / "replays" / "unfinished.bwr"; }

void ReplaySystem::KeepCrashedRun() {
  // A run that never ended (the game crashed or was killed): its last checkpoint is kept.
  const std::filesystem::path unfinished = UnfinishedPath();
  // Finish removes this file, so finding it at a new run's start means the earlier run did not get
  // that far.
  if (engine::KindOf(unfinished) != engine::EntryKind::File) return;
  const std::filesystem::path kept = unfinished.parent_path() / ("crashed-" + Stamp() + ".bwr");
  std::error_code ec;
  if (std::filesystem::exists(kept, ec)) return;
  std::filesystem::rename(unfinished, kept, ec);
  if (!ec) engine::Log::Warning("The last run did not end (a crash?): its replay up to then is kept: " + kept.string());
}

void ReplaySystem::FlushRun(const char* result) {
  if (recording_) Finish(result);
}

void ReplaySystem::Finish(const std::string& result) {
  // Cleared first, so that nothing further is recorded and OnWake, Run and FlushRun do not finish
  // the same run twice.
  recording_ = false;
  const int level = file_.header.value("level", 0);
  const double seconds = world().time().time - startTime_;
  file_.header["result"] = result;
  file_.header["seconds"] = seconds;
  file_.frames = writer_.frames();
  file_.stream = writer_.Finish();
  file_.track = track_.Finish();
  // Holds the list to one entry per frame. A run ended outside Render can be one short: 299
  // checksums for 300 frames get a 0 at the end.
  file_.checksums.resize(file_.frames, 0);
  file_.finalDigest = engine::Sha256Hex(StateJson(world()).dump());
  Write(file_, level, result == "won", seconds);
  std::error_code ec;
  // Left in place, the checkpoint would be taken for a crashed run by the next StartRun.
  if (engine::KindOf(UnfinishedPath()) == engine::EntryKind::File) std::filesystem::remove(UnfinishedPath(), ec);
}

void ReplaySystem::Write(const engine::replay::File& file, int level, bool won, double seconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!ReplaysFolder()) return;
  const fs::path dir = engine::DataFolder::Path() / "replays";
  const std::string bytes = engine::replay::Encode(file);
  const fs::path run = dir / ("run-" + Stamp() + "-level-" + std::to_string(level) + "-" + file.header.value("result", "") + ".bwr");
  std::string error;
  if (!engine::WriteFileAtomic(run, bytes, &error)) {
    engine::Log::Error("Cannot write the replay " + run.string() + " (" + error + ")");
    return;
  }
  // Set only once the file is written, so "Watch replay" is not pointed at a replay that does not
  // exist.
  lastWritten_ = run;
  engine::Log::Info("Replay of level " + std::to_string(level) + " (" + file.header.value("result", "") + ", " +
                    std::to_string(file.frames) + " frames, " + std::to_string(bytes.size()) + " bytes): " + run.string());
  if (won) {
    const fs::path best = dir / ("best-level-" + std::to_string(level) + ".bwr");
    // The new win is kept unless the old file decodes and holds a time no longer than this one.
    // Against an old best of 62.0 s, 62.0 keeps the old file and 61.9 replaces it.
    bool better = true;
    const engine::ReadResult old = engine::ReadDataFile(best, engine::replay::kMaxFileBytes);
    if (old.ok()) {
      std::string why;
      // The old best's time is read from outside: one that is not a number is no time to beat.
      if (auto f = engine::replay::Decode(old.content, why);
          f && f->header.contains("seconds") && f->header["seconds"].is_number() && f->header["seconds"].get<double>() <= seconds)
        better = false;
    }
    if (better && engine::WriteFileAtomic(best, bytes, &error))
      engine::Log::Info("Best win of level " + std::to_string(level) + " kept: " + best.string());
  }
  // Keep the last runs, then trim the oldest runs until the folder is within its size.
  std::vector<fs::path> runs;
  uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    // Best wins and crashed runs count towards the folder's size too, though only "run-" files are
    // candidates for deletion below.
    total += e.file_size(ec);
    const std::string name = e.path().filename().string();
    if (name.rfind("run-", 0) == 0 && e.path().extension() == ".bwr") runs.push_back(e.path());
  }
  std::sort(runs.begin(), runs.end());  // names start with the UTC time: oldest first
  size_t drop = runs.size() > size_t(kKeepRuns) ? runs.size() - size_t(kKeepRuns) : 0;
  // Removes the oldest drop runs whatever their size, then goes on only while the folder is too
  // big. With three runs more than kKeepRuns the first three go.
  for (size_t i = 0; i < runs.size() && (i < drop || total > kMaxFolderBytes); ++i) {
    // The run just written stays, even if the folder is still over its limit.
    if (runs[i] == run) break;
    const uintmax_t size = fs::file_size(runs[i], ec);
    // The subtraction is capped, because an unsigned total would wrap round. file_size returns the
    // largest value on failure, which then brings total to 0.
    if (fs::remove(runs[i], ec)) total -= std::min(total, size);
  }
}

void ReplaySystem::Load(engine::replay::File file) {
  file_ = std::move(file);
  // Built from file_ and not from the parameter, which has been moved from.
  reader_.emplace(file_.stream);
  startGame_.emplace();
  // Keeps the session as it stands now for Restart to return to, so it has to be set up for the
  // run before Load is called.
  CopySessionValues(CurrentSession(), *startGame_);
}

// Rewinds to the run's start. The order matters: the save and settings files are written, then
// read in again, then the session values are put over them, and the scene load comes last because
// OnWake completes the restore. Existing save and settings files are overwritten; empty text in
// the header leaves them alone.
bool ReplaySystem::Restart(std::string& error) {
  if (!reader_) return (error = "no replay loaded", false);
  const auto& h = file_.header;
  std::string e;
  const std::string& save = h["save"].get_ref<const std::string&>();
  if (!save.empty() && !engine::WriteFileAtomicInOrder(ZRK_SaveLoad::GetSavePath(), save, &e))
    return (error = "cannot write the run's save again: " + e, false);
  const std::string& prefs = h["settings"].get_ref<const std::string&>();
  if (!prefs.empty() && !engine::WriteFileAtomic(engine::PlayerPrefs::FilePath(), prefs, &e))
    return (error = "cannot write the run's settings again: " + e, false);
  engine::PlayerPrefs::Reload();
  ZRK_SaveLoad::LoadProgress();
  if (startGame_) CopySessionValues(*startGame_, CurrentSession());
  reader_.emplace(file_.stream);
  frame_ = {};
  // restored_ must be false before the scene loads, or OnWake would leave the clock, random state
  // and input as they are.
  peeked_ = restored_ = false;
  played_ = diverged_ = 0;
  playedSeconds_ = 0;
  error_.clear();
  finalDigest_.clear();
  finalState_ = nullptr;
  if (!world().LoadSceneNow(kLevelScene)) return (error = "the level scene cannot be loaded", false);
  return true;
}

// Goes forward by playing frames; going back means restarting and playing up to the target. It
// stops before a frame that would pass the target: with 0.1 s frames, 0.25 ends at 0.2. kEps
// absorbs rounding, as three times 0.1 adds up to slightly more than 0.3.
bool ReplaySystem::Seek(double seconds, std::string& error) {
  constexpr double kEps = 1e-9;
  if (seconds + kEps < playedSeconds_ && !Restart(error)) return false;
  while (stepsLeft() && playedSeconds_ + nextFrameSeconds() <= seconds + kEps)
    if (!PlayFrame()) break;
  if (!error_.empty()) return (error = error_, false);
  return true;
}

// Reads the next frame ahead to learn its length. The reader moves on when asked, so the frame
// waits in frame_ and peeked_ tells PlayFrame to use it and not read another.
double ReplaySystem::nextFrameSeconds() {
  if (!peeked_ && reader_ && played_ < file_.frames && error_.empty()) {
    std::string e;
    if (!reader_->Next(frame_, e)) error_ = e.empty() ? "the input stream ends before frame " + std::to_string(played_ + 1) : e;
    else peeked_ = true;
  }
  return frame_.dt > 0 ? frame_.dt : 1.0 / 60;
}

bool ReplaySystem::PlayFrame() {
  if (!reader_ || played_ >= file_.frames || !error_.empty()) return false;
  std::string e;
  if (!peeked_ && !reader_->Next(frame_, e)) {
    error_ = e.empty() ? "the input stream ends before frame " + std::to_string(played_ + 1) : e;
    return false;
  }
  peeked_ = false;
  playedSeconds_ += frame_.dt;
  // Actions are handed over before the world steps, so this frame already sees their effect. One
  // that is refused sets the error, but the frame is still played to its end.
  for (const auto& a : frame_.actions)
    if (actionHandler_ && !actionHandler_(world(), a) && error_.empty())
      error_ = "frame " + std::to_string(played_ + 1) + ": an action the game cannot take (" + std::to_string(a.id) + ")";
  // Raised before Step, because Run looks at played_ during that step's Render phase to find the
  // frame's checksum.
  ++played_;
  world().Step(frame_.dt);
  return error_.empty();
}

// The digest is taken over this object's text and the JSON type keeps insertion order, so adding,
// renaming or reordering a field changes the digest of the same state.
Json ReplaySystem::StateJson(engine::World& world) {
  Json j;
  j["time"] = world.time().time;
  GameManager& gm = GameManager::Instance();
  j["level"] = gm.CurrentLevel;
  j["status"] = gm.GameStatus ? Json(*gm.GameStatus) : Json(nullptr);
  j["objectives"] = gm.Objectives;
  if (ZRK_GameController* c = Controller(world)) j["clock"] = c->LevelTime;
  Json bus = nullptr;
  if (engine::VehicleController* v = engine::VehicleSceneManager::Of(world).activePlayerVehicle()) {
    bus = Json::object();
    if (auto* rb = v->GetComponent<engine::Rigidbody>()) {
      const glm::vec3 p = rb->position(), vel = rb->velocity();
      const glm::quat q = rb->rotation();
      bus["position"] = {p.x, p.y, p.z};
      bus["rotation"] = {q.w, q.x, q.y, q.z};
      bus["velocity"] = {vel.x, vel.y, vel.z};
    }
    bus["speed"] = v->speed;
    bus["fuel"] = v->Fuel();
    bus["engine"] = v->engineRunning;
  }
  j["bus"] = bus;
  const SaveData* save = SaveData::Instance();
  j["coins"] = save ? save->Coins : 0;
  return j;
}

// Mixes the raw bytes of input, bus motion and fuel, so even a last-bit difference alters the
// hash. What is mixed and in which order must stay fixed, or earlier recordings will seem to
// diverge.
uint8_t ReplaySystem::StateChecksum(engine::World& world) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const uint64_t input = world.input().StateHash();
  mix(&input, 8);
  if (engine::VehicleController* v = engine::VehicleSceneManager::Of(world).activePlayerVehicle()) {
    if (auto* rb = v->GetComponent<engine::Rigidbody>()) {
      const glm::vec3 p = rb->position(), vel = rb->velocity();
      const glm::quat q = rb->rotation();
      mix(&p, sizeof p), mix(&vel, sizeof vel), mix(&q, sizeof q);
    }
    const float fuel = v->Fuel();
    mix(&fuel, 4);
  }
  // Folds eight bytes into one to keep a frame's cost small. About 1 in 256 differing states would
  // match by chance, but a run that has drifted is compared again on the next frame.
  return uint8_t(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24) ^ (h >> 32) ^ (h >> 40) ^ (h >> 48) ^ (h >> 56));
}

std::string ReplaySystem::ContentDigest(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), root, ec));
  // Directory order is unspecified, so without sorting the digest could differ between machines.
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) {
    const engine::ReadResult r = engine::ReadFileBounded(root / f, 256u << 20);
    all += f.generic_string();
    // The zero byte marks where a name ends and its file's hash begins.
    all.push_back('\0');
    all += engine::Sha256Hex(r.content);
  }
  return engine::Sha256Hex(all);
}

void RegisterReplayTypes() { engine::RegisterComponent<WatchReplayButton>("WatchReplayButton"); }

// Checks the header and then sets the game up for playback. The checks all come before the first
// write, so a header that fails them leaves the data folder untouched.
bool PrepareReplay(const engine::replay::File& file, const std::filesystem::path& dataFolder, std::string& error) {
  const Json& h = file.header;
  auto intField = [&](const char* k, int lo, int hi, int& out) {
    if (!h.contains(k) || !h[k].is_number_integer()) return false;
    // Compared as a 64-bit value before narrowing to int, so an oversized number cannot wrap into
    // the range.
    const long long v = h[k].get<long long>();
    if (v < lo || v > hi) return false;
    out = int(v);
    return true;
  };
  int level = 0, bus = 0, mode = 0;
  if (!intField("level", 1, 60, level) || !intField("bus", 0, 100, bus) || !intField("mode", 0, 2, mode))
    return (error = "the header names no level, bus and mode the game has", false);
  engine::World::ClockState c;
  if (!h.contains("clock") || !ClockFromJson(h["clock"], c)) return (error = "the header has no start clock", false);
  if (!h.contains("random") || !h["random"].is_string() || h["random"].get<std::string>().size() > 16384)
    return (error = "the header has no random state", false);
  {
    std::istringstream in(h["random"].get<std::string>());
    // Parsed into a throwaway engine, so a damaged state is found without disturbing the world's
    // own.
    std::mt19937_64 probe;
    if (!(in >> probe)) return (error = "the header's random state is damaged", false);
  }
  engine::Input::HeldState held;
  if (!h.contains("input") || !InputFromJson(h["input"], held)) return (error = "the header has no start input", false);
  for (const char* k : {"save", "settings"})
    if (!h.contains(k) || !h[k].is_string()) return (error = std::string("the header has no ") + k, false);
  std::string e;
  if (const std::string& save = h["save"].get_ref<const std::string&>(); !save.empty() &&
      !engine::WriteFileAtomicInOrder(dataFolder / "SavedGame.json", save, &e))
    return (error = "cannot write the run's save into " + dataFolder.string() + ": " + e, false);
  if (const std::string& prefs = h["settings"].get_ref<const std::string&>(); !prefs.empty() &&
      !engine::WriteFileAtomic(dataFolder / engine::PlayerPrefs::FilePath().filename(), prefs, &e))
    return (error = "cannot write the run's settings into " + dataFolder.string() + ": " + e, false);
  GameManager& gm = GameManager::Instance();
  // Set last, so a replay that was refused leaves the game's level, bus and mode alone.
  gm.CurrentLevel = level;
  gm.CurrentPlayer = bus;
  gm.GameMode = mode;
  return true;
}

}  // namespace game
