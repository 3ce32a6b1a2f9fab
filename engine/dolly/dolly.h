// The camera dolly package: a track through authored waypoints, measured in world units, and a
// cart that sits at a distance along it.
#pragma once

#include <vector>

#include "engine/core/reflection.h"

namespace engine {

// A polyline's length and the point at a distance along it; a looped line closes back to its
// first point. Distances outside 0..length clamp, or wrap round a loop.
float PolylineLength(const std::vector<glm::vec3>& points, bool looped);
glm::vec3 PolylinePoint(const std::vector<glm::vec3>& points, float distance, bool looped);

class DollyTrack : public Component {
 public:
  std::vector<glm::vec3> m_Waypoints;  // in the track object's local space
  bool m_UseChildren = false;          // the direct children, in order, are the waypoints instead
  bool m_Looped = false;

  // The waypoints in world space, as they stand now.
  std::vector<glm::vec3> WorldPoints() const;
  float PathLength() const;
  // The world point at `distance` along the track. No waypoints: the track object's position.
  glm::vec3 EvaluatePosition(float distance) const;
  // `distance` clamped to 0..length, or wrapped round a looped track.
  float StandardizeDistance(float distance) const;

  static void Describe(TypeBuilder<DollyTrack>& t) {
    t.Field("m_Waypoints", &DollyTrack::m_Waypoints).Field("m_UseChildren", &DollyTrack::m_UseChildren)
        .Field("m_Looped", &DollyTrack::m_Looped);
  }
};

// Places its own object on the track at m_Position every frame, after LateUpdate code has moved
// it. m_Speed (units per second, scaled time) moves it along by itself.
class DollyCart : public Component {
 public:
  Ref<DollyTrack> m_Path;
  float m_Position = 0;  // world units along the track
  float m_Speed = 0;

  void LateUpdate() override;

  static void Describe(TypeBuilder<DollyCart>& t) {
    t.Field("m_Path", &DollyCart::m_Path).Field("m_Position", &DollyCart::m_Position)
        .Field("m_Speed", &DollyCart::m_Speed);
  }
};

void RegisterDollyTypes();

}  // namespace engine
