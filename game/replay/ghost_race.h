// The ghost of a level's best win: that run's bus, drawn translucent along the pose track kept in
// its replay, where it was at the same level time, and at each stop the time the player is ahead
// of it or behind it on the HUD. It is a picture only: no collider, no body, nothing a run
// computes reads it, so a run with a ghost plays (and replays) exactly as one without.
// The in-level settings switch it off (the "Ghost" preference, settings_ui_handler.h); "Race your best" restarts the
// level with it shown.
#pragma once

#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/render_components/scene_components.h"
#include "engine/replay/pose_track.h"
#include "engine/ui/widgets.h"
#include "game/cab/settings_ui_handler.h"

namespace game {

class ReplaySystem;

// Set by "Race your best" for the level's next start: the ghost shows whatever the setting says.
struct GhostRequest {
  bool raceBest = false;
};

class GhostRace : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Time_Panel;  // shown for ShowSeconds when a stop is reached
  engine::Ref<engine::Text> Time_Text;         // "+3.2 s", "-1.5 s"
  engine::Ref<engine::Text> Caption_Text;      // "behind your best", ...
  float ShowSeconds = 4;                       // real seconds
  float Alpha = 0.4f;                          // the ghost's opacity away from the player's bus

  void Start() override;
  void LateUpdate() override;

  // The completion panel's button: the level again, racing its best win.
  void RaceYourBest();
  // The settings' switch: the ghost shown or hidden from now on (stored by the settings).
  void SetShown(bool shown);

  bool HasGhost() const { return ghost_.Get() != nullptr; }
  bool Shown() const { return shown_; }
  engine::GameObject* Ghost() const { return ghost_.Get(); }
  const engine::replay::PoseTrack& Track() const { return track_; }
  // The level time the ghost is drawn at this frame (the same moment the player's bus is drawn at).
  double DrawnSeconds() const;
  // The level time after the last fixed step: where the bus's body is now.
  double StepSeconds() const;

  // The HUD's figure for a stop reached `delta` seconds after the ghost (negative: before it),
  // to a tenth: "+3.2 s", "-1.5 s", "0.0 s"; and its caption.
  static std::string AheadBehindText(double delta);
  static const char* AheadBehindCaption(double delta);

  static void Describe(engine::TypeBuilder<GhostRace>& t);

 private:
  bool Load();
  void Build(const engine::GameObject& busTemplate);
  void ShowStopFigure(size_t stop);

  ReplaySystem* replay_ = nullptr;
  engine::replay::PoseTrack track_;
  engine::Ref<engine::GameObject> ghost_;
  std::vector<engine::Ref<engine::MeshRenderer>> parts_;
  std::vector<engine::Color> colors_;
  float alphaShown_ = -1;
  bool shown_ = false;
  size_t stopsSeen_ = 0;
  double figureUntil_ = -1;
  uint32_t switchChanges_ = 0;
};

void RegisterGhostTypes();

}  // namespace game
