// RGBA colour in 0..1, as scene files and widgets use it.
#pragma once

#include <string>

#include <glm/glm.hpp>

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
  glm::vec4 ToVec4() const { return {r, g, b, a}; }
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  static Color Green() { return {0, 1, 0, 1}; }
  static Color Red() { return {1, 0, 0, 1}; }
  static Color White() { return {1, 1, 1, 1}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color Clear() { return {0, 0, 0, 0}; }
};

// A path under content/ to a sprite, sound or texture; loaded by the module that uses it.
struct AssetPath {
  std::string path;
  bool empty() const { return path.empty(); }
  friend bool operator==(const AssetPath&, const AssetPath&) = default;
};

}  // namespace engine
