// The window itself: its title, full screen on F11, resizes and focus reported, and real X input
// (sent with xdotool) reaching engine::Input.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/window/window_fixture.h"

// After gtest: X11's headers define macros (None, Bool) that gtest's own names collide with.
#include <SDL.h>
#include <SDL_syswm.h>

namespace engine::test {
namespace {

// Checks the window against a real display by two routes. Synthetic SDL events go straight into
// HandleEvent, which makes the F11, focus and quit tests immediate, while the resize and xdotool
// tests depend on the X server and have to poll with PumpUntil. The fixture opens a fresh window
// for each test, and its window and input members are shared by the helpers here and the test
// bodies.
class WindowEventsTest : public WindowTest {
 protected:
  // Pumps frames until `done` or a couple of seconds have passed.
  template <typename F>
  bool PumpUntil(F done) {
    // 200 rounds with a 10 ms sleep give at least 2 seconds before giving up, and `done` is tested
    // once per round, so it can catch state that lasts a single frame.
    for (int i = 0; i < 200; ++i) {
      window.PumpEvents(input);
      input.BeginFrame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string XWindowId() {
    SDL_SysWMinfo info;
    // SDL reads this field to learn which struct layout the caller was built with, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    // `info.info` is a union, and its x11 member is valid only under the X11 subsystem; otherwise
    // the caller gets an empty string.
    if (!SDL_GetWindowWMInfo(window.Handle(), &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
  }
  SDL_Event WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    e.window.windowID = window.Id();
    return e;
  }
};

TEST_F(WindowEventsTest, TheWindowIsTitledBuswayAndHasACoreContext) {
  EXPECT_STREQ(SDL_GetWindowTitle(window.Handle()), "Busway");
  EXPECT_NE(window.GlVersion().find("OpenGL"), std::string::npos);
  EXPECT_EQ(window.Size(), glm::ivec2(640, 360));
}

TEST_F(WindowEventsTest, F11TogglesDesktopFullScreen) {
  SDL_Event f11{};
  f11.type = SDL_KEYDOWN;
  f11.key.keysym.sym = SDLK_F11;
  f11.key.windowID = window.Id();
  window.HandleEvent(f11, input);
  EXPECT_TRUE(window.IsFullscreen());
  f11.key.repeat = 1;  // holding F11 doesn't flicker
  window.HandleEvent(f11, input);
  EXPECT_TRUE(window.IsFullscreen());
  // The same event is reused with no key-up between, so only `repeat` separates a new press from a
  // held key: full screen goes on, stays on, then off.
  f11.key.repeat = 0;
  window.HandleEvent(f11, input);
  EXPECT_FALSE(window.IsFullscreen());
}

TEST_F(WindowEventsTest, AResizeIsReportedInPixels) {
  glm::ivec2 reported{0};
  Window::Callbacks cb;
  cb.onResize = [&](int w, int h) { reported = {w, h}; };
  window.SetCallbacks(cb);
  window.SetSize(800, 450);
  EXPECT_TRUE(PumpUntil([&] { return reported == glm::ivec2(800, 450); }))
      << "got " << reported.x << "x" << reported.y;
  EXPECT_EQ(window.DrawableSize(), glm::ivec2(800, 450));
}

TEST_F(WindowEventsTest, LosingFocusLetsGoOfHeldKeysAndTellsTheGame) {
  int lost = 0, gained = 0;
  Window::Callbacks cb;
  cb.onFocusLost = [&] { ++lost; };
  cb.onFocusGained = [&] { ++gained; };
  window.SetCallbacks(cb);
  SDL_Event w{};
  w.type = SDL_KEYDOWN;
  w.key.keysym.sym = SDLK_w;
  window.HandleEvent(w, input);
  input.BeginFrame();
  // An assert, because the release check below would pass for nothing if W had never been held.
  ASSERT_TRUE(input.GetKey("W"));
  window.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), input);
  input.BeginFrame();
  EXPECT_FALSE(input.GetKey("W"));
  EXPECT_FALSE(window.Focused());
  window.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), input);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(gained, 1);
}

TEST_F(WindowEventsTest, ClosingTheWindowAsksToQuit) {
  int quits = 0;
  Window::Callbacks cb;
  cb.onQuit = [&] { ++quits; };
  window.SetCallbacks(cb);
  SDL_Event q{};
  q.type = SDL_QUIT;
  window.HandleEvent(q, input);
  EXPECT_TRUE(window.QuitRequested());
  EXPECT_EQ(quits, 1);
}

TEST_F(WindowEventsTest, RealKeyAndClickEventsReachTheInput) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
  const std::string wid = XWindowId();
  ASSERT_FALSE(wid.empty());
  // The predicate is never true, so this runs the full two seconds and its result is ignored.
  PumpUntil([] { return false; });  // let the window map before sending to it
  ASSERT_EQ(RunProgram({"xdotool", "key", "--window", wid, "Escape"}), 0);
  EXPECT_TRUE(PumpUntil([&] { return input.GetKeyDown("Escape"); })) << "Escape is the back key";
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", wid, "120", "80", "click", "1"}), 0);
  // X numbers the left button 1, the input numbers it 0. Waiting for the release means the whole
  // click has arrived.
  EXPECT_TRUE(PumpUntil([&] { return input.GetMouseButtonUp(0); }));
  EXPECT_EQ(input.MousePosition(), glm::vec2(120, 80));
}

}  // namespace
}  // namespace engine::test
