// Input state.
#include "engine/core/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

// Turns queued events into state that holds for one frame. The Queue methods only append, and
// BeginFrame applies what has gathered, so keys, mouse and touches do not change between two
// BeginFrame calls. Key names are lowercased both when queued and when asked for, so the two
// always compare alike.
std::string NormalizeKeyName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Input::GetKey(std::string_view name) const { return held_.count(NormalizeKeyName(name)) > 0; }
bool Input::GetKeyDown(std::string_view name) const { return pressed_.count(NormalizeKeyName(name)) > 0; }
bool Input::GetKeyUp(std::string_view name) const { return released_.count(NormalizeKeyName(name)) > 0; }

float Input::GetAxis(std::string_view axis) const {
  float keys = 0.0f;
  if (axis == "Horizontal") {
    // Opposite keys cancel out: Left and Right held together give 0.
    keys = (GetKey("Right") || GetKey("D") ? 1.0f : 0.0f) - (GetKey("Left") || GetKey("A") ? 1.0f : 0.0f);
  } else if (axis == "Vertical") {
    keys = (GetKey("Up") || GetKey("W") ? 1.0f : 0.0f) - (GetKey("Down") || GetKey("S") ? 1.0f : 0.0f);
  }
  float pad = 0.0f;
  if (auto it = gamepadAxes_.find(std::string(axis)); it != gamepadAxes_.end()) pad = it->second;
  // The larger magnitude wins with its sign kept: a pad at -0.4 beats no keys, while a held key
  // (1) beats a pad at -0.4. On a tie the keys win.
  return std::clamp(std::fabs(pad) > std::fabs(keys) ? pad : keys, -1.0f, 1.0f);
}

bool Input::GetMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
bool Input::GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mousePressed_[b]; }
bool Input::GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseReleased_[b]; }

void Input::QueueKey(std::string_view name, bool down) { pendingKeys_.push_back({NormalizeKeyName(name), down}); }

void Input::QueueMouseMove(glm::vec2 position) {
  pendingMousePosition_ = position;
  mouseMoved_ = true;
}

void Input::QueueMouseButton(int button, bool down, glm::vec2 position) {
  pendingMouse_.push_back({button, down, position});
}

void Input::ReleaseAll() {
  // Releases are queued rather than applied, so the game sees a normal GetKeyUp in the next frame.
  for (const auto& k : held_) pendingKeys_.push_back({k, false});
  for (int b = 0; b < 3; ++b)
    if (mouseHeld_[b]) pendingMouse_.push_back({b, false, mousePosition_});
}

void Input::BeginFrame() {
  pressed_.clear();
  released_.clear();
  for (int b = 0; b < 3; ++b) mousePressed_[b] = mouseReleased_[b] = false;

  for (const auto& e : pendingKeys_) {
    if (e.down) {
      // insert reports false for a key already held, so repeated down events don't count as new
      // presses. A down and up in one batch set both pressed_ and released_, and a quick tap is
      // not lost.
      if (held_.insert(e.key).second) pressed_.insert(e.key);
    } else if (held_.erase(e.key)) {
      released_.insert(e.key);
    }
  }
  pendingKeys_.clear();

  if (mouseMoved_) mousePosition_ = pendingMousePosition_;
  mouseMoved_ = false;
  for (const auto& e : pendingMouse_) {
    // Other buttons have no slot in the three-element arrays.
    if (e.button < 0 || e.button >= 3) continue;
    mousePosition_ = e.position;
    if (e.down && !mouseHeld_[e.button]) mousePressed_[e.button] = true;
    if (!e.down && mouseHeld_[e.button]) mouseReleased_[e.button] = true;
    mouseHeld_[e.button] = e.down;
  }
  pendingMouse_.clear();

  // Without new touches the previous list stays as it is.
  if (touchesDirty_) touches_ = std::move(pendingTouches_);
  pendingTouches_.clear();
  touchesDirty_ = false;
}

}  // namespace engine
