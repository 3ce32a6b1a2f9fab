/*
 * Spends real time as recorded frames and puts the controls and the followed bus on screen. Viewer
 * collects the time owed and has its player run whole frames for it. ViewerScreen builds its bar,
 * HUD and camera once, then Update refreshes them from the viewer and the world. Press and Drag
 * only report what the pointer asks for; acting on it is left to the caller. BeforeDraw and
 * AfterDraw go round the drawing as a pair, after Update has settled whether the viewer's camera
 * is on.
 */
#include "app/replay_viewer_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/bus/fuel_handler.h"
#include "game/cab/custom_camera_change.h"
#include "game/level/zrk_game_controller.h"

namespace busway {

namespace {

// The tenth is cut, not rounded: 75.26 gives 01:15.2.
std::string Clock(double seconds) {
  char b[24];
  const int s = int(std::max(0.0, seconds));
  std::snprintf(b, sizeof b, "%02d:%02d.%d", s / 60, s % 60, int((seconds - s) * 10) % 10);
  return b;
}

std::string SpeedText(double speed) {
  char b[16];
  std::snprintf(b, sizeof b, speed < 1 ? "%.2gx" : "%gx", speed);
  return b;
}

constexpr glm::vec4 kBar{0.05f, 0.07f, 0.11f, 1};
constexpr glm::vec4 kButton{0.22f, 0.26f, 0.34f, 1};
constexpr glm::vec4 kTrack{0.3f, 0.34f, 0.42f, 1};
constexpr glm::vec4 kGold{1, 0.78f, 0.2f, 1};

}  // namespace

// --- the clock ---

void Viewer::Advance(double realDt, int steps) {
  // Time collects here until it covers a whole frame, and the rest carries over. At speed 2, 0.016
  // s adds 0.032; with 0.02 s frames one is played and 0.012 stays owed.
  if (!paused) owed += realDt * speed;
  // Asked-for steps go first and play even while paused, without using up owed time.
  while (player.stepsLeft() && (steps > 0 || owed >= player.nextFrameSeconds())) {
    // Read before PlayFrame, which moves the player on to a frame that may have another length.
    const double dt = player.nextFrameSeconds();
    if (!player.PlayFrame()) break;
    if (steps > 0) --steps;
    else owed -= dt;
  }
  // At the end of the run there is nothing left to spend the time on, so it is not kept as a debt.
  if (!player.stepsLeft()) owed = 0;
}

// Owed time is dropped so that play does not rush on from the new moment. The inner max keeps the
// upper bound at 0 or more, as std::clamp needs bounds in order.
bool Viewer::Seek(double seconds) {
  owed = 0;
  return player.Seek(std::clamp(seconds, 0.0, std::max(0.0, player.recordedSeconds())), error);
}

// Doubling and halving from 1 meet both limits exactly (0.25, 0.5, 1, 2, 4, 8), so a step one way
// is undone by a step the other.
void Viewer::Faster() { speed = std::min(8.0, speed * 2); }
void Viewer::Slower() { speed = std::max(0.25, speed / 2); }

// --- the HUD ---

std::string ReplayHud::Line() const {
  if (!bus) return "REPLAY   no bus yet";
  char b[128];
  // Speed loses its sign here, so a bus with a negative speed still reads as a plain figure.
  std::snprintf(b, sizeof b, "REPLAY   %d km/h   %s %s   Fuel %d%%", int(std::lround(std::abs(kmh))),
                timed ? "Clock" : "Time", clock.c_str(), int(std::lround(fuelPercent)));
  return b;
}

ReplayHud ReadHud(engine::World& world, double playedSeconds) {
  ReplayHud h;
  engine::VehicleController* v = engine::VehicleSceneManager::Of(world).activePlayerVehicle();
  h.bus = v != nullptr;
  if (v) {
    h.kmh = v->speed;
    h.fuel = v->Fuel();
  }
  world.ForEachEnabled<game::FuelHandler>([&](game::FuelHandler& f) {
    // Uses the fuel read from the bus above, so that must come first: 30 units of 120 give 25%. A
    // size of 0 is skipped and leaves the percentage as it was; with several handlers the last one
    // visited counts.
    if (f.maxFuel > 0) h.fuelPercent = 100.0 * h.fuel / f.maxFuel;
  });
  // The first five characters drop the tenths, 03:52.4 becoming 03:52. A timed level replaces this
  // below.
  h.clock = Clock(playedSeconds).substr(0, 5);
  if (engine::GameObject* go = world.FindWithTag("GameController"))
    if (auto* c = go->GetComponent<game::ZRK_GameController>()) {
      const int n = c->currentLevelNumber();
      // Level numbers start at 1 and the list at 0. The test for n >= 1 comes first, so a zero or
      // negative number never reaches the unsigned conversion.
      if (n >= 1 && size_t(n) <= c->Levels.size() && c->Levels[size_t(n - 1)].isTimeBased) {
        h.timed = true;
        // As the game's clock shows it: whole seconds left.
        const int left = std::max(0, int(c->LevelTime));
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d", left / 60, left % 60);
        h.clock = b;
      }
    }
  return h;
}

// --- the screen ---

engine::GameObject* ViewerScreen::Add(const char* name, engine::GameObject* parent, glm::vec2 anchorMin,
                                      glm::vec2 anchorMax, glm::vec2 pos, glm::vec2 size, glm::vec4 color) {
  // Anchors are fractions of the parent and y runs downwards. The position places the centre: the
  // bottom bar, 92 high, sits at -46 from the lower edge.
  engine::GameObject& go = world_.CreateGameObject(name, parent);
  auto& r = go.AddComponent<engine::RectTransform>();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.anchoredPosition = pos;
  r.sizeDelta = size;
  // A colour with zero alpha asks for a bare container, with no image at all.
  if (color.a > 0) {
    auto& img = go.AddComponent<engine::Image>();
    img.color = {color.r, color.g, color.b, color.a};
    img.raycastTarget = false;  // the recorded pointer still reaches the game's widgets below
  }
  return &go;
}

// Stretched over the whole parent by its anchors, so a label needs no size of its own.
engine::Text* ViewerScreen::Label(engine::GameObject* parent, const std::string& text, int size) {
  engine::GameObject* go = Add("Text", parent, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0, 0, 0});
  auto& t = go->AddComponent<engine::Text>();
  t.text = text;
  t.fontSize = size;
  t.color = {1, 1, 1, 1};
  return &t;
}

