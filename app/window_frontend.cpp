// The window frontend over the engine's window backend: real time, real input, drawn frames.
#include "app/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/platform/application.h"
#include "engine/render/window_backend.h"
#include "engine/core/world.h"

namespace busway {
namespace {

class WindowFrontend : public Frontend {
 public:
  bool Open(engine::World& world, const std::filesystem::path& content) {
    config_.window.title = "Busway";
    config_.window.iconPath = (content / "sprites/icon.png").string();
    return backend_.Open(world, config_);
  }
  bool Frame(engine::World& world) override {
    return backend_.Frame(world) && !engine::Application::QuitRequested();
  }
  double FrameSeconds() const override { return backend_.LastFrameSeconds(); }
  bool DriveFrame(engine::World& world, const std::function<void(double)>& step) override {
    const auto now = std::chrono::steady_clock::now();
    const double dt = started_ ? std::chrono::duration<double>(now - last_).count() : 1.0 / 60;
    last_ = now;
    started_ = true;
    if (!backend_.PumpEvents(world)) return false;
    step(std::min(dt, 0.25));
    backend_.RenderWorld(world);
    backend_.Present();
    return !engine::Application::QuitRequested();
  }
  void SetCaption(const std::string& caption) override { SDL_SetWindowTitle(backend_.window().Handle(), caption.c_str()); }
  void SetVisible(bool visible) override {
    SDL_Window* w = backend_.window().Handle();
    if (!visible) return SDL_HideWindow(w);
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
  }
  glm::vec2 ScreenSize() const override { return glm::vec2(backend_.window().Size()); }
  bool Screenshot(engine::World& world, const std::string& path, std::string& error) override {
    if (backend_.Screenshot(world, path)) return true;
    error = "could not write " + path;
    return false;
  }

 private:
  engine::WindowBackendConfig config_;
  std::chrono::steady_clock::time_point last_{};
  bool started_ = false;
  engine::WindowBackend backend_;
};

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(engine::World& world, const std::filesystem::path& content,
                                             std::string& error) {
  // Left to itself SDL falls back to its offscreen driver when the display named in the
  // environment does not answer (a stale DISPLAY): an invisible window that runs forever.
  // Held to the display the environment names, opening fails instead. SDL_VIDEODRIVER, if
  // set and not empty, is the user's choice and stays.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool haveX11 = x11 && *x11, haveWayland = wayland && *wayland;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if ((haveX11 || haveWayland) && !(chosen && *chosen))
    setenv("SDL_VIDEODRIVER", haveWayland ? (haveX11 ? "wayland,x11" : "wayland") : "x11", 1);

  auto frontend = std::make_unique<WindowFrontend>();
  if (!frontend->Open(world, content)) {
    std::string where;
    if (haveX11) where = std::string("DISPLAY=") + x11;
    if (haveWayland) where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    error = where.empty() ? "the window could not be opened (see the log)"
                          : "no display answers at " + where + ", or it cannot open a window (see the log)";
    return nullptr;
  }
  return frontend;
}

}  // namespace busway
