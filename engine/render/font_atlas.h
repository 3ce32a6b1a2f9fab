// A baked font for text in the 3D world (dashboard displays), laid out into textured quads.
// Dear ImGui's font atlas does the baking, the same code that draws the interface's text.
#pragma once

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/render_types.h"

struct ImFontAtlas;
struct ImFont;

namespace engine {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct GlyphQuad {
  glm::vec2 p0, p1;    // bottom-left and top-right, in line heights' units (y up)
  glm::vec2 uv0, uv1;  // matching texture coordinates, v = 0 at the image's bottom
};

class FontAtlas {
 public:
  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Bakes the TrueType file at `pixelSize`. Without the file it logs a warning and bakes the
  // built-in font instead; returns false only when nothing could be baked.
  bool Build(const std::string& ttfPath = kDefaultFontPath, float pixelSize = 48.0f);
  bool IsBuilt() const { return font_ != nullptr; }
  bool UsingFallback() const { return fallback_; }
  const RgbaImage& Pixels() const { return pixels_; }  // white, coverage in alpha
  // Drops the pixels once they are uploaded; layout keeps working.
  void ReleasePixels();

  // Quads for `text` (UTF-8, lines split at '\n') with lines `lineHeight` tall. Horizontally the
  // alignment picks which end (or the middle) sits at x = 0; vertically the block is centred on y = 0.
  std::vector<GlyphQuad> Layout(std::string_view text, float lineHeight, TextAlign align) const;
  // The same into `quads` (cleared first), so a caller that keeps the list allocates nothing.
  void Layout(std::string_view text, float lineHeight, TextAlign align, std::vector<GlyphQuad>& quads) const;
  float LineWidth(std::string_view line, float lineHeight) const;

 private:
  std::unique_ptr<ImFontAtlas> atlas_;
  ImFont* font_ = nullptr;
  bool fallback_ = false;
  RgbaImage pixels_;
};

}  // namespace engine
