// busway --replay FILE: a recorded run played again from its level's start, by its own input.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <memory>
#include <filesystem>
#include <iostream>

#include "app/game_app.h"
#include "app/replay_viewer_screen.h"
#include "app/window_frontend.h"
#include "engine/platform/background_writer.h"
#include "engine/ui/widgets.h"
#include "engine/core/input.h"
#include <glm/glm.hpp>
#include "game/core/game_manager.h"
#include "app/vehicle_commands.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "game/boot.h"
#include "game/replay/replay_system.h"

namespace busway {

namespace {

// A fresh folder, gone again at the end: a replay never writes a player's save.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "busway-replay-XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    engine::BackgroundWriter::Flush();  // the replayed outcome's writes land before the folder goes
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

std::string Clock(double seconds) {
  char b[16];
  const int s = int(seconds);
  std::snprintf(b, sizeof b, "%02d:%02d.%d", s / 60, s % 60, int((seconds - s) * 10));
  return b;
}

// What the viewer's screen asks for, done to its clock.
void Act(Viewer& v, ViewerScreen& screen, const ViewerScreen::Hit& hit, int& steps, std::optional<double>& seek) {
  game::ReplaySystem& player = v.player;
  switch (hit.act) {
    case ViewerScreen::Act::None: break;
    case ViewerScreen::Act::Home: seek = 0; break;
    case ViewerScreen::Act::Back: seek = seek.value_or(player.playedSeconds()) - 10; break;
    case ViewerScreen::Act::Forward: seek = seek.value_or(player.playedSeconds()) + 10; break;
    case ViewerScreen::Act::Pause: v.paused = !v.paused; break;
    case ViewerScreen::Act::Step: v.paused = true, ++steps; break;
    case ViewerScreen::Act::Slower: v.Slower(); break;
    case ViewerScreen::Act::Faster: v.Faster(); break;
    case ViewerScreen::Act::View: screen.NextView(); break;
    // The frame nearest the pointer, not the one before it: a press lands where it points.
    case ViewerScreen::Act::Seek: seek = hit.seconds + player.nextFrameSeconds() / 2; break;
  }
}

void DoSeek(Viewer& v, ViewerScreen& screen, double seconds) {
  if (!v.Seek(seconds)) std::cerr << "busway: seek failed: " << v.error << "\n";
  screen.Snap();
}

// The run in the window at its own pace, times a speed: Space pauses, + and - double and halve
// the speed (0.25x to 8x), . steps one frame, Left and Right seek ten seconds back and on, Home
// goes back to the start, V (the game's view key) changes the view, Escape ends. The bar's buttons
// do the same, and a press or drag on its timeline seeks there. The device's input is the viewer's
// alone: the run is fed its own recorded input.
void Watch(engine::World& world, Frontend& window, game::ReplaySystem& player, uint32_t frames) {
  Viewer v(player);
  ViewerScreen screen(world, player.recordedSeconds());
  bool quit = false, held = false;
  glm::vec2 pointer{0};
  // A seek waits a frame, so the bar shows where it goes (and "Seeking") while the run is played
  // again to there; a drag on the timeline moves the knob and seeks where it is let go.
  std::optional<double> pending, dragAt;
  bool afterSeek = false;
  const double total = player.recordedSeconds();
  while (!quit) {
    const bool open = window.DriveFrame(world, [&](double realDt) {
      screen.AfterDraw();
      // The seek's own time (in this frame's length or the next's) is not played on.
      if (afterSeek) realDt = 0, afterSeek = false;
      if (pending) {
        DoSeek(v, screen, *pending);
        pending.reset();
        realDt = 0;
        afterSeek = true;
      }
      int steps = 0;
      std::optional<double> seek;
      engine::Input& in = world.input();
      const glm::vec2 size = window.ScreenSize();
      for (const auto& k : in.QueuedKeys()) {
        if (!k.down) continue;
        const std::string key = engine::NormalizeKeyName(k.key);
        if (key == "space") v.paused = !v.paused;
        else if (key == "=" || key == "+" || key == "keypad +") v.Faster();
        else if (key == "-" || key == "keypad -") v.Slower();
        else if (key == ".") v.paused = true, ++steps;
        else if (key == "right") seek = seek.value_or(player.playedSeconds()) + 10;
        else if (key == "left") seek = seek.value_or(player.playedSeconds()) - 10;
        else if (key == "home") seek = 0;
        else if (key == "v") screen.NextView();
        else if (key == "escape") quit = true;
      }
      for (const auto& m : in.QueuedMouse()) {
        if (m.button != 0) continue;
        pointer = m.position;
        if (m.down && !held) {
          const ViewerScreen::Hit hit = screen.Press(pointer, size);
          if (hit.act == ViewerScreen::Act::Seek) dragAt = hit.seconds;
          else Act(v, screen, hit, steps, seek);
        }
        if (!m.down && held) {
          // Let go where the button came up (the moves of this frame are read after the buttons).
          if (dragAt)
            if (auto at = screen.Drag(pointer, size)) dragAt = *at;
          if (dragAt) seek = *dragAt + player.nextFrameSeconds() / 2;
          dragAt.reset();
          screen.Release();
        }
        held = m.down;
      }
      if (const glm::vec2* moved = in.QueuedMouseMove()) {
        pointer = *moved;
        if (held && dragAt)
          if (auto at = screen.Drag(pointer, size)) dragAt = *at;
      }
      // Nothing of the devices reaches the run: it plays its own recorded input.
      in.ClearQueued();
      if (seek) pending = std::clamp(*seek, 0.0, total);
      else v.Advance(realDt, steps);
      screen.Update(v, realDt, pending ? pending : dragAt, pending.has_value());
      window.SetCaption("Busway replay: level " + std::to_string(game::GameManager::Instance().CurrentLevel) + "  " +
                        Clock(player.playedSeconds()) + " / " + Clock(total) + "  " +
                        (v.paused ? "paused" : std::to_string(v.speed).substr(0, 4) + "x") + "  (frame " +
                        std::to_string(player.played()) + " of " + std::to_string(frames) + ")");
      screen.BeforeDraw();
    });
    if (!open) break;
  }
  screen.AfterDraw();
}

// The viewer driven by a script, headless: one command a line (# comments).
//   pause | resume | speed X | play SECONDS (the viewer's own seconds) | step | seek SECONDS
//   press-timeline FRACTION | drag-timeline FROM TO (a press on the timeline, and a drag along it)
//   press BUTTON (a bar button: Home_Btn, Back_Btn, Pause_Btn, Step_Btn, Forward_Btn, Slower_Btn,
//   Faster_Btn, View_Btn; or a PATH of the game's screen, e.g. its camera button) | view (the view
//   key) | print-bus | print-hud
//   expect-bus-at X Y Z TOL | expect-time SECONDS TOL | expect-matching (no frame parted yet)
int RunViewerScript(const std::string& path, game::ReplaySystem& player, engine::World& world) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "busway: cannot read the script " << path << "\n";
    return 2;
  }
  Viewer v(player);
  ViewerScreen screen(world, player.recordedSeconds());
  const glm::vec2 size = engine::Canvas::kReference;
  std::string line;
  int n = 0;
  auto busAt = [&]() -> std::optional<glm::vec3> {
    const auto bus = game::ReplaySystem::StateJson(world)["bus"];
    if (!bus.is_object() || !bus.contains("position")) return std::nullopt;
    return glm::vec3(bus["position"][0].get<float>(), bus["position"][1].get<float>(), bus["position"][2].get<float>());
  };
  auto act = [&](const ViewerScreen::Hit& hit) {
    int steps = 0;
    std::optional<double> seek;
    Act(v, screen, hit, steps, seek);
    if (seek) DoSeek(v, screen, *seek);
    v.Advance(0, steps);
  };
  screen.Update(v, 0);
  while (std::getline(in, line)) {
    ++n;
    std::istringstream words(line.substr(0, line.find('#')));
    std::string cmd;
    if (!(words >> cmd)) continue;
    auto fail = [&](const std::string& why) {
      std::cerr << path << ":" << n << ": " << line << "\n  failed: " << why << "\n";
      return 1;
    };
    double a = 0, b = 0, c = 0, tol = 0;
    std::string word;
    if (cmd == "pause") v.paused = true;
    else if (cmd == "resume") v.paused = false;
    else if (cmd == "speed") {
      if (!(words >> a) || !(a >= 0.25 && a <= 8)) return fail("a speed from 0.25 to 8");
      v.speed = a;
    } else if (cmd == "play") {
      if (!(words >> a) || !(a >= 0 && a <= 3600)) return fail("seconds from 0 to 3600");
      for (double t = 0; t < a; t += 1.0 / 60) v.Advance(std::min(1.0 / 60, a - t));
    } else if (cmd == "step") {
      v.Advance(0, 1);
    } else if (cmd == "seek") {
      if (!(words >> a) || !std::isfinite(a)) return fail("seconds");
      if (!v.Seek(a)) return fail(v.error);
    } else if (cmd == "press-timeline") {
      if (!(words >> a) || !(a >= 0 && a <= 1)) return fail("usage: press-timeline FRACTION (0 to 1)");
      const ViewerScreen::Hit hit = screen.Press(screen.TimelinePoint(a, size), size);
      if (hit.act != ViewerScreen::Act::Seek) return fail("the press did not land on the timeline");
      act(hit);
      screen.Release();
    } else if (cmd == "drag-timeline") {
      if (!(words >> a >> b) || !(a >= 0 && a <= 1 && b >= 0 && b <= 1)) return fail("usage: drag-timeline FROM TO");
      const ViewerScreen::Hit hit = screen.Press(screen.TimelinePoint(a, size), size);
      if (hit.act != ViewerScreen::Act::Seek) return fail("the press did not land on the timeline");
      // The pointer moves along in ten steps, as a hand's drag sends its moves; let go, it seeks.
      std::optional<double> to;
      for (int i = 1; i <= 10; ++i)
        if (auto at = screen.Drag(screen.TimelinePoint(a + (b - a) * i / 10, size), size)) to = *at;
      screen.Release();
      if (!to) return fail("the drag did not follow the timeline");
      DoSeek(v, screen, *to + player.nextFrameSeconds() / 2);
    } else if (cmd == "press") {
      if (!(words >> word)) return fail("usage: press BUTTON");
      engine::GameObject* go = world.FindPath("ReplayViewer/Bar/" + word);
      if (!go) go = world.FindPath(word);
      if (!go) return fail("no viewer button or object " + word);
      const glm::vec2 at = engine::RectOf(*go, engine::Canvas::LayoutSize(size)).center() * engine::Canvas::Scale(size);
      const ViewerScreen::Hit hit = screen.Press(at, size);
      if (hit.act == ViewerScreen::Act::None) return fail("the press on " + word + " did nothing");
      act(hit);
      screen.Release();
    } else if (cmd == "view") {
      screen.NextView();
    } else if (cmd == "print-bus") {
      const auto p = busAt();
      std::cout << "replay " << player.playedSeconds() << " s, frame " << player.played() << ": bus ";
      if (p) std::cout << "[" << p->x << "," << p->y << "," << p->z << "]\n";
      else std::cout << "none\n";
    } else if (cmd == "print-hud") {
      const ReplayHud& h = screen.hud();
      std::cout << "hud " << player.playedSeconds() << " s: speed " << h.kmh << " clock " << h.clock << " fuel "
                << h.fuel << " fuel-percent " << h.fuelPercent << " timed " << h.timed << " paused " << v.paused << " speed-x " << v.speed
                << " view " << ViewerScreen::ViewName(screen.view()) << " | " << h.Line() << "\n";
    } else if (cmd == "expect-bus-at") {
      if (!(words >> a >> b >> c >> tol)) return fail("usage: expect-bus-at X Y Z TOL");
      const auto p = busAt();
      if (!p) return fail("no bus");
      if (glm::length(*p - glm::vec3(float(a), float(b), float(c))) > tol)
        return fail("the bus is at (" + std::to_string(p->x) + ", " + std::to_string(p->y) + ", " + std::to_string(p->z) +
                    ") at " + std::to_string(player.playedSeconds()) + " s");
    } else if (cmd == "expect-time") {
      if (!(words >> a >> tol)) return fail("usage: expect-time SECONDS TOL");
      if (std::abs(player.playedSeconds() - a) > tol) return fail("the replay is at " + std::to_string(player.playedSeconds()) + " s");
    } else if (cmd == "expect-matching") {
      if (player.firstDivergence())
        return fail("the replay parted from the recording at frame " + std::to_string(player.firstDivergence()));
    } else {
      return fail("unknown viewer command " + cmd);
    }
    screen.Update(v, 0);
  }
  return 0;
}

}  // namespace

