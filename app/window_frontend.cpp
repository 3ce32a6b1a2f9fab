// The window frontend over the engine's window backend: real time, real input, drawn frames.
#include "app/window_frontend.h"

#include "engine/platform/application.h"
#include "engine/render/window_backend.h"
#include "engine/core/world.h"

namespace busway {
namespace {

class WindowFrontend : public Frontend {
 public:
  bool Open(engine::World& world) {
    config_.window.title = "Busway";
    config_.window.iconPath = (world.ContentRoot() / "sprites/icon.png").string();
    return backend_.Open(world, config_);
  }
  bool Frame(engine::World& world) override {
    return backend_.Frame(world) && !engine::Application::QuitRequested();
  }
  double FrameSeconds() const override { return backend_.LastFrameSeconds(); }
  bool Screenshot(engine::World& world, const std::string& path, std::string& error) override {
    if (backend_.Screenshot(world, path)) return true;
    error = "could not write " + path;
    return false;
  }

 private:
  engine::WindowBackendConfig config_;
  engine::WindowBackend backend_;
};

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(engine::World& world, std::string& error) {
  auto frontend = std::make_unique<WindowFrontend>();
  if (!frontend->Open(world)) {
    error = "the window could not be opened (see the log)";
    return nullptr;
  }
  return frontend;
}

}  // namespace busway
