// The replay viewer's clock and its screen: a bar with the timeline (click or drag to seek), the
// pause, step, speed and view controls, and a HUD with the replayed bus's speed, clock and fuel.
// Everything here is presentation: it reads the re-simulated world and never feeds it, so a replay
// watched this way steps exactly as one checked headless.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/replay/replay_system.h"

namespace engine {
class World;
class GameObject;
class Image;
class Text;
class Camera;
}  // namespace engine

namespace busway {

// The viewer's clock over a played run: paused or at 0.25x to 8x, stepped a frame at a time, or
// sought to any moment (backwards by playing the run again from its start, headless-fast).
struct Viewer {
  explicit Viewer(game::ReplaySystem& p) : player(p) {}
  game::ReplaySystem& player;
  bool paused = false;
  double speed = 1, owed = 0;
  std::string error;

  // `realDt` seconds of the viewer's own time went by.
  void Advance(double realDt, int steps = 0);
  bool Seek(double seconds);
  void Faster();
  void Slower();
};

// What the bus of the replayed run shows now, read from the re-simulated world.
struct ReplayHud {
  bool bus = false;
  double kmh = 0;
  double fuel = 0;         // units left in the tank, as the bus reads it
  double fuelPercent = 0;  // of the tank's size
  bool timed = false;
  std::string clock;  // the level clock as the game shows it ("03:52"), or the time played untimed
  std::string Line() const;
};
ReplayHud ReadHud(engine::World& world, double playedSeconds);

class ViewerScreen {
 public:
  enum class View { Chase, Side, Above, Driver };
  enum class Act { None, Home, Back, Pause, Step, Slower, Faster, Forward, View, Seek };
  struct Hit {
    Act act = Act::None;
    double seconds = 0;  // for Seek: the moment under the pointer
  };

  ViewerScreen(engine::World& world, double totalSeconds);
  // After a frame's steps: the bar, the HUD and the viewer's camera brought up to date. With
  // `shownAt`, the timeline shows that moment instead (a drag's knob, a seek on its way).
  void Update(const Viewer& viewer, double realDt, std::optional<double> shownAt = std::nullopt, bool seeking = false);
  // A press at `pixel` (window pixels of a `screen`-sized window): what it asks for.
  Hit Press(glm::vec2 pixel, glm::vec2 screen);
  // The pointer moved with the button held: a drag along the timeline seeks, elsewhere nothing.
  std::optional<double> Drag(glm::vec2 pixel, glm::vec2 screen);
  void Release() { dragging_ = false; }
  // The camera jumps to its place at the next update (after a seek) instead of easing there.
  void Snap() { snap_ = true; }
  void NextView();
  View view() const { return view_; }
  static const char* ViewName(View v);
  // Where on the timeline a fraction of the run lies, in window pixels (scripts press there).
  glm::vec2 TimelinePoint(double fraction, glm::vec2 screen) const;
  const ReplayHud& hud() const { return hud_; }

  // Around drawing: while the viewer's own camera shows the run, the game's cameras draw nothing
  // (their fields put back after, so the run never sees it).
  void BeforeDraw();
  void AfterDraw();

 private:
  engine::GameObject* Add(const char* name, engine::GameObject* parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                          glm::vec2 pos, glm::vec2 size, glm::vec4 color);
  engine::Text* Label(engine::GameObject* parent, const std::string& text, int size);
  double SecondsAt(float canvasX, glm::vec2 layout) const;
  void PlaceCamera(double realDt);

  engine::World& world_;
  double total_;
  engine::GameObject* root_ = nullptr;
  engine::GameObject* timeline_ = nullptr;
  engine::Image* fill_ = nullptr;
  engine::GameObject* knob_ = nullptr;
  engine::Text* time_ = nullptr;
  engine::Text* hudText_ = nullptr;
  engine::Text* pauseLabel_ = nullptr;
  engine::Text* speedLabel_ = nullptr;
  engine::Text* viewLabel_ = nullptr;
  struct ButtonSpot {
    engine::GameObject* go;
    Act act;
  };
  std::vector<ButtonSpot> buttons_;
  engine::GameObject* cameraObject_ = nullptr;
  engine::Camera* camera_ = nullptr;
  View view_ = View::Chase;
  bool dragging_ = false;
  bool snap_ = true;
  glm::vec3 eye_{0}, look_{0};
  ReplayHud hud_;
  struct Saved {
    engine::Camera* camera;
    int cullingMask;
    int clearFlags;
  };
  std::vector<Saved> saved_;
};

}  // namespace busway
