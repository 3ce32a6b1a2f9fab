// SDL events, built by hand, reach engine::Input as the game reads them.
#include "engine/input/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine {
namespace {

// The event starts zeroed and key.state is left that way, which SDL reads as released. A press is
// recognised here by the event type alone.
SDL_Event KeyEvent(SDL_Keycode sym, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// The which field names the mouse. 0 stands for an ordinary one here, and SDL_TOUCH_MOUSEID marks
// a click that SDL made up from a touch.
SDL_Event MouseButton(Uint8 button, bool down, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1, not in pixels. The touch device
// is fixed, so fingers differ by their id only.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// The pad is a joystick instance id, so a test can play several controllers without opening one.
// Stick values run from -32768 to 32767, triggers from 0 up.
SDL_Event Axis(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = value;
  return e;
}

SDL_Event PadButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = static_cast<Uint8>(button);
  return e;
}

class SdlInputTest : public ::testing::Test {
 protected:
  // Feeds the events as one frame: translate, publish, then the frame loop's input phase.
  void Frame(std::initializer_list<SDL_Event> events) {
    for (const auto& e : events) sdl.Handle(e, input);
    // This runs even when there were no events. An empty Frame({}) therefore still moves time on,
    // which is how a Began touch becomes Stationary and an Ended one leaves the list.
    sdl.EndPump(input);
    input.BeginFrame();
  }
  SdlInput sdl;
  Input input;
};

TEST_F(SdlInputTest, KeysUseSdlNamesAndHoldForOneFramePressed) {
  struct Case {
    SDL_Keycode sym;
    const char* name;
  };
  // Each key is pressed, repeated and released in three frames. The release at the end leaves
  // nothing held when the next key starts.
  for (Case c : {Case{SDLK_ESCAPE, "Escape"}, Case{SDLK_SPACE, "Space"}, Case{SDLK_a, "A"},
                 Case{SDLK_UP, "Up"}, Case{SDLK_F1, "F1"}, Case{SDLK_LSHIFT, "Left Shift"},
                 Case{SDLK_RETURN, "Return"}}) {
    SCOPED_TRACE(c.name);
    Frame({KeyEvent(c.sym, true)});
    EXPECT_TRUE(input.GetKeyDown(c.name));
    EXPECT_TRUE(input.GetKey(c.name));
    Frame({KeyEvent(c.sym, true, /*repeat=*/true)});
    EXPECT_FALSE(input.GetKeyDown(c.name)) << "a key repeat is not a new press";
    EXPECT_TRUE(input.GetKey(c.name));
    Frame({KeyEvent(c.sym, false)});
    EXPECT_TRUE(input.GetKeyUp(c.name));
    EXPECT_FALSE(input.GetKey(c.name));
  }
}

TEST_F(SdlInputTest, ArrowKeysDriveTheAxes) {
  // The axes are compared exactly after a single frame, so a held key gives the full value at once
  // with no ramp.
  Frame({KeyEvent(SDLK_LEFT, true), KeyEvent(SDLK_UP, true)});
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);
  EXPECT_EQ(input.GetAxis("Vertical"), 1.0f);
}

TEST_F(SdlInputTest, MouseButtonsMapLeftRightMiddleAndIgnoreTouchSynthesisedClicks) {
  // SDL numbers the buttons left 1, middle 2, right 3, while Input uses left 0, right 1, middle 2.
  // Subtracting one would swap right and middle.
  Frame({MouseButton(SDL_BUTTON_RIGHT, true, 100, 50)});
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_EQ(input.MousePosition(), glm::vec2(100, 50));
  Frame({MouseButton(SDL_BUTTON_LEFT, true, 10, 20, SDL_TOUCH_MOUSEID)});
  EXPECT_FALSE(input.GetMouseButtonDown(0)) << "a touch's emulated click would press a button twice";
  // Both edges must show in the one frame. Comparing only the state at the end of each frame would
  // lose a click this quick.
  Frame({MouseButton(SDL_BUTTON_MIDDLE, true, 1, 2), MouseButton(SDL_BUTTON_MIDDLE, false, 1, 2)});
  EXPECT_TRUE(input.GetMouseButtonDown(2));
  EXPECT_TRUE(input.GetMouseButtonUp(2));
}

TEST_F(SdlInputTest, TouchesGoThroughTheirPhasesInWindowPixels) {
  // Needed before the first finger, since fractions become pixels through this size: 0.5 of 1000
  // by 500 is (500, 250).
  sdl.SetWindowSize(1000, 500);
  Frame({Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f)});
  ASSERT_EQ(input.Touches().size(), 1u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Began);
  // SDL's id 77 is replaced by a small number starting from 0; the second finger, 99, gets 1
  // below.
  EXPECT_EQ(input.Touches()[0].fingerId, 0);
  EXPECT_EQ(input.Touches()[0].position, glm::vec2(500, 250));

