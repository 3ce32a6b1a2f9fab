// The rain's streak layout.
#include "engine/render_components/weather.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine {

int RainEffect::StreakCount(int qualityLevel) const {
  if (countByQuality.empty()) return 0;
  const int i = std::clamp(qualityLevel, 0, int(countByQuality.size()) - 1);
  return std::clamp(countByQuality[size_t(i)], 0, 20000);
}

glm::vec3 RainEffect::FallDirection() const {
  const glm::vec3 v(wind.x, -std::abs(fallSpeed), wind.z);
  const float len = glm::length(v);
  return len > 1e-6f ? v / len : glm::vec3(0, -1, 0);
}

void RainEffect::StreakPositions(const glm::vec3& camera, double time, int qualityLevel, std::vector<glm::vec3>& out) {
  out.clear();
  const int count = StreakCount(qualityLevel);
  if (int(offsets_.size()) < count || offsetsSeed_ != seed) {
    // The same seed lays the same rain, and more streaks only add to the ones there were.
    if (offsetsSeed_ != seed) offsets_.clear();
    offsetsSeed_ = seed;
    std::mt19937 rng(uint32_t(seed) * 2654435761u + uint32_t(offsets_.size()));
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    while (int(offsets_.size()) < count) offsets_.push_back({u(rng), u(rng), u(rng)});
  }
  const glm::vec3 size = glm::max(extents, glm::vec3(0.01f)) * 2.0f;
  const glm::vec3 drift(wind.x, -std::abs(fallSpeed), wind.z);
  // Wrapped by whole periods in double, so a long level keeps its rain smooth.
  auto wrap = [](double a, double period) { return float(a - period * std::floor(a / period)); };
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const glm::vec3& o = offsets_[size_t(i)];
    glm::vec3 p;
    for (int k = 0; k < 3; ++k) {
      const double world = double(o[k]) * size[k] + double(drift[k]) * time;
      // Where the streak falls within the box that moves with the camera.
      p[k] = camera[k] - size[k] * 0.5f + wrap(world - (camera[k] - size[k] * 0.5f), size[k]);
    }
    out.push_back(p);
  }
}

void RegisterWeatherTypes() {
  RegisterComponent<RainEffect>("RainEffect");
  RegisterComponent<SkyOverride>("SkyOverride");
}

}  // namespace engine
