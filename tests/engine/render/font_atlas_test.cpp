// 3D text layout: glyph quads sized by line height, alignment, lines, and the built-in fallback.
#include "engine/render/font_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"

namespace engine {
namespace {

// Checks the 3D text layout of a font atlas by reducing its glyph quads to one bounding box and
// comparing that box across texts, sizes and alignments. The box starts inverted, so the first
// quad replaces all four limits; a layout with no quads would leave it inverted, with widths far
// below zero. The fixture's cases share one atlas baked at suite start, and the fallback case
// builds its own from a path that cannot be opened.
struct Extent {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};

Extent Measure(const std::vector<GlyphQuad>& quads) {
  Extent e;
  for (const auto& q : quads) {
    e.minX = std::min(e.minX, q.p0.x);
    e.maxX = std::max(e.maxX, q.p1.x);
    e.minY = std::min(e.minY, q.p0.y);
    e.maxY = std::max(e.maxY, q.p1.y);
  }
  return e;
}

class FontAtlasTest : public ::testing::Test {
 protected:
  // The atlas is baked once per suite and the cases only read it. The log capture is local, so it
  // covers the build and ends before the first case runs.
  static void SetUpTestSuite() {
    LogCapture quiet;
    font = new FontAtlas();
    font->Build(kDefaultFontPath, 32.0f);
  }
  static void TearDownTestSuite() { delete font; }
  static FontAtlas* font;
};
FontAtlas* FontAtlasTest::font = nullptr;

TEST_F(FontAtlasTest, BakesAWhiteAtlasWithCoverageInAlpha) {
  ASSERT_TRUE(font->IsBuilt());
  const RgbaImage& px = font->Pixels();
  ASSERT_FALSE(px.Empty());
  bool anyCovered = false;
  // Four bytes per pixel: alpha sits at offset 3, and red stands in for the colour.
  for (std::size_t i = 0; i < px.rgba.size(); i += 4) {
    if (px.rgba[i + 3] > 0) {
      anyCovered = true;
      ASSERT_EQ(px.rgba[i], 255);
    }
  }
  EXPECT_TRUE(anyCovered);
}

TEST_F(FontAtlasTest, OneQuadPerVisibleCharacterScaledByLineHeight) {
  auto quads = font->Layout("88 km/h", 1.0f, TextAlign::Left);
  EXPECT_EQ(quads.size(), 6u) << "the space has no quad";
  Extent small = Measure(quads);
  Extent big = Measure(font->Layout("88 km/h", 2.0f, TextAlign::Left));
  EXPECT_NEAR((big.maxX - big.minX) / (small.maxX - small.minX), 2.0f, 0.05f);
  EXPECT_LE(small.maxY - small.minY, 1.0f + 1e-4f) << "glyphs fit in their line";
  for (const auto& q : quads) {
    EXPECT_LT(q.p0.x, q.p1.x);
    EXPECT_LT(q.p0.y, q.p1.y);
    EXPECT_LT(q.uv0.y, q.uv1.y) << "v grows upwards like y";
  }
}

TEST_F(FontAtlasTest, AlignmentPicksTheAnchoredEnd) {
  const float width = font->LineWidth("RADIO", 1.0f);
  ASSERT_GT(width, 1.0f);
  struct Case {
    TextAlign align;
    float expectedMid;
  };
  // Left-aligned text runs from 0 to width, so its middle is width / 2; right-aligned text runs
  // from -width to 0. The 0.1 tolerance allows for glyph boxes not filling the measured line width
  // exactly.
  for (Case c : {Case{TextAlign::Left, width * 0.5f}, Case{TextAlign::Center, 0.0f}, Case{TextAlign::Right, -width * 0.5f}}) {
    Extent e = Measure(font->Layout("RADIO", 1.0f, c.align));
    EXPECT_NEAR((e.minX + e.maxX) * 0.5f, c.expectedMid, 0.1f) << static_cast<int>(c.align);
  }
}

TEST_F(FontAtlasTest, LinesStackDownwardsAroundTheMiddle) {
  Extent one = Measure(font->Layout("A", 1.0f, TextAlign::Center));
  Extent two = Measure(font->Layout("A\nA", 1.0f, TextAlign::Center));
  // Both lines hold the same glyph, so the second adds exactly one line height, here 1.0, to the
  // extent.
  EXPECT_NEAR(two.maxY - two.minY, (one.maxY - one.minY) + 1.0f, 1e-3f);
  EXPECT_NEAR(two.maxY + two.minY, 0.0f, 0.3f) << "centred on y = 0";
  EXPECT_TRUE(font->Layout("", 1.0f, TextAlign::Left).empty());
}

TEST(FontAtlasFallback, AMissingFontFileFallsBackToTheBuiltInFont) {
  LogCapture log;
  FontAtlas f;
  // Build still returns true here, so its result does not tell the requested font from the
  // built-in one; UsingFallback does.
  ASSERT_TRUE(f.Build("/nonexistent/font.ttf", 32.0f));
  EXPECT_TRUE(f.UsingFallback());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "/nonexistent/font.ttf"));
  EXPECT_EQ(f.Layout("OK", 1.0f, TextAlign::Left).size(), 2u);
}

}  // namespace
}  // namespace engine
