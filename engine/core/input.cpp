// Input state.
#include "engine/core/input.h"

#include <cstring>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

// Turns input events queued between frames into state that stays fixed while a frame reads it. The
// Queue calls only append to pending lists; BeginFrame empties last frame's pressed and released
// sets, then replays those lists in arrival order into the held, pressed and released state that
// the getters read. Key names are lower-cased both when queued and when queried, so the sets hold
// a single spelling. Held and RestoreHeld copy the lasting part of that state out and back, and
// StateHash condenses it for comparison.
std::string NormalizeKeyName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Input::GetKey(std::string_view name) const { return held_.count(NormalizeKeyName(name)) > 0; }
bool Input::GetKeyDown(std::string_view name) const { return pressed_.count(NormalizeKeyName(name)) > 0; }
bool Input::GetKeyUp(std::string_view name) const { return released_.count(NormalizeKeyName(name)) > 0; }

// Opposite keys cancel to 0, and the pad wins only with a strictly larger magnitude: D held with
// the pad at -0.4 gives 1, while no keys with -0.4 gives -0.4. Unlike key names, the axis name is
// matched with case.
float Input::GetAxis(std::string_view axis) const {
  float keys = 0.0f;
  if (axis == "Horizontal") {
    keys = (GetKey("Right") || GetKey("D") ? 1.0f : 0.0f) - (GetKey("Left") || GetKey("A") ? 1.0f : 0.0f);
  } else if (axis == "Vertical") {
    keys = (GetKey("Up") || GetKey("W") ? 1.0f : 0.0f) - (GetKey("Down") || GetKey("S") ? 1.0f : 0.0f);
  }
  float pad = 0.0f;
  if (auto it = gamepadAxes_.find(std::string(axis)); it != gamepadAxes_.end()) pad = it->second;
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

// Queues releases instead of clearing the held state, so the next BeginFrame reports them as
// ordinary key-up and button-up events.
void Input::ReleaseAll() {
  for (const auto& k : held_) pendingKeys_.push_back({k, false});
  for (int b = 0; b < 3; ++b)
    if (mouseHeld_[b]) pendingMouse_.push_back({b, false, mousePosition_});
}

void Input::ClearQueued() {
  pendingKeys_.clear();
  pendingMouse_.clear();
  mouseMoved_ = false;
  pendingTouches_.clear();
  touchesDirty_ = false;
}

Input::HeldState Input::Held() const {
  HeldState s;
  s.keys.assign(held_.begin(), held_.end());
  // Set order is unspecified; sorting makes equal states give equal snapshots.
  std::sort(s.keys.begin(), s.keys.end());
  s.mousePosition = mousePosition_;
  for (int b = 0; b < 3; ++b) s.mouseHeld[b] = mouseHeld_[b];
  s.axes.assign(gamepadAxes_.begin(), gamepadAxes_.end());
  std::sort(s.axes.begin(), s.axes.end());
  s.acceleration = acceleration_;
  s.hasTilt = hasTilt_;
  s.screenSize = screenSize_;
  return s;
}

void Input::RestoreHeld(const HeldState& s) {
  ClearQueued();
  pressed_.clear();
  released_.clear();
  held_ = {s.keys.begin(), s.keys.end()};
  mousePosition_ = s.mousePosition;
  for (int b = 0; b < 3; ++b) {
    mouseHeld_[b] = s.mouseHeld[b];
    mousePressed_[b] = mouseReleased_[b] = false;
  }
  gamepadAxes_ = {s.axes.begin(), s.axes.end()};
  acceleration_ = s.acceleration;
  hasTilt_ = s.hasTilt;
  screenSize_ = s.screenSize;
  // A snapshot carries no touches, so none may survive from before the restore.
  touches_.clear();
}

uint64_t Input::StateHash() const {
  // Order-free over the held keys (an unordered set), exact over the numbers.
  auto mix = [](uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; };
  auto bits = [](float f) { uint32_t u; std::memcpy(&u, &f, 4); return uint64_t(u); };
  uint64_t keys = 0;
  // Addition ignores iteration order, and a different multiplier per set keeps a held key distinct
  // from the same key pressed or released.
  for (const auto& k : held_) keys += std::hash<std::string>{}(k) * 0x9E3779B97F4A7C15ull;
  // This frame's presses and releases are state too: a tap is down and up within one frame.
  for (const auto& k : pressed_) keys += std::hash<std::string>{}(k) * 0xC2B2AE3D27D4EB4Full;
  for (const auto& k : released_) keys += std::hash<std::string>{}(k) * 0x165667B19E3779F9ull;
  uint64_t axes = 0;
  for (const auto& [name, v] : gamepadAxes_) axes += std::hash<std::string>{}(name) ^ (bits(v) * 0x9E3779B97F4A7C15ull);
  uint64_t h = 1469598103934665603ull;
  h = mix(h, keys);
  h = mix(h, axes);
  for (int b = 0; b < 3; ++b)
    h = mix(h, uint64_t(mouseHeld_[b]) | uint64_t(mousePressed_[b]) << 1 | uint64_t(mouseReleased_[b]) << 2);
  h = mix(h, bits(mousePosition_.x) << 32 | bits(mousePosition_.y));
  h = mix(h, bits(acceleration_.x) << 32 | bits(acceleration_.y));
  // The shift frees the lowest bit for the tilt flag.
  h = mix(h, bits(acceleration_.z) << 1 | uint64_t(hasTilt_));
  h = mix(h, uint64_t(touches_.size()));
  for (const auto& t : touches_) h = mix(h, bits(t.position.x) << 32 | bits(t.position.y));
  return h;
}

Input::Input() {
  pendingKeys_.reserve(32);
  pendingMouse_.reserve(16);
  spareKeys_.reserve(64);
  for (auto* set : {&held_, &pressed_, &released_}) set->reserve(32);
  // Nodes made now for the first keys pressed (each name fits a short string's own room).
  std::unordered_set<std::string> made;
  // Distinct numbers force 24 separate nodes, which DropKeys then moves to the spare list; their
  // text is overwritten on reuse.
  made.reserve(32);
  for (int i = 0; i < 24; ++i) made.insert(std::to_string(i));
  DropKeys(made);
}

// Returns true only if the key was not yet in the set, which BeginFrame uses to tell a new press
// from a repeat.
bool Input::AddKey(std::unordered_set<std::string>& set, const std::string& key) {
  if (set.count(key)) return false;
  if (spareKeys_.empty()) return set.insert(key).second;
  auto node = std::move(spareKeys_.back());
  spareKeys_.pop_back();
  // A key may be changed only while its node is outside a set.
  node.value() = key;
  set.insert(std::move(node));
  return true;
}

void Input::DropKeys(std::unordered_set<std::string>& set) {
  while (!set.empty()) spareKeys_.push_back(set.extract(set.begin()));
}

void Input::BeginFrame() {
  // Runs before anything is applied, so the tap can still read or replace the queue.
  if (tap_) tap_(*this);
  DropKeys(pressed_);
  DropKeys(released_);
  for (int b = 0; b < 3; ++b) mousePressed_[b] = mouseReleased_[b] = false;

  for (const auto& e : pendingKeys_) {
    if (e.down) {
      // A down and an up in one batch leave the key in both pressed and released, but not held.
      if (AddKey(held_, e.key)) AddKey(pressed_, e.key);
    } else if (auto node = held_.extract(e.key)) {
      // Handing the node back first lets the next AddKey reuse it.
      spareKeys_.push_back(std::move(node));
      AddKey(released_, e.key);
    }
  }
  pendingKeys_.clear();

  if (mouseMoved_) mousePosition_ = pendingMousePosition_;
  mouseMoved_ = false;
  for (const auto& e : pendingMouse_) {
    if (e.button < 0 || e.button >= 3) continue;
    mousePosition_ = e.position;
    // Edges compare against the old held flag, so it must be updated last.
    if (e.down && !mouseHeld_[e.button]) mousePressed_[e.button] = true;
    if (!e.down && mouseHeld_[e.button]) mouseReleased_[e.button] = true;
    mouseHeld_[e.button] = e.down;
  }
  pendingMouse_.clear();

  // The flag separates an empty new list, which clears the touches, from no update, which keeps
  // them.
  if (touchesDirty_) touches_ = std::move(pendingTouches_);
  pendingTouches_.clear();
  touchesDirty_ = false;
}

}  // namespace engine
