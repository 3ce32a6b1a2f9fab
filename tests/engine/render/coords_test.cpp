// Engine space (left-handed, +Z forward) to GL space: what is in front of a camera stays in front.
#include "engine/render/coords.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

glm::vec3 ToClip(const glm::mat4& viewProj, glm::vec3 world) {
  glm::vec4 c = viewProj * glm::vec4(world, 1.0f);
  return glm::vec3(c) / c.w;
}

glm::quat Euler(float pitchDeg, float yawDeg, float rollDeg) {
  // The engine's Euler order: roll about Z, then pitch about X, then yaw about Y.
  return glm::angleAxis(glm::radians(yawDeg), glm::vec3(0, 1, 0)) *
         glm::angleAxis(glm::radians(pitchDeg), glm::vec3(1, 0, 0)) *
         glm::angleAxis(glm::radians(rollDeg), glm::vec3(0, 0, 1));
}

TEST(Coords, AnObjectAtEnginePlusZIsInFrontOfACameraLookingDownPlusZ) {
  const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 100.0f);
  const glm::mat4 view = ViewFromEngine({0, 0, 0}, glm::quat(1, 0, 0, 0));
  const glm::mat4 model = FromEngine({0, 0, 5}, glm::quat(1, 0, 0, 0));
  const glm::vec3 clip = ToClip(proj * view, glm::vec3(model[3]));
  EXPECT_NEAR(clip.x, 0.0f, 1e-5f);
  EXPECT_NEAR(clip.y, 0.0f, 1e-5f);
  EXPECT_GT(clip.z, -1.0f);
  EXPECT_LT(clip.z, 1.0f);
  // Behind the camera: outside the depth range (w < 0 flips the sign).
  glm::vec4 behind = proj * view * glm::vec4(PointFromEngine({0, 0, -5}), 1.0f);
  EXPECT_LT(behind.w, 0.0f);
}

TEST(Coords, EngineRightAndUpStayRightAndUpOnScreen) {
  const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 100.0f) *
                             ViewFromEngine({0, 0, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_GT(ToClip(viewProj, PointFromEngine({1, 0, 5})).x, 0.0f);
  EXPECT_GT(ToClip(viewProj, PointFromEngine({0, 1, 5})).y, 0.0f);
}

TEST(Coords, AYawedCameraSeesWhatItsForwardPointsAt) {
  // Yaw +90 turns the engine's forward from +Z to +X (clockwise seen from above).
  const glm::quat yaw = Euler(0, 90, 0);
  const glm::vec3 forward = yaw * glm::vec3(0, 0, 1);
  EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
  const glm::mat4 viewProj = glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 100.0f) *
                             ViewFromEngine({10, 2, 3}, yaw);
  glm::vec3 clip = ToClip(viewProj, PointFromEngine(glm::vec3(10, 2, 3) + forward * 7.0f));
  EXPECT_NEAR(clip.x, 0.0f, 1e-4f);
  EXPECT_NEAR(clip.y, 0.0f, 1e-4f);
  // The engine's right after the yaw is -Z; it must land right of centre.
  EXPECT_GT(ToClip(viewProj, PointFromEngine(glm::vec3(10, 2, 3) + forward * 7.0f + yaw * glm::vec3(1, 0, 0))).x, 0.0f);
}

TEST(Coords, ModelMatricesMatchTheEngineTransformMirrored) {
  struct Case {
    glm::vec3 pos;
    glm::quat rot;
    glm::vec3 scale;
  };
  const Case cases[] = {
      {{1, 2, 3}, Euler(0, 0, 0), {1, 1, 1}},
      {{-4, 0.5f, 9}, Euler(30, 45, 10), {2, 1, 0.5f}},
      {{0, 0, -2}, Euler(-80, 200, 0), {1, 3, 1}},
  };
  for (const Case& c : cases) {
    const glm::mat4 m = FromEngine(c.pos, c.rot, c.scale);
    EXPECT_GT(glm::determinant(m), 0.0f) << "handedness kept: winding needs no special case";
    for (glm::vec3 local : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(0.3f, -2, 5)}) {
      // The engine puts local point p at pos + rot * (scale * p); the GL model, given the mirrored
      // local point, must give the mirrored world point.
      const glm::vec3 engineWorld = c.pos + c.rot * (c.scale * local);
      const glm::vec3 gl = glm::vec3(m * glm::vec4(PointFromEngine(local), 1.0f));
      const glm::vec3 expect = PointFromEngine(engineWorld);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(gl[k], expect[k], 1e-4f);
    }
  }
}

}  // namespace
}  // namespace engine
