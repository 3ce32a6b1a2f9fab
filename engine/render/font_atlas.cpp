// Font baking and text layout through ImFontAtlas.
#include "engine/render/font_atlas.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>

#include "engine/core/log.h"

namespace engine {

namespace {

// Calls `f` with each code point of UTF-8 `text`, stopping at the first undecodable byte.
template <typename F>
void ForEachCodepoint(std::string_view text, F f) {
  // Advances by the byte length of each decoded character, so `f` runs once per character rather
  // than once per byte.
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, s, end);
    if (n <= 0) break;
    s += n;
    f(static_cast<ImWchar>(c));
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// ImFontAtlas, and the unique_ptr needs the full type to delete it.
FontAtlas::FontAtlas() : atlas_(std::make_unique<ImFontAtlas>()) {}

FontAtlas::~FontAtlas() = default;

bool FontAtlas::Build(const std::string& ttfPath, float pixelSize) {
  // Clearing destroys the atlas's fonts, so `font_` must be reset with it or it would dangle on a
  // rebuild.
  atlas_->Clear();
  font_ = nullptr;
  fallback_ = false;
  std::error_code ec;
  // With the error code, a path that can't be examined counts as missing instead of throwing.
  if (!ttfPath.empty() && std::filesystem::is_regular_file(ttfPath, ec)) {
    font_ = atlas_->AddFontFromFileTTF(ttfPath.c_str(), pixelSize);
  }
  if (!font_) {
    Log::Warning("Font not found, using the built-in font: " + ttfPath);
    ImFontConfig config;
    config.SizePixels = 13.0f;  // the built-in bitmap font's own size; it is scaled when drawn
    font_ = atlas_->AddFontDefault(&config);
    fallback_ = true;
  }
  if (!font_ || !atlas_->Build()) {
    Log::Error("Font could not be baked: " + ttfPath);
    font_ = nullptr;
    return false;
  }
  unsigned char* data = nullptr;
  int w = 0, h = 0;
  atlas_->GetTexDataAsRGBA32(&data, &w, &h);
  pixels_.width = w;
  pixels_.height = h;
  // The atlas owns `data`, so the pixels are copied, four bytes each. The cast comes first so the
  // product is computed in size_t: 512 by 256 gives 524288 bytes.
  pixels_.rgba.assign(data, data + static_cast<std::size_t>(w) * h * 4);
  return true;
}

void FontAtlas::ReleasePixels() {
  pixels_ = RgbaImage{};
  // Frees only the atlas's texture data; the glyph metrics and coordinates that Layout reads stay.
  atlas_->ClearTexData();
}

float FontAtlas::LineWidth(std::string_view line, float lineHeight) const {
  if (!font_) return 0.0f;
  // Converts baked pixels to the caller's units: baked at 48 with a line height of 0.12, the
  // factor is 0.0025 and an advance of 24 becomes 0.06.
  const float scale = lineHeight / font_->FontSize;
  float width = 0.0f;
  ForEachCodepoint(line, [&](ImWchar c) { width += font_->GetCharAdvance(c) * scale; });
  return width;
}

std::vector<GlyphQuad> FontAtlas::Layout(std::string_view text, float lineHeight, TextAlign align) const {
  std::vector<GlyphQuad> quads;
  Layout(text, lineHeight, align, quads);
  return quads;
}

void FontAtlas::Layout(std::string_view text, float lineHeight, TextAlign align, std::vector<GlyphQuad>& quads) const {
  // Cleared before the early return, so a reused list never keeps the previous text's quads.
  quads.clear();
  if (!font_ || text.empty()) return;
  const float scale = lineHeight / font_->FontSize;
  const auto lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
  // Top edge of the first line. Three lines of 0.2 start at 0.3, 0.1 and -0.1, and the block ends
  // at -0.3, centred on zero.
  float top = 0.5f * lineHeight * lines;
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    float width = LineWidth(line, lineHeight);
    // The whole line is measured before placing any glyph, as the start depends on its width: for
    // width 4, x begins at 0, -2 or -4.
    float x = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? -0.5f * width : -width;
    ForEachCodepoint(line, [&](ImWchar c) {
      const ImFontGlyph* g = font_->FindGlyph(c);
      if (!g) return;
      // Invisible glyphs such as spaces add no quad but still advance x.
      if (g->Visible) {
        // ImGui measures glyphs in pixels down from the line's top.
        quads.push_back({{x + g->X0 * scale, top - g->Y1 * scale},
                         {x + g->X1 * scale, top - g->Y0 * scale},
                         {g->U0, 1.0f - g->V1},
                         {g->U1, 1.0f - g->V0}});
      }
      x += g->AdvanceX * scale;
    });
    top -= lineHeight;
    if (nl == std::string_view::npos) break;
    // After a trailing newline `start` equals the text's size, which substr accepts; the last line
    // is then empty but still takes up height.
    start = nl + 1;
  }
}

}  // namespace engine
