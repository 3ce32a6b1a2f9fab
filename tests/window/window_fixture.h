// A window with a renderer on Xvfb for the window tests, and helpers to read screenshots.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/coords.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

extern char** environ;

namespace engine::test {

// Why the window tests cannot run here, or nullptr when there is a display to run them on.
inline const char* NoDisplayReason() {
  if (std::getenv("BUSWAY_NO_XVFB")) return "xvfb-run is not installed (tools/setup.sh installs xvfb): window tests skipped";
  if (!std::getenv("DISPLAY")) return "no X display: window tests skipped";
  return nullptr;
}

// Runs a program with an argument vector (no shell) and waits for it.
inline int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveXdotool() { return RunProgram({"sh", "-c", "command -v xdotool >/dev/null"}) == 0; }

// Mean colour over a rectangle given in fractions of the image (x, y from the top-left).
inline glm::vec3 MeanColor(const RgbaImage& img, float x0, float y0, float x1, float y1) {
  glm::dvec3 sum(0.0);
  int n = 0;
  for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
    for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
      glm::u8vec4 p = img.At(x, y);
      sum += glm::dvec3(p.r, p.g, p.b);
      ++n;
    }
  return n ? glm::vec3(sum / double(n) / 255.0) : glm::vec3(0.0f);
}

inline ::testing::AssertionResult Near(glm::vec3 got, glm::vec3 want, float tolerance) {
  if (glm::all(glm::lessThanEqual(glm::abs(got - want), glm::vec3(tolerance)))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << got.r << ", " << got.g << ", " << got.b << ") is not within "
                                       << tolerance << " of (" << want.r << ", " << want.g << ", " << want.b << ")";
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = NoDisplayReason()) GTEST_SKIP() << why;
    WindowConfig config;
    config.width = 640;
    config.height = 360;
    config.vsync = false;
    ASSERT_TRUE(window.Open(config));
    ASSERT_TRUE(renderer.Init());
  }
  void TearDown() override {
    renderer.Shutdown();
    window.Close();
  }

  // Draws one frame with what was submitted through `submit` and returns the back buffer.
  template <typename F>
  RgbaImage Frame(const std::vector<CameraParams>& cameras, F submit) {
    window.PumpEvents(input);
    const glm::ivec2 size = window.DrawableSize();
    renderer.BeginFrame(size.x, size.y);
    submit();
    renderer.Render(cameras);
    RgbaImage img = renderer.ReadPixels();
    window.Present();
    return img;
  }

  // A camera at engine position `pos` looking down engine +Z.
  static CameraParams CameraAt(glm::vec3 pos, glm::quat rot = glm::quat(1, 0, 0, 0)) {
    CameraParams c;
    c.view = ViewFromEngine(pos, rot);
    return c;
  }

  DrawItem Box(glm::vec3 enginePos, glm::vec4 color, glm::vec3 scale = glm::vec3(1.0f), bool unlit = true) {
    DrawItem d;
    d.mesh = renderer.Primitive(PrimitiveMesh::Box);
    d.model = FromEngine(enginePos, glm::quat(1, 0, 0, 0), scale);
    d.material.color = color;
    d.material.unlit = unlit;
    return d;
  }

  void Save(const RgbaImage& img) {
    const std::string name = std::string("window_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    SavePng(name, img);
  }

  Window window;
  Renderer renderer;
  Input input;
};

}  // namespace engine::test
