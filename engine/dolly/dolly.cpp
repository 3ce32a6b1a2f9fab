// Dolly track geometry and the cart's placement.
#include "engine/dolly/dolly.h"

#include <cmath>

#include "engine/core/world.h"

namespace engine {
namespace {

// Measures a polyline and finds points along it by walking its segments. DollyTrack gathers its
// waypoints in world space afresh on each query, so a moved track or child counts at once, and
// DollyCart turns its distance into a position in LateUpdate.
float Wrap(float distance, float length) {
  // fmod keeps the sign of the distance: -1 on a length of 10 gives -1, then 9.
  float d = std::fmod(distance, length);
  return d < 0 ? d + length : d;
}

}  // namespace

float PolylineLength(const std::vector<glm::vec3>& points, bool looped) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += glm::distance(points[i - 1], points[i]);
  if (looped && points.size() > 1) length += glm::distance(points.back(), points.front());
  return length;
}

glm::vec3 PolylinePoint(const std::vector<glm::vec3>& points, float distance, bool looped) {
  if (points.empty()) return glm::vec3(0);
  const float length = PolylineLength(points, looped);
  // Written as a negation so that a NaN length is caught along with zero, as when all points
  // coincide.
  if (!(length > 0)) return points.front();
  float d = looped ? Wrap(distance, length) : std::clamp(distance, 0.0f, length);
  // A NaN passes through clamp, and fmod yields one for an infinite distance.
  if (std::isnan(d)) d = 0;
  // Four points make four segments when looped and three when open; the modulo below leads the
  // last point back to the first.
  const size_t segments = looped ? points.size() : points.size() - 1;
  for (size_t i = 0; i < segments; ++i) {
    const glm::vec3& a = points[i];
    const glm::vec3& b = points[(i + 1) % points.size()];
    const float span = glm::distance(a, b);
    // With points at x = 0, 3 and 10, distance 5 uses up the first span of 3, and the remaining 2
    // of 7 lands at x = 5.
    if (d <= span) return span > 0 ? a + (b - a) * (d / span) : a;
    d -= span;
  }
  return looped ? points.front() : points.back();  // rounding left a sliver past the end
}

std::vector<glm::vec3> DollyTrack::WorldPoints() const {
  std::vector<glm::vec3> out;
  const GameObject& go = gameObject();
  if (m_UseChildren) {
    out.reserve(go.childCount());
    for (const auto& child : go.children()) out.push_back(child->transform().Position());
    return out;
  }
  const glm::mat4 m = go.transform().LocalToWorldMatrix();
  out.reserve(m_Waypoints.size());
  for (const glm::vec3& p : m_Waypoints) out.push_back(glm::vec3(m * glm::vec4(p, 1)));
  return out;
}

float DollyTrack::PathLength() const { return PolylineLength(WorldPoints(), m_Looped); }

glm::vec3 DollyTrack::EvaluatePosition(float distance) const {
  const std::vector<glm::vec3> points = WorldPoints();
  if (points.empty()) return transform().Position();
  return PolylinePoint(points, distance, m_Looped);
}

float DollyTrack::StandardizeDistance(float distance) const {
  const float length = PathLength();
  if (!(length > 0) || std::isnan(distance)) return 0;
  return m_Looped ? Wrap(distance, length) : std::clamp(distance, 0.0f, length);
}

void DollyCart::LateUpdate() {
  DollyTrack* track = m_Path.Get();
  if (!track) return;  // no track: the cart stays where it is
  // The standardized value is stored back, so the position stays bounded on a loop and stops at
  // the ends of an open track.
  if (m_Speed != 0) m_Position = track->StandardizeDistance(m_Position + m_Speed * float(time().deltaTime));
  transform().SetPosition(track->EvaluatePosition(m_Position));
}

void RegisterDollyTypes() {
  RegisterComponent<DollyTrack>("DollyTrack");
  RegisterComponent<DollyCart>("DollyCart");
}

}  // namespace engine