  Frame({});
  ASSERT_EQ(input.Touches().size(), 1u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Stationary);

  Frame({Finger(SDL_FINGERDOWN, 99, 0.1f, 0.1f), Finger(SDL_FINGERMOTION, 77, 0.25f, 0.5f)});
  ASSERT_EQ(input.Touches().size(), 2u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Moved);
  EXPECT_EQ(input.Touches()[0].position, glm::vec2(250, 250));
  EXPECT_EQ(input.Touches()[1].phase, Touch::Phase::Began);
  EXPECT_EQ(input.Touches()[1].fingerId, 1);

  Frame({Finger(SDL_FINGERUP, 77, 0.25f, 0.5f)});
  // A lifted finger stays in the list for one frame as Ended, so the count is still two although
  // only finger 99 is down.
  ASSERT_EQ(input.Touches().size(), 2u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);

  // The freed number goes to the next finger down.
  Frame({Finger(SDL_FINGERDOWN, 5, 0.9f, 0.9f)});
  // Finger 77 has now left the list, so 99 comes first with number 1 and the new finger second
  // with number 0. The place in the list and the fingerId are different things.
  ASSERT_EQ(input.Touches().size(), 2u);
  EXPECT_EQ(input.Touches()[1].fingerId, 0);

  Frame({Finger(SDL_FINGERUP, 99, 0, 0), Finger(SDL_FINGERUP, 5, 0, 0)});
  Frame({});
  Frame({});
  EXPECT_TRUE(input.Touches().empty()) << "ended touches must not linger";
}

TEST_F(SdlInputTest, ATapWithinOneFrameStillBeginsBeforeItEnds) {
  // The down and up arrive together, but a touch has one phase per frame. The lift is held over to
  // the next frame, so code that waits for Began still sees the tap.
  Frame({Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), Finger(SDL_FINGERUP, 1, 0.5f, 0.5f)});
  ASSERT_EQ(input.Touches().size(), 1u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Began);
  Frame({});
  ASSERT_EQ(input.Touches().size(), 1u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);
  Frame({});
  EXPECT_TRUE(input.Touches().empty());
}

TEST_F(SdlInputTest, LeftStickFeedsAxesWithDeadZoneAndForwardIsPositive) {
  struct Case {
    Sint16 raw;
    float horizontal;
  };
  // 5000 is about 0.15 of full travel and falls in the dead zone. Half travel reads 0.375, which
  // fits a dead zone of 0.2 with the rest stretched to full range: (0.5 - 0.2) / 0.8. Without the
  // stretch, the axis would jump as the stick leaves the zone.
  for (Case c : {Case{0, 0.0f}, Case{5000, 0.0f}, Case{-5000, 0.0f}, Case{32767, 1.0f}, Case{-32768, -1.0f},
                 Case{16384, 0.375f}}) {
    SCOPED_TRACE(c.raw);
    Frame({Axis(3, SDL_CONTROLLER_AXIS_LEFTX, c.raw)});
    EXPECT_NEAR(input.GetAxis("Horizontal"), c.horizontal, 0.01f);
  }
  // SDL's vertical stick axis grows downwards, so the sign has to be turned for forward to be
  // positive.
  Frame({Axis(3, SDL_CONTROLLER_AXIS_LEFTY, -32768)});  // stick pushed up
  EXPECT_NEAR(input.GetAxis("Vertical"), 1.0f, 1e-4f);
  Frame({Axis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767)});
  EXPECT_NEAR(input.GetAxis(kAxisRightTrigger), 1.0f, 1e-4f);
}