ViewerScreen::ViewerScreen(engine::World& world, double totalSeconds) : world_(world), total_(totalSeconds) {
  engine::GameObject& root = world_.CreateGameObject("ReplayViewer");
  root.AddComponent<engine::Canvas>().sortingOrder = 100;
  // Must outlive scene loads, since the members keep raw pointers into this tree.
  world_.DontDestroyOnLoad(root);
  root_ = &root;

  // The HUD: top centre between the dashboard's two columns of buttons, below the hint box and the
  // ghost's figure (both sit at 88-148 px and would show through round its edges).
  engine::GameObject* hud = Add("Hud", root_, {0.5f, 0}, {0.5f, 0}, {0, 178}, {600, 48}, kBar);
  hudText_ = Label(hud, "REPLAY", 24);
  hudText_->color = {kGold.r, kGold.g, kGold.b, 1};

  // The bar along the bottom: controls above, the timeline under them.
  engine::GameObject* bar = Add("Bar", root_, {0, 1}, {1, 1}, {0, -46}, {0, 92}, kBar);
  // Spans the bar less 48 units, which leaves a margin of 24 at each end.
  timeline_ = Add("Timeline", bar, {0, 1}, {1, 1}, {0, -18}, {-48, 14}, kTrack);
  engine::GameObject* fill = Add("Fill", timeline_, {0, 0}, {1, 1}, {0, 0}, {0, 0}, kGold);
  fill_ = fill->GetComponent<engine::Image>();
  fill_->type = engine::ImageType::Filled;
  fill_->fillMethod = engine::FillMethod::Horizontal;
  fill_->SetFillAmount(0);
  // Both x anchors start at the left edge; Update slides them together along the track.
  knob_ = Add("Knob", timeline_, {0, 0.5f}, {0, 0.5f}, {0, 0}, {12, 30}, {1, 1, 1, 1});

  struct Spec {
    const char* name;
    const char* label;
    float x, w;
    Act act;
  };
  const Spec specs[] = {{"Home_Btn", "|<", 24, 56, Act::Home},        {"Back_Btn", "-10 s", 88, 84, Act::Back},
                        {"Pause_Btn", "Pause", 180, 100, Act::Pause},  {"Step_Btn", "Step", 288, 80, Act::Step},
                        {"Forward_Btn", "+10 s", 376, 84, Act::Forward}, {"Slower_Btn", "-", 500, 48, Act::Slower},
                        {"Faster_Btn", "+", 624, 48, Act::Faster},     {"View_Btn", "View: Chase", 1050, 206, Act::View}};
  for (const Spec& s : specs) {
    // The table gives left edges while Add takes centres: Home at 24 and 56 wide is centred on 52.
    engine::GameObject* b = Add(s.name, bar, {0, 0}, {0, 0}, {s.x + s.w / 2, 28}, {s.w, 40}, kButton);
    engine::Text* t = Label(b, s.label, 22);
    // These two captions change with the viewer's state, so their labels are kept for Update.
    if (s.act == Act::Pause) pauseLabel_ = t;
    if (s.act == Act::View) viewLabel_ = t;
    buttons_.push_back({b, s.act});
  }
  // Fills the gap between the two speed buttons: 553 to 621, where Slower ends at 548 and Faster
  // starts at 624.
  engine::GameObject* speed = Add("Speed", bar, {0, 0}, {0, 0}, {587, 28}, {68, 40}, {0, 0, 0, 0});
  speedLabel_ = Label(speed, "1x", 22);
  engine::GameObject* time = Add("Time", bar, {0, 0}, {0, 0}, {830, 28}, {300, 40}, {0, 0, 0, 0});
  time_ = Label(time, "", 22);

  engine::GameObject& cam = world_.CreateGameObject("ReplayViewerCamera");
  camera_ = &cam.AddComponent<engine::Camera>();
  camera_->depth = 100;
  camera_->fieldOfView = 55;
  camera_->farClipPlane = 1500;
  world_.DontDestroyOnLoad(cam);
  cameraObject_ = &cam;
}

