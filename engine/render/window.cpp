// SDL window, GL context and event pump.
#include "engine/render/window.h"

#include <epoxy/gl.h>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/render/image.h"

namespace engine {

// Opens an SDL window with a GL context, turns its events into input, flags and callbacks, and
// takes it all down again. PumpEvents drains SDL's queue through HandleEvent, which shows each
// event to the hook, deals with quit and window events itself and passes the rest to sdlInput_.
// Close undoes whatever part of Open was done, so Open's later failure paths and the destructor
// share it.
Window::~Window() { Close(); }

bool Window::Open(const WindowConfig& config) {
  if (window_) return true;
  const std::uint32_t wanted = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;
  // Only parts not already running are started, and Close quits only those. With video already up,
  // missing holds just the controller and sensor bits, so closing leaves video running.
  const std::uint32_t missing = wanted & ~SDL_WasInit(wanted);
  if (missing && SDL_InitSubSystem(missing) != 0) {
    // Controllers and sensors are optional; video is not.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Log::Error(std::string("No display for the window: ") + SDL_GetError());
      return false;
    }
    initedSubsystems_ = SDL_INIT_VIDEO;
  } else {
    initedSubsystems_ = missing;
  }

  // SDL uses these when it makes the window and context, so they are set before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                             config.height, flags);
  if (!window_) {
    Log::Error(std::string("Window could not be created: ") + SDL_GetError());
    Close();
    return false;
  }
  if (!config.iconPath.empty()) SetIcon(config.iconPath);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    Log::Error(std::string("OpenGL 3.3 core context could not be created: ") + SDL_GetError());
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  if (config.vsync) SDL_GL_SetSwapInterval(1);
  Log::Info("Window open: " + GlVersion());

  sdlInput_.OpenDevices();
  const glm::ivec2 size = Size();
  sdlInput_.SetWindowSize(size.x, size.y);
  quitRequested_ = false;
  focused_ = true;
  minimised_ = false;
  return true;
}

void Window::SetIcon(const std::string& path) {
  const auto image = LoadImageFile(path);  // logs what went wrong; the window keeps the default icon
  if (!image || image->Empty()) return;
  // The surface borrows the image's pixels, so the image has to outlive it. The pitch is bytes per
  // row: 64 pixels give 64 * 4 = 256.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image->rgba.data()),
                                                            image->width, image->height, 32, image->width * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    Log::Warning(std::string("Window icon not set: ") + SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window_, surface);  // SDL copies the pixels
  SDL_FreeSurface(surface);
}

// Handles are tested, then cleared, so a half-opened window closes too. Order matters: devices
// close while SDL's subsystems still run, and the context goes before its window.
void Window::Close() {
  sdlInput_.CloseDevices();
  if (context_) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (initedSubsystems_) SDL_QuitSubSystem(initedSubsystems_);
  initedSubsystems_ = 0;
}

// glGetString needs a current context, so Open calls this after SDL_GL_MakeCurrent.
std::string Window::GlVersion() const {
  if (!context_) return {};
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string("OpenGL ") + (version ? version : "?") + " on " + (renderer ? renderer : "?");
}

std::uint32_t Window::Id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

glm::ivec2 Window::Size() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

bool Window::IsFullscreen() const {
  // The desktop flag includes the SDL_WINDOW_FULLSCREEN bit, so the whole mask is compared; a
  // non-zero test would also accept exclusive full screen.
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::SetFullscreen(bool on) {
  if (!window_ || on == IsFullscreen()) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    Log::Warning(std::string("Full screen could not be switched: ") + SDL_GetError());
}

void Window::ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }

void Window::SetSize(int width, int height) {
  if (window_) SDL_SetWindowSize(window_, width, height);
}

void Window::Present() {
  if (window_) SDL_GL_SwapWindow(window_);
}

void Window::PumpEvents(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, input);
  // Runs once per pump, after the last event, even when the queue was empty.
  sdlInput_.EndPump(input);
}

void Window::HandleEvent(const SDL_Event& e, Input& input) {
  if (hook_) hook_(e);
  switch (e.type) {
    case SDL_QUIT:
      quitRequested_ = true;
      if (callbacks_.onQuit) callbacks_.onQuit();
      return;
    case SDL_WINDOWEVENT:
      // Drops events of other SDL windows, though the hook has already had them. With no window
      // open the id goes unchecked.
      if (window_ && e.window.windowID != SDL_GetWindowID(window_)) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          const glm::ivec2 size = Size();
          sdlInput_.SetWindowSize(size.x, size.y);
          const glm::ivec2 px = DrawableSize();
          if (callbacks_.onResize) callbacks_.onResize(px.x, px.y);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focused_ = false;
          sdlInput_.ReleaseAll(input);  // a key let go elsewhere would otherwise stay held
          if (callbacks_.onFocusLost) callbacks_.onFocusLost();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focused_ = true;
          if (callbacks_.onFocusGained) callbacks_.onFocusGained();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          minimised_ = true;
          if (callbacks_.onMinimised) callbacks_.onMinimised();
          break;
        case SDL_WINDOWEVENT_RESTORED:
          // SDL also sends this when a maximised window returns to normal size, so onRestored runs
          // only after a minimise. The flag must be tested before it is cleared.
          if (minimised_ && callbacks_.onRestored) callbacks_.onRestored();
          minimised_ = false;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quitRequested_ = true;
          if (callbacks_.onQuit) callbacks_.onQuit();
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN:
      // Repeats are skipped, or holding F11 would keep flipping the mode. The key still goes on to
      // sdlInput_ below.
      if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
      break;
    default:
      break;
  }
  sdlInput_.Handle(e, input);
}

}  // namespace engine
