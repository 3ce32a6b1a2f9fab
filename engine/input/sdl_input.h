// Turns SDL events into engine::Input calls: keys by SDL key name, mouse, finger touches, game controllers, tilt.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/input.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Sensor;

namespace engine {

// Axis names fed from a game controller besides "Horizontal"/"Vertical" (the left stick).
inline constexpr const char* kAxisLeftTrigger = "GamepadLeftTrigger";
inline constexpr const char* kAxisRightTrigger = "GamepadRightTrigger";
inline constexpr const char* kAxisRightX = "GamepadRightX";
inline constexpr const char* kAxisRightY = "GamepadRightY";

class SdlInput {
 public:
  // Stick values inside this radius read as 0; outside it the range is stretched back to 0..1.
  static constexpr float kStickDeadZone = 0.2f;

  SdlInput() = default;
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Opens controllers already plugged in and the first accelerometer. Needs SDL's game-controller
  // and sensor subsystems; without them it opens nothing.
  void OpenDevices();
  void CloseDevices();

  // Touch positions arrive normalised; this maps them to window pixels.
  void SetWindowSize(int width, int height);

  // Feeds one event into `input`; returns false for events that are not input.
  bool Handle(const SDL_Event& event, Input& input);

  // After a frame's events: publishes the touch list, then ages it (Began/Moved -> Stationary,
  // Ended removed) so each phase lasts one frame.
  void EndPump(Input& input);

  // Focus loss: nothing stays held, sticks and touches included.
  void ReleaseAll(Input& input);

  // "GamepadA", "GamepadStart", ...; empty for buttons we don't name.
  static std::string ButtonName(int sdlControllerButton);
  // Key name for an SDL keycode, as Input expects it ("Escape", "Space", "A", "Left Shift").
  static std::string KeyName(int sdlKeycode);

  int OpenControllerCount() const { return static_cast<int>(controllers_.size()); }
  bool HasAccelerometer() const { return accelerometer_ != nullptr; }

 private:
  struct Pad {
    _SDL_GameController* handle = nullptr;  // null for ids only seen in events
    float axes[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::string> held;
  };
  struct Finger {
    std::int64_t sdlId;
    int fingerId;
    Touch touch;
    bool endPending;  // lifted in the frame it began
  };

  void PublishAxes(Input& input);
  void OpenController(int deviceIndex);
  void CloseController(std::int32_t instanceId, Input& input);

  std::map<std::int32_t, Pad> controllers_;
  std::vector<Finger> fingers_;
  bool touchesChanged_ = false;
  int width_ = 1280, height_ = 720;
  _SDL_Sensor* accelerometer_ = nullptr;
  std::int32_t accelerometerId_ = -1;
};

}  // namespace engine
