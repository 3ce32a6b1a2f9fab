// Procedural meshes: counts, unit normals facing outwards, valid indices, road strip geometry.
#include "engine/geometry/mesh_data.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <functional>

namespace engine {
namespace {

// Every index in range; every normal unit length; every non-degenerate triangle wound so that its
// face normal agrees with its vertices' normals (counter-clockwise from the front).
void ExpectWellFormed(const MeshData& m) {
  ASSERT_FALSE(m.vertices.empty());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  for (const auto& v : m.vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
  int checked = 0;
  for (std::size_t i = 0; i < m.indices.size(); i += 3) {
    ASSERT_LT(m.indices[i], m.vertices.size());
    ASSERT_LT(m.indices[i + 1], m.vertices.size());
    ASSERT_LT(m.indices[i + 2], m.vertices.size());
    const auto& a = m.vertices[m.indices[i]];
    const auto& b = m.vertices[m.indices[i + 1]];
    const auto& c = m.vertices[m.indices[i + 2]];
    glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    if (glm::length(face) < 1e-7f) continue;  // poles of a lathe
    glm::vec3 n = a.normal + b.normal + c.normal;
    ASSERT_GT(glm::dot(face, n), 0.0f) << "triangle " << i / 3 << " is wound backwards";
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(MeshData, PrimitivesHaveTheExpectedCountsAndSizes) {
  struct Case {
    const char* name;
    std::function<MeshData()> make;
    std::size_t vertices, indices;
    glm::vec3 extent;
  };
  const Case cases[] = {
      {"box", [] { return MakeBox({2, 3, 4}); }, 24, 36, {2, 3, 4}},
      {"plane", [] { return MakePlane({10, 10}, 4); }, 25, 96, {10, 0, 10}},
      // side rows (2 x 13) + two caps of centre + 13
      {"cylinder", [] { return MakeCylinder(0.5f, 2.0f, 12); }, 26 + 28, 12 * 6 + 2 * 12 * 3, {1, 2, 1}},
      {"sphere", [] { return MakeSphere(0.5f, 12, 8); }, 13 * 9, 12 * 8 * 6, {1, 1, 1}},
      // the equator row is doubled to make the straight middle
      {"capsule", [] { return MakeCapsule(0.5f, 2.0f, 12, 8); }, 13 * 10, 12 * 9 * 6, {1, 2, 1}},
      {"quad", [] { return MakeQuad({2, 1}); }, 4, 6, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData m = c.make();
    EXPECT_EQ(m.vertices.size(), c.vertices);
    EXPECT_EQ(m.indices.size(), c.indices);
    MeshBounds b = ComputeBounds(m);
    glm::vec3 size = b.max - b.min;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(size[k], c.extent[k], 1e-3f) << "axis " << k;
    EXPECT_NEAR(glm::length(b.center), 0.0f, 1e-4f) << "primitives are centred";
    ExpectWellFormed(m);
  }
}

TEST(MeshData, NormalsPointAwayFromTheCentre) {
  for (const MeshData& m : {MakeSphere(), MakeCapsule(), MakeBox()}) {
    for (const auto& v : m.vertices) {
      if (glm::length(v.position) < 1e-4f) continue;
      EXPECT_GT(glm::dot(v.normal, v.position), 0.0f);
    }
  }
}

TEST(MeshData, QuadFacesTheEngineBackwards) {
  // Renderer-local +Z is engine -Z: a sprite faces a camera that looks down the engine's +Z.
  for (const auto& v : MakeQuad().vertices) EXPECT_EQ(v.normal, glm::vec3(0, 0, 1));
}

TEST(MeshData, PlaneFacesUp) {
  ExpectWellFormed(MakePlane());
  for (const auto& v : MakePlane().vertices) EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
}

float EdgeGap(const MeshData& m, std::size_t point) {
  return glm::distance(m.vertices[2 * point].position, m.vertices[2 * point + 1].position);
}

TEST(RoadStrip, AStraightRoadIsItsWidthAcrossAndFacesUp) {
  MeshData m = MakeRoadStrip({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, 7.0f, 0.1f);
  ASSERT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.indices.size(), 12u);
  ExpectWellFormed(m);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(EdgeGap(m, i), 7.0f, 1e-4f);
  for (const auto& v : m.vertices) EXPECT_NEAR(v.normal.y, 1.0f, 1e-5f);
  // Driving along engine +Z, u = 0 is on the left (engine -X); v counts metres along.
  EXPECT_LT(m.vertices[0].position.x, m.vertices[1].position.x);
  EXPECT_EQ(m.vertices[0].uv.x, 0.0f);
  EXPECT_NEAR(m.vertices[4].uv.y, 2.0f, 1e-5f);
  // Engine +Z is GL -Z.
  EXPECT_NEAR(m.vertices[4].position.z, -20.0f, 1e-5f);
}

TEST(RoadStrip, BendsKeepTheEdgesParallelAtTheFullWidth) {
  // A right-angle turn: the corner's edges are mitred, so each straight part keeps its width.
  MeshData m = MakeRoadStrip({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 4.0f);
  ExpectWellFormed(m);
  const glm::vec3 l1 = m.vertices[2].position, r1 = m.vertices[3].position;
  // Distance from the corner's edge points to the centre line of either leg is half the width.
  EXPECT_NEAR(std::fabs(l1.x), 2.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(r1.x), 2.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(-l1.z - 10.0f), 2.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(-r1.z - 10.0f), 2.0f, 1e-3f);
}

TEST(RoadStrip, SlopesTiltTheNormalAndRepeatsAreSkipped) {
  MeshData m = MakeRoadStrip({{0, 0, 0}, {0, 0, 0}, {0, 5, 10}, {0, 5, 20}}, 6.0f);
  ASSERT_EQ(m.vertices.size(), 6u) << "the repeated point has no direction and is dropped";
  ExpectWellFormed(m);
  EXPECT_LT(m.vertices[0].normal.y, 0.99f);
  EXPECT_GT(m.vertices[0].normal.y, 0.5f);
}

TEST(RoadStrip, TooFewPointsGiveNothing) {
  EXPECT_TRUE(MakeRoadStrip({}, 5.0f).vertices.empty());
  EXPECT_TRUE(MakeRoadStrip({{1, 2, 3}}, 5.0f).indices.empty());
  EXPECT_TRUE(MakeRoadStrip({{1, 2, 3}, {1, 2, 3}}, 5.0f).indices.empty());
}

}  // namespace
}  // namespace engine
