// SDL event translation into engine::Input.
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

// Translates SDL events into the keys, mouse input, axes, touches and tilt that Input takes.
// Handle returns true for each event type it covers, even when it drops the event, and false for
// the rest. Keys and mouse events are queued at once, while stick and trigger values are kept per
// pad and published again after each change. Fingers gather in fingers_ until EndPump hands them
// over, so EndPump belongs after the frame's events have gone through Handle. SetWindowSize
// supplies the scale for finger positions and must follow the window's size.
float StickValue(Sint16 raw) {
  // The raw range is lopsided, and -32768 would otherwise come out slightly below -1.
  float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  float mag = std::fabs(v);
  if (mag < SdlInput::kStickDeadZone) return 0.0f;
  // Rescales what lies beyond the dead zone, so the value grows from 0 at its edge instead of
  // jumping. A dead zone of 0.2 would turn 0.6 into 0.5.
  return std::copysign((mag - SdlInput::kStickDeadZone) / (1.0f - SdlInput::kStickDeadZone), v);
}

float TriggerValue(Sint16 raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, 0.0f, 1.0f); }

// Unity-style button numbers: 0 left, 1 right, 2 middle.
int MouseButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

}  // namespace

SdlInput::~SdlInput() { CloseDevices(); }

std::string SdlInput::ButtonName(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "GamepadA";
    case SDL_CONTROLLER_BUTTON_B: return "GamepadB";
    case SDL_CONTROLLER_BUTTON_X: return "GamepadX";
    case SDL_CONTROLLER_BUTTON_Y: return "GamepadY";
    case SDL_CONTROLLER_BUTTON_BACK: return "GamepadBack";
    case SDL_CONTROLLER_BUTTON_GUIDE: return "GamepadGuide";
    case SDL_CONTROLLER_BUTTON_START: return "GamepadStart";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "GamepadLeftStick";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "GamepadRightStick";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "GamepadLeftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "GamepadRightShoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "GamepadDpadUp";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "GamepadDpadDown";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "GamepadDpadLeft";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "GamepadDpadRight";
    default: return {};
  }
}

std::string SdlInput::KeyName(int keycode) {
  const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(keycode));
  return name ? std::string(name) : std::string();
}

void SdlInput::OpenDevices() {
  // Device lists are read only for SDL subsystems that have been started.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_IsGameController(i)) OpenController(i);
    }
  }
  // Once a sensor is open, a further call leaves it alone instead of opening a second one. The
  // loop takes the first accelerometer that opens and passes over those that fail.
  if (SDL_WasInit(SDL_INIT_SENSOR) && !accelerometer_) {
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
      accelerometer_ = SDL_SensorOpen(i);
      if (accelerometer_) {
        accelerometerId_ = SDL_SensorGetInstanceID(accelerometer_);
        Log::Info(std::string("Tilt sensor: ") + SDL_SensorGetName(accelerometer_));
        break;
      }
    }
  }
}

void SdlInput::CloseDevices() {
  for (auto& [id, pad] : controllers_) {
    if (pad.handle) SDL_GameControllerClose(pad.handle);
  }
  // The handles were closed above, so the entries must go. With the sensor reset as well, a second
  // call, such as the destructor's, finds nothing to close.
  controllers_.clear();
  if (accelerometer_) SDL_SensorClose(accelerometer_);
  accelerometer_ = nullptr;
  accelerometerId_ = -1;
}

