// What content may ask of the world's size: a level is a few kilometres across. Past these a
// float loses the half metre the paths are stepped by, and one path would be millions of points.
// The validator refuses content outside them; traffic and the autopilot leave such paths out.
#pragma once

#include <cmath>

#include <glm/vec3.hpp>

namespace engine {

inline constexpr float kMaxWorldCoordinate = 100000;  // metres from the origin, on any axis
inline constexpr float kMaxWorldSize = 10000;         // metres (or times) for a scale or a box size
inline constexpr float kMaxPathLength = 100000;       // metres along a traffic lane or a route

inline bool InWorldBounds(const glm::vec3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::abs(p.x) <= kMaxWorldCoordinate &&
         std::abs(p.y) <= kMaxWorldCoordinate && std::abs(p.z) <= kMaxWorldCoordinate;
}

}  // namespace engine
