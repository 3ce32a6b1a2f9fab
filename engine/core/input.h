// Input state the game reads each frame: keys, pointer, touches, gamepad axes and device tilt.
// Backends (the window, the headless script) queue events; the frame's input phase applies them,
// so "pressed" and "released" hold for exactly one frame.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

// Key names are SDL's key names ("Escape", "Space", "Return", "Up", "A", "F1"), compared without case.
std::string NormalizeKeyName(std::string_view name);

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};  // window pixels, origin top-left
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class Input {
 public:
  Input();
  // --- queried by the game ---
  bool GetKey(std::string_view name) const;
  bool GetKeyDown(std::string_view name) const;
  bool GetKeyUp(std::string_view name) const;
  bool AnyKeyDown() const { return !pressed_.empty(); }
  bool AnyKey() const { return !held_.empty(); }  // some key is held now

  // -1..1 from the arrow keys / WASD and the gamepad's left stick (the larger magnitude wins).
  float GetAxis(std::string_view axis) const;

  glm::vec2 MousePosition() const { return mousePosition_; }
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  const std::vector<Touch>& Touches() const { return touches_; }
  // Device acceleration in g, as a phone reports it lying flat: (0, 0, -1). Zero without a sensor.
  glm::vec3 Acceleration() const { return acceleration_; }
  bool HasTiltSensor() const { return hasTilt_; }
  // The window's size in pixels, for turning pointer and touch positions into canvas space; the
  // canvas's reference size (1280x720) when no window has said.
  glm::vec2 ScreenSize() const { return screenSize_; }
  void SetScreenSize(glm::vec2 size) { screenSize_ = size; }

  // --- fed by backends; applied at the next frame's input phase ---
  void QueueKey(std::string_view name, bool down);
  void QueueMouseMove(glm::vec2 position);
  void QueueMouseButton(int button, bool down, glm::vec2 position);
  void SetTouches(std::vector<Touch> touches) { pendingTouches_ = std::move(touches); touchesDirty_ = true; }
  void SetGamepadAxis(std::string_view axis, float value) { gamepadAxes_[std::string(axis)] = value; }
  void SetAcceleration(glm::vec3 a, bool hasSensor = true) { acceleration_ = a; hasTilt_ = hasSensor; }
  void ReleaseAll();  // focus loss: nothing stays held

  // Called by the frame loop first thing in a frame.
  void BeginFrame();

  // --- replays: what the next BeginFrame will apply, seen (a recording) or replaced (a replay) ---
  struct KeyEvent {
    std::string key;
    bool down;
  };
  struct MouseEvent {
    int button;
    bool down;
    glm::vec2 position;
  };
  // Called first thing in BeginFrame, before the queued events are applied; empty for none.
  void SetFrameTap(std::function<void(Input&)> tap) { tap_ = std::move(tap); }
  const std::vector<KeyEvent>& QueuedKeys() const { return pendingKeys_; }
  const std::vector<MouseEvent>& QueuedMouse() const { return pendingMouse_; }
  const glm::vec2* QueuedMouseMove() const { return mouseMoved_ ? &pendingMousePosition_ : nullptr; }
  const std::vector<Touch>* QueuedTouches() const { return touchesDirty_ ? &pendingTouches_ : nullptr; }
  const std::unordered_map<std::string, float>& GamepadAxes() const { return gamepadAxes_; }
  void ClearQueued();  // drops the queued events: a replay feeds its own
  void ClearGamepadAxes() { gamepadAxes_.clear(); }
  // What is held now, without this frame's presses and releases: where a replay starts from.
  struct HeldState {
    std::vector<std::string> keys;  // sorted
    glm::vec2 mousePosition{0.0f};
    bool mouseHeld[3] = {false, false, false};
    std::vector<std::pair<std::string, float>> axes;  // sorted by name
    glm::vec3 acceleration{0.0f};
    bool hasTilt = false;
    glm::vec2 screenSize{1280.0f, 720.0f};
  };
  HeldState Held() const;
  void RestoreHeld(const HeldState& state);  // also drops anything queued
  // A hash of the input state now (held, pressed and released keys and buttons, pointer, axes,
  // tilt): the same input state, the same hash.
  uint64_t StateHash() const;

 private:
  std::function<void(Input&)> tap_;

  std::vector<KeyEvent> pendingKeys_;
  std::vector<MouseEvent> pendingMouse_;
  std::unordered_set<std::string> held_, pressed_, released_;
  // Set nodes of keys let go, handed out again: pressing and releasing keys allocates nothing.
  std::vector<std::unordered_set<std::string>::node_type> spareKeys_;
  bool AddKey(std::unordered_set<std::string>& set, const std::string& key);
  void DropKeys(std::unordered_set<std::string>& set);
  glm::vec2 mousePosition_{0.0f}, pendingMousePosition_{0.0f};
  bool mouseMoved_ = false;
  bool mouseHeld_[3] = {false, false, false};
  bool mousePressed_[3] = {false, false, false};
  bool mouseReleased_[3] = {false, false, false};
  std::vector<Touch> touches_, pendingTouches_;
  bool touchesDirty_ = false;
  std::unordered_map<std::string, float> gamepadAxes_;
  glm::vec3 acceleration_{0.0f};
  bool hasTilt_ = false;
  glm::vec2 screenSize_{1280.0f, 720.0f};
};

}  // namespace engine
