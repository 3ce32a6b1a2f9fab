// Weather the renderer draws: rain streaks around the camera that draws the view, and a sky that
// overrides the scene's own while its object is active (an overcast sky over a rainy level).
// Data and the streak layout only, so game code and headless tests use them without a window.
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/render_components/scene_components.h"

namespace engine {

// Rain: thin streaks falling through a box centred on the active camera, wrapping round as it
// moves, so the rain is everywhere the player looks and costs the same anywhere in a level.
class RainEffect : public Component {
 public:
  std::vector<int> countByQuality{250, 600, 1200};  // streaks at quality level 0, 1, 2
  glm::vec3 extents{18, 10, 18};                    // half the box around the camera
  float fallSpeed = 16;                             // units per second
  glm::vec3 wind{1.2f, 0, 0.4f};                    // sideways drift, units per second
  float streakLength = 0.8f;
  float streakWidth = 0.025f;
  Color color{0.78f, 0.82f, 0.9f, 0.35f};
  int seed = 1;

  // How many streaks fall at this quality level (0..2; others take the nearest).
  int StreakCount(int qualityLevel) const;
  // Where each streak's centre is at scaled time `time` around `camera`, in world space.
  void StreakPositions(const glm::vec3& camera, double time, int qualityLevel, std::vector<glm::vec3>& out);
  // The way the streaks fall (unit length), which their long axis follows.
  glm::vec3 FallDirection() const;

  static void Describe(TypeBuilder<RainEffect>& t) {
    t.Field("countByQuality", &RainEffect::countByQuality).Field("extents", &RainEffect::extents)
        .Field("fallSpeed", &RainEffect::fallSpeed).Field("wind", &RainEffect::wind)
        .Field("streakLength", &RainEffect::streakLength).Field("streakWidth", &RainEffect::streakWidth)
        .Field("color", &RainEffect::color).Field("seed", &RainEffect::seed);
  }

 private:
  std::vector<glm::vec3> offsets_;  // each streak's place in the box at time 0, 0..1 on each axis
  int offsetsSeed_ = 0;
};

// While enabled on an active object, its sky is the scene's sky whatever the scene's
// RenderSettings say (a camera's own Skybox still wins for that camera); it may darken the
// ambient light and the fog too. The first one found counts.
class SkyOverride : public Component {
 public:
  SkyMaterial material;
  bool overrideAmbient = false;
  Color ambientLight{0.3f, 0.32f, 0.35f, 1};
  bool overrideFog = false;
  Color fogColor{0.55f, 0.58f, 0.62f, 1};
  float fogStartDistance = 30;
  float fogEndDistance = 250;

  static void Describe(TypeBuilder<SkyOverride>& t) {
    t.Field("material", &SkyOverride::material).Field("overrideAmbient", &SkyOverride::overrideAmbient)
        .Field("ambientLight", &SkyOverride::ambientLight).Field("overrideFog", &SkyOverride::overrideFog)
        .Field("fogColor", &SkyOverride::fogColor).Field("fogStartDistance", &SkyOverride::fogStartDistance)
        .Field("fogEndDistance", &SkyOverride::fogEndDistance);
  }
};

void RegisterWeatherTypes();

}  // namespace engine