const char* ViewerScreen::ViewName(View v) {
  switch (v) {
    case View::Chase: return "Chase";
    case View::Side: return "Side";
    case View::Above: return "Above";
    case View::Driver: return "Driver's";
  }
  return "";
}

void ViewerScreen::NextView() {
  // The 4 is the number of views and must follow the enum; after Driver it wraps round to Chase.
  view_ = View((int(view_) + 1) % 4);
  snap_ = true;
}

// Takes canvas units, not window pixels. On a track from 24 to 1256 and a run of 600 s, x = 640 is
// halfway and gives 300. Points off the ends are clamped, and a track without width gives 0
// instead of a division by zero.
double ViewerScreen::SecondsAt(float canvasX, glm::vec2 layout) const {
  const engine::UiRect r = engine::RectOf(*timeline_, layout);
  if (r.size.x <= 0) return 0;
  return std::clamp(double(canvasX - r.min.x) / r.size.x, 0.0, 1.0) * total_;
}

// The reverse of SecondsAt, scaled back up to the window pixels that Press divides down again.
glm::vec2 ViewerScreen::TimelinePoint(double fraction, glm::vec2 screen) const {
  const engine::UiRect r = engine::RectOf(*timeline_, engine::Canvas::LayoutSize(screen));
  const glm::vec2 canvas{r.min.x + float(std::clamp(fraction, 0.0, 1.0)) * r.size.x, r.center().y};
  return canvas * engine::Canvas::Scale(screen);
}

ViewerScreen::Hit ViewerScreen::Press(glm::vec2 pixel, glm::vec2 screen) {
  const glm::vec2 layout = engine::Canvas::LayoutSize(screen);
  const glm::vec2 p = pixel / engine::Canvas::Scale(screen);
  // A copy, widened for the test alone: the 14-unit track takes presses over 34. That is 57 to 91
  // within the bar, clear of the buttons at 8 to 48.
  engine::UiRect line = engine::RectOf(*timeline_, layout);
  // The bar is thin; the band around it takes the press too.
  line.min.y -= 10;
  line.size.y += 20;
  if (line.Contains(p)) {
    dragging_ = true;
    return {Act::Seek, SecondsAt(p.x, layout)};
  }
  for (const auto& b : buttons_)
    if (engine::RectOf(*b.go, layout).Contains(p)) return {b.act, 0};
  // The dashboard's own camera button changes the viewer's view, as its key V does; nothing else
  // of the game's screen takes the viewer's clicks (the run plays its recorded ones).
  engine::GameObject* top = engine::RaycastTargetAt(world_, p, layout);
  // The topmost target may be a child of the button, so the search goes up through its parents.
  engine::Button* pressed = top ? top->GetComponentInParent<engine::Button>() : nullptr;
  bool camera = false;
  if (pressed)
    world_.ForEachEnabled<game::CustomCameraChange>([&](game::CustomCameraChange& c) {
      camera = camera || c.Cam_Button.Get() == pressed;
    });
  return camera ? Hit{Act::View, 0} : Hit{};
}