void SdlInput::OpenController(int deviceIndex) {
  SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
  if (!gc) {
    Log::Warning(std::string("Game controller ") + std::to_string(deviceIndex) + " could not be opened: " + SDL_GetError());
    return;
  }
  // The device index is good only for opening and can shift as devices come and go. The instance
  // id stays with the pad and is what its later events carry.
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  Pad& pad = controllers_[id];
  if (pad.handle && pad.handle != gc) SDL_GameControllerClose(pad.handle);
  pad.handle = gc;
  const char* name = SDL_GameControllerName(gc);
  Log::Info(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void SdlInput::CloseController(std::int32_t instanceId, Input& input) {
  auto it = controllers_.find(instanceId);
  if (it == controllers_.end()) return;
  // A pad that has gone sends no more button events, so what it still held is released here or the
  // keys would stay down.
  for (const auto& key : it->second.held) input.QueueKey(key, false);
  if (it->second.handle) SDL_GameControllerClose(it->second.handle);
  controllers_.erase(it);
  // Comes after the erase, so a stick that was pushed when the pad went no longer counts.
  PublishAxes(input);
  Log::Info("Game controller disconnected");
}

void SdlInput::PublishAxes(Input& input) {
  // With several pads the one pushed furthest wins, so an idle pad can't cancel an active one.
  auto strongest = [&](int axis) {
    // Compares magnitudes but keeps the sign: 0.3 and -0.8 give -0.8. With no pads the result is
    // 0, which centres the axis.
    float best = 0.0f;
    for (const auto& [id, pad] : controllers_)
      if (std::fabs(pad.axes[axis]) > std::fabs(best)) best = pad.axes[axis];
    return best;
  };
  input.SetGamepadAxis("Horizontal", strongest(SDL_CONTROLLER_AXIS_LEFTX));
  // SDL's stick Y grows downwards; the game's Vertical grows forwards.
  input.SetGamepadAxis("Vertical", -strongest(SDL_CONTROLLER_AXIS_LEFTY));
  input.SetGamepadAxis(kAxisRightX, strongest(SDL_CONTROLLER_AXIS_RIGHTX));
  input.SetGamepadAxis(kAxisRightY, -strongest(SDL_CONTROLLER_AXIS_RIGHTY));
  input.SetGamepadAxis(kAxisLeftTrigger, strongest(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  input.SetGamepadAxis(kAxisRightTrigger, strongest(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
}

void SdlInput::SetWindowSize(int width, int height) {
  // At least 1, so a window reported with no size does not collapse all finger positions to 0.
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

bool SdlInput::Handle(const SDL_Event& e, Input& input) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return true;  // held keys stay held; repeats are not presses
      std::string name = KeyName(e.key.keysym.sym);
      // Keys without a name cannot be queued, as Input is told of keys by name.
      if (name.empty()) return true;
      input.QueueKey(name, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // the touch itself is reported
      input.QueueMouseMove({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      int b = MouseButtonIndex(e.button.button);
      // Other buttons, such as the side ones, are swallowed here.
      if (b < 0) return true;
      input.QueueMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN,
                             {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // the mouse is reported as a mouse
      // SDL gives finger positions as fractions of the window: 0.25 across a width of 640 is 160.
      glm::vec2 pos{e.tfinger.x * static_cast<float>(width_), e.tfinger.y * static_cast<float>(height_)};
      auto it = std::find_if(fingers_.begin(), fingers_.end(),
                             [&](const Finger& f) { return f.sdlId == e.tfinger.fingerId; });
      if (e.type == SDL_FINGERDOWN) {
        // An entry under the same SDL id that has Ended but is not yet swept out by EndPump gives
        // way to the new touch. A second down for a live finger adds nothing.
        if (it == fingers_.end() || it->touch.phase == Touch::Phase::Ended) {
          // Like a phone: the lowest free small number, reused once a finger has gone.
          int id = 0;
          while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) {
            return f.fingerId == id && f.touch.phase != Touch::Phase::Ended;
          }))
            ++id;
          if (it != fingers_.end()) fingers_.erase(it);
          // The new touch starts as Began, and only EndPump moves it on, so the game gets to see
          // that phase once.
          fingers_.push_back({e.tfinger.fingerId, id, Touch{id, pos, Touch::Phase::Began}, false});
        }
      } else if (it != fingers_.end() && it->touch.phase != Touch::Phase::Ended) {
        it->touch.position = pos;
        if (e.type == SDL_FINGERUP) {
          // A tap inside one frame still shows its Began first; it ends on the next frame.
          if (it->touch.phase == Touch::Phase::Began) it->endPending = true;
          else it->touch.phase = Touch::Phase::Ended;
        } else if (it->touch.phase != Touch::Phase::Began) {
          it->touch.phase = Touch::Phase::Moved;  // a touch that began this frame still reads Began
        }
      }
      touchesChanged_ = true;
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For this event `which` is a device index, while in the removal event below it is an
      // instance id.
      OpenController(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      CloseController(e.cdevice.which, input);
      return true;
    case SDL_CONTROLLERAXISMOTION: {
      Pad& pad = controllers_[e.caxis.which];
      int axis = e.caxis.axis;
      // The axis number indexes pad.axes, so one outside the array is dropped before it is used.
      if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return true;
      // Triggers run one way from 0 and take no dead zone; sticks run both ways and do.
      bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
      pad.axes[axis] = trigger ? TriggerValue(e.caxis.value) : StickValue(e.caxis.value);
      PublishAxes(input);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      std::string name = ButtonName(e.cbutton.button);
      if (name.empty()) return true;
      // The held list records which keys this pad has down, so that CloseController can release
      // them. The search keeps a repeated press from being listed twice.
      Pad& pad = controllers_[e.cbutton.which];
      auto held = std::find(pad.held.begin(), pad.held.end(), name);
      if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        if (held == pad.held.end()) pad.held.push_back(name);
      } else if (held != pad.held.end()) {
        pad.held.erase(held);
      }
      input.QueueKey(name, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    case SDL_SENSORUPDATE: {
      if (accelerometer_ && e.sensor.which != accelerometerId_) return true;
      // SDL reports m/s^2 pointing away from the ground (+z up for a phone lying face up);
      // the game reads g with gravity included, flat = (0, 0, -1).
      glm::vec3 a{e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]};
      input.SetAcceleration(-a / SDL_STANDARD_GRAVITY, true);
      return true;
    }
    default:
      return false;
  }
}

void SdlInput::EndPump(Input& input) {
  // Fingers at rest send no events but still have to be reported, so a non-empty list is enough to
  // publish.
  if (!touchesChanged_ && fingers_.empty()) return;
  std::vector<Touch> list;
  list.reserve(fingers_.size());
  for (const auto& f : fingers_) list.push_back(f.touch);
  // After the last Ended touch one empty list follows, then nothing until a finger comes back.
  touchesChanged_ = !list.empty();
  input.SetTouches(std::move(list));
  // Swept only after the list has gone out, so an Ended touch is reported once before it
  // disappears.
  std::erase_if(fingers_, [](const Finger& f) { return f.touch.phase == Touch::Phase::Ended; });
  // Prepares the next frame: a finger with no further event reads Stationary. A quick tap went out
  // as Began just now, turns Ended here, and is reported and removed by the next EndPump.
  for (auto& f : fingers_) f.touch.phase = f.endPending ? Touch::Phase::Ended : Touch::Phase::Stationary;
}

void SdlInput::ReleaseAll(Input& input) {
  input.ReleaseAll();
  for (auto& [id, pad] : controllers_) {
    // Without this, unplugging the pad later would queue releases for keys already let go.
    pad.held.clear();
    // Zeroed in the stored state too, or the next PublishAxes would bring the old push back. A
    // stick still held over reads 0 until SDL reports it moving again.
    for (float& a : pad.axes) a = 0.0f;
  }
  PublishAxes(input);
  for (auto& f : fingers_) {
    // Follows the same rule as a lifted finger: a touch not yet published still shows its Began
    // first. The others end at the next EndPump.
    if (f.touch.phase == Touch::Phase::Began) f.endPending = true;
    else f.touch.phase = Touch::Phase::Ended;
  }
  touchesChanged_ = true;
}

}  // namespace engine
