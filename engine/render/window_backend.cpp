// The window backend: ImGui set-up, the per-frame drawing order and pacing.
#include "engine/render/window_backend.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <SDL.h>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/render_components/scene_components.h"

namespace engine {

WindowBackend::WindowBackend() = default;

WindowBackend::~WindowBackend() { Close(); }

void WindowPointerSystem::OnCreated() { world().RunIn(*this, Phase::FrameStart); }

void WindowPointerSystem::Run(Phase, double) {
  if (backend) backend->DispatchPointer(world());
}

void WindowBackend::DispatchPointer(World& world) {
  if (overlay_.Visible() && ImGui::GetIO().WantCaptureMouse) return;  // the overlay has the pointer
  const glm::ivec2 size = window_.Size();
  world.input().SetScreenSize(glm::vec2(size));
  pointer_.Process(world, glm::vec2(size));
}

bool WindowBackend::Open(World& world, const WindowBackendConfig& config) {
  if (IsOpen()) return true;
  if (!window_.Open(config.window)) return false;
  if (!renderer_.Init(config.fontPath)) {
    window_.Close();
    return false;
  }
  IMGUI_CHECKVERSION();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini left in the working folder
  ImGui::StyleColorsDark();
  canvas_.AddFonts(config.fontPath);
  ImGui_ImplSDL2_InitForOpenGL(window_.Handle(), window_.GlContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  UseCoverageFontTexture();
  window_.SetEventHook([this](const SDL_Event& e) {
    // Only the overlay reads ImGui's input; the game hears every event anyway.
    if (overlay_.Visible()) ImGui_ImplSDL2_ProcessEvent(&e);
  });

  Window::Callbacks callbacks;
  callbacks.onFocusLost = [&world] { world.SetApplicationPaused(true); };
  callbacks.onFocusGained = [&world] { world.SetApplicationPaused(false); };
  callbacks.onMinimised = [&world] { world.SetApplicationPaused(true); };
  callbacks.onRestored = [&world] { world.SetApplicationPaused(false); };
  window_.SetCallbacks(callbacks);

  // Clicks and touches reach the widgets right after the frame's input phase, before Update.
  hookedWorld_ = &world;
  world.AddSystem<WindowPointerSystem>().backend = this;
  clock_.Restart();
  return true;
}

// ImGui's backend uploads its font atlas as RGBA, white with alpha; the driver (a software one
// keeps it in RAM) holds four bytes a texel. The same texture name gets one byte a texel, read
// back as (1, 1, 1, a) by swizzling, so the interface draws exactly as before.
void WindowBackend::UseCoverageFontTexture() {
  if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) return;
  ImFontAtlas* fonts = ImGui::GetIO().Fonts;
  unsigned char* alpha = nullptr;
  int w = 0, h = 0;
  fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
  const auto texture = static_cast<GLuint>(reinterpret_cast<intptr_t>(fonts->TexID));
  if (!alpha || !texture) return;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  fonts->ClearTexData();
}

void WindowBackend::Close() {
  if (hookedWorld_)
    if (auto* pointer = hookedWorld_->GetSystem<WindowPointerSystem>()) pointer->backend = nullptr;
  hookedWorld_ = nullptr;
  if (imgui_) {
    ImGui::SetCurrentContext(imgui_);
    canvas_.ReleaseGl();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui_);
    imgui_ = nullptr;
  }
  worldRenderer_.Release(renderer_);
  renderer_.Shutdown();
  window_.SetEventHook(nullptr);
  window_.SetCallbacks({});
  window_.Close();
}

bool WindowBackend::PumpEvents(World& world) {
  if (!IsOpen()) return false;
  window_.PumpEvents(world.input());
  return !window_.QuitRequested();
}

void WindowBackend::ApplySettings() {
  if (renderer_.Quality() != QualitySettings::GetQualityLevel()) renderer_.SetQuality(QualitySettings::GetQualityLevel());
  pacer_.SetTargetFrameRate(Application::TargetFrameRate());  // unchanged, it keeps its schedule
}

void WindowBackend::RenderWorld(World& world) {
  if (!IsOpen()) return;
  ApplySettings();
  if (world.input().GetKeyDown("F1")) overlay_.Toggle();

  const glm::ivec2 pixels = window_.DrawableSize();
  renderer_.BeginFrame(pixels.x, pixels.y);
  const std::vector<CameraParams>& cameras = worldRenderer_.Collect(world, renderer_);
  renderer_.Render(cameras);
  // Hands the 3D pass to the driver now: a software rasteriser then draws it on its threads while
  // this thread builds the interface.
  renderer_.Flush();

  ImGui::SetCurrentContext(imgui_);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  const glm::ivec2 size = window_.Size();
  CanvasRenderer::TextureLookup textures = [&](const std::string& sprite) {
    return renderer_.GlTexture(worldRenderer_.Texture(world, renderer_, sprite));
  };
  CanvasRenderer::TextureLookup targets = [&](const std::string& name) -> unsigned int {
    const TextureHandle t = worldRenderer_.Target(name);
    return t ? renderer_.GlTexture(t) : 0u;
  };
  canvas_.Draw(world, *ImGui::GetBackgroundDrawList(), glm::vec2(size), textures, &targets);
  overlay_.Draw(world, renderer_.Stats());
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // The font atlas is on the GPU after the first frame; its CPU copy is only dead weight.
  if (ImGui::GetIO().Fonts->TexPixelsRGBA32 || ImGui::GetIO().Fonts->TexPixelsAlpha8) ImGui::GetIO().Fonts->ClearTexData();
}

void WindowBackend::Present() {
  if (!IsOpen()) return;
  window_.Present();
  pacer_.Wait();
}

bool WindowBackend::Screenshot(World& world, const std::filesystem::path& path) {
  ENGINE_CHECK_V(IsOpen(), false, "Screenshot needs an open window: " + path.string());
  RenderWorld(world);
  const bool ok = renderer_.SavePng(path);
  if (ok) Log::Info("Screenshot saved: " + path.string());
  window_.Present();
  return ok;
}

bool WindowBackend::Frame(World& world) {
  // A scene load's duration is not replayed. Whole quarter-milliseconds, the rest carried to the
  // next frame: a replay stores each frame's time in a byte.
  const double raw = clock_.Tick(world) + dtCarry_;
  lastFrameSeconds_ = std::max(0.00025, std::round(raw * 4000.0) / 4000.0);
  dtCarry_ = raw - lastFrameSeconds_;
  if (!PumpEvents(world)) return false;
  world.Step(lastFrameSeconds_);
  overlay_.RecordFrame(lastFrameSeconds_);
  RenderWorld(world);
  Present();
  return !window_.QuitRequested();
}

}  // namespace engine