std::optional<double> ViewerScreen::Drag(glm::vec2 pixel, glm::vec2 screen) {
  // Only a press that began on the timeline drags. From then until Release just x counts, so the
  // pointer may stray above or below the bar.
  if (!dragging_) return std::nullopt;
  return SecondsAt(pixel.x / engine::Canvas::Scale(screen), engine::Canvas::LayoutSize(screen));
}

void ViewerScreen::Update(const Viewer& v, double realDt, std::optional<double> shownAt, bool seeking) {
  const double at = v.player.playedSeconds();
  // A pending moment moves the bar and the time text only; the HUD below stays with the frame
  // really played.
  const double shown = shownAt.value_or(at);
  const float f = total_ > 0 ? float(std::clamp(shown / total_, 0.0, 1.0)) : 0.f;
  fill_->SetFillAmount(f);
  auto& k = *knob_->GetComponent<engine::RectTransform>();
  // Equal anchors move the knob without stretching it.
  k.anchorMin.x = k.anchorMax.x = f;
  time_->text = (seeking ? "Seeking " : "") + Clock(shown) + " / " + Clock(total_);
  pauseLabel_->text = v.paused ? "Play" : "Pause";
  speedLabel_->text = SpeedText(v.speed);
  viewLabel_->text = std::string("View: ") + ViewName(view_);
  hud_ = ReadHud(world_, at);
  hudText_->text = hud_.Line();
  PlaceCamera(realDt);
}

void ViewerScreen::PlaceCamera(double realDt) {
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(world_).activePlayerVehicle();
  // The run's own view, or no bus to follow yet: the game's cameras show it as the player saw it.
  const bool own = bus && view_ != View::Driver;
  camera_->SetEnabled(own);
  if (!own) {
    // Keeps the snap armed while this camera is off, so it does not glide in from an old place
    // when it comes back.
    snap_ = true;
    return;
  }
  const engine::Transform& t = bus->transform();
  glm::vec3 fwd = t.Forward();
  // Flattened so that slopes do not tip the camera. A bus pointing straight up or down leaves no
  // heading to normalize, hence the fixed fallback.
  fwd.y = 0;
  fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
  const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd));
  const glm::vec3 p = t.Position();
  glm::vec3 eye, look;
  switch (view_) {
    case View::Side:
      eye = p + right * 13.f - fwd * 3.f + glm::vec3(0, 3.5f, 0);
      look = p + glm::vec3(0, 1.2f, 0);
      break;
    case View::Above:
      // Set back as well as up, so the view is not straight down and the bus's heading gives it a
      // direction.
      eye = p - fwd * 10.f + glm::vec3(0, 42, 0);
      look = p + fwd * 4.f;
      break;
    default:
      eye = p - fwd * 14.f + glm::vec3(0, 5.5f, 0);
      look = p + fwd * 4.f + glm::vec3(0, 1.2f, 0);
      break;
  }
  // Eased towards the bus, snapped after a seek or a change of view.
  const float a = snap_ ? 1.f : float(1 - std::exp(-std::min(realDt, 0.25) * 6));
  eye_ += (eye - eye_) * a;
  look_ += (look - look_) * a;
  snap_ = false;
  cameraObject_->transform().SetPosition(eye_);
  cameraObject_->transform().LookAt(look_);
}

void ViewerScreen::BeforeDraw() {
  saved_.clear();
  if (!camera_->enabled()) return;
  world_.ForEachEnabled<engine::Camera>([&](engine::Camera& c) {
    // Cameras that render to a texture go on drawing, as their picture does not land on the
    // screen.
    if (&c == camera_ || !c.targetTexture.empty()) return;
    saved_.push_back({&c, c.cullingMask, int(c.clearFlags)});
    c.cullingMask = 0;
    c.clearFlags = engine::CameraClearFlags::Nothing;
  });
}

// With nothing saved this does nothing. The saved pointers are used as they are, so no camera may
// be destroyed between the two calls.
void ViewerScreen::AfterDraw() {
  for (const Saved& s : saved_) {
    s.camera->cullingMask = s.cullingMask;
    s.camera->clearFlags = engine::CameraClearFlags(s.clearFlags);
  }
  saved_.clear();
}

}  // namespace busway
