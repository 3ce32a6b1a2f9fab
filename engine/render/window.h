// The game's window: an SDL window titled "Busway" with an OpenGL 3.3 core context, F11 for
// desktop full screen, and the event pump that feeds engine::Input and reports window changes.
#pragma once

#include <glm/vec2.hpp>

#include <functional>
#include <string>

#include "engine/core/input.h"
#include "engine/input/sdl_input.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

struct WindowConfig {
  std::string title = "Busway";
  int width = 1280;
  int height = 720;
  bool resizable = true;
  bool fullscreen = false;  // desktop full screen
  bool vsync = true;        // asked for; FramePacer paces either way
  std::string iconPath;     // a PNG for the title bar and task switcher; none when empty
};

class Window {
 public:
  struct Callbacks {
    std::function<void(int width, int height)> onResize;  // drawable pixels
    std::function<void()> onQuit;
    std::function<void()> onFocusLost;
    std::function<void()> onFocusGained;
    std::function<void()> onMinimised;
    std::function<void()> onRestored;
  };

  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Starts SDL's video, game-controller and sensor parts as needed. False (logged) when there is
  // no display or no OpenGL 3.3.
  bool Open(const WindowConfig& config = {});
  void Close();
  bool IsOpen() const { return window_ != nullptr; }

  void SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  // Sees every event before it is translated (the developer overlay's ImGui wants them all).
  void SetEventHook(std::function<void(const SDL_Event&)> hook) { hook_ = std::move(hook); }

  // Drains SDL's queue into `input`. Window events become callbacks; F11 toggles full screen;
  // losing focus releases everything held.
  void PumpEvents(Input& input);
  // Handles one event as PumpEvents does; tests feed constructed events through it.
  void HandleEvent(const SDL_Event& event, Input& input);
  bool QuitRequested() const { return quitRequested_; }
  void ClearQuitRequest() { quitRequested_ = false; }

  void ToggleFullscreen();
  void SetFullscreen(bool on);
  bool IsFullscreen() const;
  void SetSize(int width, int height);

  glm::ivec2 Size() const;          // window coordinates, as mouse positions use
  glm::ivec2 DrawableSize() const;  // GL pixels
  bool Focused() const { return focused_; }
  bool Minimised() const { return minimised_; }

  void Present();

  SDL_Window* Handle() const { return window_; }
  void* GlContext() const { return context_; }
  std::uint32_t Id() const;
  SdlInput& InputTranslator() { return sdlInput_; }
  std::string GlVersion() const;

 private:
  void SetIcon(const std::string& path);
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::uint32_t initedSubsystems_ = 0;
  Callbacks callbacks_;
  std::function<void(const SDL_Event&)> hook_;
  SdlInput sdlInput_;
  bool quitRequested_ = false;
  bool focused_ = true;
  bool minimised_ = false;
};

}  // namespace engine