TEST_F(SdlInputTest, AnIdleSecondPadDoesNotCancelTheActiveOne) {
  // The idle pad reports last, so if the latest event simply won, the axis would read 0. Values
  // have to be kept per pad and then combined.
  Frame({Axis(1, SDL_CONTROLLER_AXIS_LEFTX, 32767), Axis(2, SDL_CONTROLLER_AXIS_LEFTX, 0)});
  EXPECT_NEAR(input.GetAxis("Horizontal"), 1.0f, 1e-4f);
}

TEST_F(SdlInputTest, PadButtonsAreNamedKeysAndUnpluggingReleasesThem) {
  LogCapture quiet;
  Frame({PadButton(4, SDL_CONTROLLER_BUTTON_A, true), PadButton(4, SDL_CONTROLLER_BUTTON_START, true),
         Axis(4, SDL_CONTROLLER_AXIS_LEFTX, 32767)});
  EXPECT_TRUE(input.GetKeyDown("GamepadA"));
  EXPECT_TRUE(input.GetKey("GamepadStart"));

  // No button-up or stick-centred event comes with the removal, so the translator must let go of
  // whatever this pad held. For a removal, which is the instance id, the same number the button
  // events carry.
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 4;
  Frame({removed});
  EXPECT_TRUE(input.GetKeyUp("GamepadA"));
  EXPECT_FALSE(input.GetKey("GamepadStart"));
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f) << "an unplugged stick must not keep steering";
}

TEST_F(SdlInputTest, ButtonNamesCoverTheController) {
  // "Gamepad" is seven letters, so a longer name means that something follows the prefix. The
  // invalid button gives an empty name instead.
  for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) {
    std::string name = SdlInput::ButtonName(b);
    EXPECT_EQ(name.rfind("Gamepad", 0), 0u) << b;
    EXPECT_GT(name.size(), 7u) << b;
  }
  EXPECT_EQ(SdlInput::ButtonName(SDL_CONTROLLER_BUTTON_INVALID), "");
}

TEST_F(SdlInputTest, AccelerometerReadsInGWithFlatAsMinusZ) {
  SDL_Event e{};
  e.type = SDL_SENSORUPDATE;
  e.sensor.which = 0;
  e.sensor.data[0] = 0.0f;
  e.sensor.data[1] = 0.0f;
  // SDL reports m/s² and a device at rest face up reads plus one gravity on z. Input wants units
  // of g with the opposite sign, hence -1.
  e.sensor.data[2] = SDL_STANDARD_GRAVITY;  // lying face up
  Frame({e});
  EXPECT_TRUE(input.HasTiltSensor());
  EXPECT_NEAR(input.Acceleration().z, -1.0f, 1e-5f);
  EXPECT_NEAR(input.Acceleration().x, 0.0f, 1e-5f);
}

TEST_F(SdlInputTest, ReleaseAllOnFocusLossLetsGoOfEverything) {
  Frame({KeyEvent(SDLK_w, true), MouseButton(SDL_BUTTON_LEFT, true, 5, 5), Axis(0, SDL_CONTROLLER_AXIS_LEFTY, -32768),
         Finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f)});
  // Lets the touch get past its Began frame. Released in the same frame, it would still report
  // Began, as with the quick tap above, and the Ended check below would fail.
  Frame({});
  // Takes the place of Handle for this frame, so the two calls after it repeat by hand the rest of
  // what Frame does.
  sdl.ReleaseAll(input);
  sdl.EndPump(input);
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyUp("W"));
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);
  ASSERT_EQ(input.Touches().size(), 1u);
  EXPECT_EQ(input.Touches()[0].phase, Touch::Phase::Ended);
}

TEST_F(SdlInputTest, NonInputEventsAreLeftToTheWindow) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  // False tells the caller that the event was not used, so it can still act on a resize or a quit.
  EXPECT_FALSE(sdl.Handle(e, input));
  e.type = SDL_QUIT;
  EXPECT_FALSE(sdl.Handle(e, input));
}

}  // namespace
}  // namespace engine
