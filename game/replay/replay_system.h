// Every level run is recorded from the moment its scene wakes: the clock and random state it woke
// with, the save and preferences it read, then each frame's input and game actions (the
// autopilot), with a one-byte checksum of the state after every frame. When the level is won,
// lost or left, the run is written atomically to "replays/" in the data folder: each level's best
// win ("best-level-N.bwr") and the last kKeepRuns runs ("run-....bwr"), never more than
// kMaxFolderBytes in all.
//
// Played back (Mode::Play) the same system feeds the recorded input in place of the devices',
// restores the start state as the level's scene wakes, and checks each frame's checksum: the
// first frame whose state differs is where the runs part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/reflection.h"
#include "engine/core/system.h"
#include "game/core/game_manager.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/pose_track.h"
#include "engine/replay/replay_stream.h"

namespace engine {
class World;
}

namespace game {

inline constexpr const char* kLevelScene = "GamePlay";
inline constexpr int kKeepRuns = 20;
inline constexpr uintmax_t kMaxFolderBytes = 32u << 20;
inline constexpr double kCheckpointSeconds = 30;

// Game actions a replay carries besides the devices' input.
// A script's click presses a button by its path (a pointer's click is in the input already); its
// moves of the bus (place-bus, place-bus-behind, recover) name the pose they put it at; its
// shortcuts through the level (task-complete, game-loose) are taken again as they were.
enum class ReplayAction : uint8_t {
  Autopilot = 1,
  AutopilotOff = 2,
  Click = 3,
  PlaceBus = 4,
  PlaceBusBehind = 5,
  Recover = 6,
  TaskComplete = 7,
  GameLoose = 8,
};

class ReplaySystem : public engine::System {
 public:
  enum class Mode { Record, Play };
  struct Identity {
    std::string version;
    std::string contentDigest;
    uint64_t seed = 1;
  };
  ReplaySystem(Mode mode, Identity identity) : mode_(mode), id_(std::move(identity)) {}
  std::string_view Name() const override { return "Replays"; }
  void OnCreated() override;
  void Run(engine::Phase phase, double dt) override;
  ~ReplaySystem() override;

  // --- recording ---
  static void NoteAction(engine::World& world, ReplayAction action, std::string_view arg = {});
  static void NoteLevelEnded(engine::World& world, bool won);
  // The last replay written (for a crash or a failed script to keep beside the log).
  const std::optional<std::filesystem::path>& lastWritten() const { return lastWritten_; }
  // Ends a run in progress as it stands ("left") and writes it; nothing without one.
  void FlushRun(const char* result);
  // The result panels' "Watch replay": the run just written is handed to the handler (the app's
  // viewer) once the frame that asked ends; without a handler or a written run, a warning.
  using WatchHandler = std::function<void(const std::filesystem::path&)>;
  void SetWatchHandler(WatchHandler h) { watchHandler_ = std::move(h); }
  static void RequestWatch(engine::World& world);

  // --- the level's clock as a ghost reads it (both modes) ---
  // Fixed steps since the level's scene woke; the bus's pose after each is what the track keeps.
  uint32_t levelSteps() const { return steps_; }
  double stepSeconds() const { return stepSeconds_; }
  // The fixed step of each stop reached in this run, in order.
  const std::vector<uint32_t>& stopsReached() const { return stops_; }
  bool playing() const { return mode_ == Mode::Play; }
  const Identity& identity() const { return id_; }

  // --- playback ---
  // Takes the game actions a replay carries (the autopilot lives with the app); false: cannot.
  using ActionHandler = std::function<bool(engine::World&, const engine::replay::Action&)>;
  void SetActionHandler(ActionHandler h) { actionHandler_ = std::move(h); }
  // Loads the run to play; the caller then boots the level (ReplayHeaderFor sets the game up).
  void Load(engine::replay::File file);
  // Plays one recorded frame; false once every frame has been played (or the stream is damaged).
  bool PlayFrame();
  bool stepsLeft() const { return played_ < file_.frames; }
  // Back to the level's start with the save, settings and game state the run began with, the
  // level's scene loaded again: the run plays again from its first frame (a seek backwards).
  bool Restart(std::string& error);
  // Plays frames until `seconds` of the run have been played (a restart first when that is behind).
  bool Seek(double seconds, std::string& error);
  double playedSeconds() const { return playedSeconds_; }
  // The next frame's time (peeked, not played); the last frame's once none is left.
  double nextFrameSeconds();
  double recordedSeconds() const { return file_.header.value("seconds", 0.0); }
  uint32_t played() const { return played_; }
  // The first frame (1-based) whose state differs from the recording's, 0 while none has.
  uint32_t firstDivergence() const { return diverged_; }
  const std::string& error() const { return error_; }
  const std::string& finalDigest() const { return finalDigest_; }
  const nlohmann::ordered_json& finalState() const { return finalState_; }

  // The state a replay is checked against: the bus, the level, the save's progress.
  static nlohmann::ordered_json StateJson(engine::World& world);
  static uint8_t StateChecksum(engine::World& world);
  // The content's digest: SHA-256 over every file's relative path and bytes, in path order.
  static std::string ContentDigest(const std::filesystem::path& contentRoot);

 private:
  void OnWake(engine::Scene& scene);
  void StartRun();
  void Finish(const std::string& result);
  // Every kCheckpointSeconds the run so far goes to "replays/unfinished.bwr", so a crash loses at
  // most that much of it; the next run keeps the file as "crashed-TIME.bwr".
  void Checkpoint();
  static std::filesystem::path UnfinishedPath();
  static void KeepCrashedRun();
  void Write(const engine::replay::File& file, int level, bool won, double seconds);

  void OnStep(engine::Phase phase);

  Mode mode_;
  Identity id_;
  // The ghost track: stepped from the level's wake, recorded in both modes (played back, it is
  // what the run's own track says, for a check).
  bool inLevel_ = false;
  uint32_t steps_ = 0;
  double stepSeconds_ = 0.02;
  std::vector<uint32_t> stops_;
  engine::replay::TrackWriter track_;
  std::optional<engine::replay::Pose> lastPose_;
  bool wasAtStop_ = false;
  bool recording_ = false;
  std::optional<bool> ended_;
  engine::replay::StreamWriter writer_;
  engine::replay::File file_;
  double startTime_ = 0;
  double lastCheckpoint_ = 0;
  std::optional<std::filesystem::path> lastWritten_;
  WatchHandler watchHandler_;
  bool watchAsked_ = false;
  // playback
  std::optional<engine::replay::StreamReader> reader_;
  engine::replay::Frame frame_;
  bool peeked_ = false;
  double playedSeconds_ = 0;
  // The session's values as the run began (not its listeners): a restart plays from them again.
  std::optional<Session> startGame_;
  bool restored_ = false;
  ActionHandler actionHandler_;
  uint32_t played_ = 0;
  uint32_t diverged_ = 0;
  std::string error_;
  std::string finalDigest_;
  nlohmann::ordered_json finalState_;
};

// The result panels' "Watch replay" button: the run just finished, in the viewer.
class WatchReplayButton : public engine::Component {
 public:
  void Watch() { ReplaySystem::RequestWatch(world()); }
  static void Describe(engine::TypeBuilder<WatchReplayButton>& t) { t.Method("Watch", &WatchReplayButton::Watch); }
};
void RegisterReplayTypes();

// Prepares a fresh data folder and the game for playing `file`: the save and preferences the run
// read, the level, bus and mode. False with `error` when the file cannot be played here.
bool PrepareReplay(const engine::replay::File& file, const std::filesystem::path& dataFolder, std::string& error);

}  // namespace game