int RunReplay(const Options& o) {
  const engine::ReadResult read = engine::ReadFileBounded(*o.replay, engine::replay::kMaxFileBytes);
  if (!read.ok()) {
    std::cerr << "busway: cannot read the replay " << *o.replay << ": " << read.error << "\n";
    return 2;
  }
  std::string why;
  auto file = engine::replay::Decode(read.content, why);
  if (!file) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << why << "\n";
    return 2;
  }
  const game::ReplaySystem::Identity id = ReplayIdentity(o);
  const auto& h = file->header;
  const std::string version = h.contains("version") && h["version"].is_string() ? h["version"].get<std::string>() : "";
  const std::string content = h.contains("content") && h["content"].is_string() ? h["content"].get<std::string>() : "";
  if (version != id.version) {
    std::cerr << "busway: refused the replay " << *o.replay << ": it was recorded by busway " << version
              << ", this is busway " << id.version << " (a run plays the same only in the version that made it)\n";
    return 2;
  }
  if (content != id.contentDigest) {
    std::cerr << "busway: refused the replay " << *o.replay << ": it was recorded with other content (digest "
              << content.substr(0, 12) << ", this content " << id.contentDigest.substr(0, 12) << ")\n";
    return 2;
  }
  if (!(h.contains("seed") && h["seed"].is_number_unsigned())) {
    std::cerr << "busway: refused the replay " << *o.replay << ": its header has no seed\n";
    return 2;
  }
  TempFolder data;
  if (data.path.empty() || !game::PrepareReplay(*file, data.path, why)) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << (why.empty() ? "no temporary folder" : why) << "\n";
    return 2;
  }

  engine::World world;
  std::unique_ptr<Frontend> window;
  if (!o.headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) {
    std::string windowError;
    window = MakeWindowFrontend(world, ContentDir(o), windowError);
    if (!window) std::cerr << "busway: no window (" << windowError << "); the replay plays headless\n";
  }
  engine::DataFolder::SetOverride(data.path.string());
  game::BootOptions boot;
  boot.contentRoot = ContentDir(o);
  boot.dataFolder = data.path;
  boot.seed = h["seed"].get<uint64_t>();
  boot.adsFlags = o.adsFlags;
  boot.window = window != nullptr;
  game::BootWorld(world, boot);
  auto& player = world.AddSystem<game::ReplaySystem>(game::ReplaySystem::Mode::Play, id);
  player.SetActionHandler(TakeReplayAction);
  const uint32_t frames = file->frames;
  const std::string expected = file->finalDigest;
  player.Load(std::move(*file));
  if (!world.LoadSceneNow(game::kLevelScene)) {
    std::cerr << "busway: the level scene cannot be loaded\n";
    return 2;
  }
  if (o.script) {
    if (const int code = RunViewerScript(*o.script, player, world)) return code;
    return 0;
  }
  if (window) {
    Watch(world, *window, player, frames);
    if (o.watchOnly) return 0;
    // Closed before the end, or sought about: the check below is of the whole run, from its start.
    if (player.played() != frames || player.playedSeconds() < player.recordedSeconds() - 1e-6) {
      std::string e;
      if (!player.Restart(e)) std::cerr << "busway: " << e << "\n";
    }
    while (player.PlayFrame()) {
    }
  } else {
    while (player.PlayFrame()) {
    }
  }
  if (!player.error().empty()) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << player.error() << "\n";
    return 2;
  }
  std::cout << player.finalState().dump() << "\n";
  std::cout << "digest " << player.finalDigest() << "\n";
  if (player.played() == frames && player.finalDigest() == expected && player.firstDivergence() == 0) {
    std::cout << "replay matches: " << frames << " frames, the recorded final state\n";
    return 0;
  }
  std::cout << "replay parts from the recording at frame "
            << (player.firstDivergence() ? player.firstDivergence() : frames) << " of " << frames
            << " (recorded digest " << expected << ")\n";
  return 1;
}

}  // namespace busway
