// The window build's backend for the app's frame loop: the window and its events, the world's 3D
// view, its canvases and the developer overlay drawn each frame, pacing, and screenshots.
//
//   WindowBackend backend;
//   if (!backend.Open(world)) ...run headless...
//   while (backend.Frame(world)) {}            // events, world.Step(real dt), draw, present, pace
//   backend.Screenshot(world, "shot.png");     // draws the current state and saves it
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/frame_clock.h"
#include "engine/core/system.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/dev_overlay.h"
#include "engine/render/frame_pacer.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/render/world_renderer.h"
#include "engine/ui/widgets.h"

struct ImGuiContext;

namespace engine {

class World;

struct WindowBackendConfig {
  WindowConfig window;
  std::string fontPath = kDefaultFontPath;  // interface and 3D text
};

class WindowBackend;

// Feeds the window's pointer to the widgets in the frame-start phase.
class WindowPointerSystem final : public System {
 public:
  std::string_view Name() const override { return "WindowPointer"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
  WindowBackend* backend = nullptr;  // cleared when the window closes
};

class WindowBackend {
 public:
  WindowBackend();
  ~WindowBackend();
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Opens the window and the renderer and hooks pointer input into `world`'s frame (after its
  // input phase). False, logged, when there is no display or no OpenGL 3.3.
  bool Open(World& world, const WindowBackendConfig& config = {});
  void Close();
  bool IsOpen() const { return window_.IsOpen(); }

  // Queues the window's events into the world's input. False once the window was asked to close.
  bool PumpEvents(World& world);
  // Draws the world's cameras, its canvases and the overlay (F1) into the back buffer.
  void RenderWorld(World& world);
  // Shows the frame, then sleeps to the application's target frame rate.
  void Present();
  // Draws the current state, saves it as a PNG and shows it. False (logged) on failure.
  bool Screenshot(World& world, const std::filesystem::path& path);

  // One whole frame: PumpEvents, world.Step with the real time since the last frame (or since
  // the last scene load ended), RenderWorld, Present. False once the window was asked to close.
  bool Frame(World& world);
  double LastFrameSeconds() const { return lastFrameSeconds_; }

  // Sends this frame's clicks and touches through the hit test.
  void DispatchPointer(World& world);

  Window& window() { return window_; }
  const Window& window() const { return window_; }
  Renderer& renderer() { return renderer_; }
  DevOverlay& overlay() { return overlay_; }
  CanvasRenderer& canvas() { return canvas_; }

 private:
  void ApplySettings();
  void UseCoverageFontTexture();

  Window window_;
  Renderer renderer_;
  WorldRenderer worldRenderer_;
  CanvasRenderer canvas_;
  DevOverlay overlay_;
  FramePacer pacer_;
  PointerInput pointer_;
  ImGuiContext* imgui_ = nullptr;
  World* hookedWorld_ = nullptr;
  FrameClock clock_;
  double lastFrameSeconds_ = 1.0 / 60.0;
  double dtCarry_ = 0;  // what rounding the frame times to quarter-milliseconds left over
};

}  // namespace engine
