// Canvas drawing with ImGui draw lists.
#include "engine/render/canvas_renderer.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <glm/gtc/constants.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

ImU32 ToU32(const Color& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

ImTextureID AsTexture(unsigned int gl) { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(gl)); }

// Pixel sizes baked for the interface; text in between is drawn from the next size up.
constexpr float kFontSizes[] = {14, 20, 28, 40, 56, 80};

// The point where a ray from the rect's centre at `angle` (clockwise from straight down, on a
// screen whose y grows downwards) leaves the rect.
ImVec2 EdgePoint(const UiRect& r, float angle) {
  const glm::vec2 c = r.center(), h = r.size * 0.5f;
  const glm::vec2 d{-std::sin(angle), std::cos(angle)};
  float t = FLT_MAX;
  if (std::fabs(d.x) > 1e-6f) t = std::min(t, h.x / std::fabs(d.x));
  if (std::fabs(d.y) > 1e-6f) t = std::min(t, h.y / std::fabs(d.y));
  return {c.x + d.x * t, c.y + d.y * t};
}

}  // namespace

CanvasRenderer::~CanvasRenderer() = default;

void CanvasRenderer::ReleaseGl() {
  if (flatProgram_) glDeleteProgram(flatProgram_);
  flatProgram_ = 0;
  flatProjection_ = -1;
}

void CanvasRenderer::UseFill(ImDrawList& list, Fill fill) {
  if (fill == fill_ || flatFailed_) return;
  switch (fill) {
    case Fill::Textured: list.AddCallback(ImDrawCallback_ResetRenderState, nullptr); break;
    case Fill::Blended: list.AddCallback(&CanvasRenderer::BlendedCallback, this); break;
    case Fill::Opaque: list.AddCallback(&CanvasRenderer::OpaqueCallback, this); break;
  }
  fill_ = fill;
}

void CanvasRenderer::BlendedCallback(const ImDrawList*, const ImDrawCmd* cmd) {
  static_cast<CanvasRenderer*>(cmd->UserCallbackData)->SetUpFlat(true);
}

void CanvasRenderer::OpaqueCallback(const ImDrawList*, const ImDrawCmd* cmd) {
  static_cast<CanvasRenderer*>(cmd->UserCallbackData)->SetUpFlat(false);
}

void CanvasRenderer::SetUpFlat(bool blend) {
  if (blend) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  if (!flatProgram_ && !flatFailed_) {
    // Same attribute slots as ImGui's own program, which is bound when the first callback runs.
    const auto program = static_cast<GLuint>(current);
    const GLint pos = glGetAttribLocation(program, "Position"), col = glGetAttribLocation(program, "Color");
    const char* vs =
        "#version 330 core\nuniform mat4 ProjMtx;\nin vec2 Position;\nin vec4 Color;\nout vec4 Frag_Color;\n"
        "void main() { Frag_Color = Color; gl_Position = ProjMtx * vec4(Position, 0.0, 1.0); }\n";
    const char* fs =
        "#version 330 core\nin vec4 Frag_Color;\nout vec4 Out_Color;\nvoid main() { Out_Color = Frag_Color; }\n";
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    if (pos >= 0) glBindAttribLocation(p, static_cast<GLuint>(pos), "Position");
    if (col >= 0) glBindAttribLocation(p, static_cast<GLuint>(col), "Color");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok || pos < 0 || col < 0) {
      Log::Warning("Flat interface shader unavailable; fills use ImGui's own");
      glDeleteProgram(p);
      flatFailed_ = true;
      return;
    }
    flatProgram_ = p;
    flatProjection_ = glGetUniformLocation(p, "ProjMtx");
  }
  if (!flatProgram_) return;
  // ImGui's orthographic projection over the display rect.
  const ImDrawData* data = ImGui::GetDrawData();
  const float l = data->DisplayPos.x, r = data->DisplayPos.x + data->DisplaySize.x;
  const float t = data->DisplayPos.y, b = data->DisplayPos.y + data->DisplaySize.y;
  const float ortho[16] = {2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1, 0,
                           (r + l) / (l - r), (t + b) / (b - t), 0, 1};
  glUseProgram(flatProgram_);
  glUniformMatrix4fv(flatProjection_, 1, GL_FALSE, ortho);
}

void CanvasRenderer::AddFonts(const std::string& ttfPath) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  fonts_.clear();
  fallback_ = false;
  ttf_.clear();
  std::error_code ec;
  if (std::filesystem::is_regular_file(ttfPath, ec)) {
    std::ifstream in(ttfPath, std::ios::binary);
    ttf_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!ttf_.empty())
    for (float size : kFontSizes) {
      ImFontConfig config;
      config.OversampleH = 1;  // the atlas stays small; scaling between sizes smooths enough
      config.FontDataOwnedByAtlas = false;
      if (ImFont* f = atlas->AddFontFromMemoryTTF(ttf_.data(), int(ttf_.size()), size, &config)) fonts_.push_back(f);
    }
  if (fonts_.empty()) {
    Log::Warning("Interface font not found, using the built-in font: " + ttfPath);
    fonts_.push_back(atlas->AddFontDefault());
    fallback_ = true;
  }
}

ImFont* CanvasRenderer::FontFor(float pixels) const {
  if (fonts_.empty()) return ImGui::GetFont();
  for (ImFont* f : fonts_)
    if (f->FontSize >= pixels) return f;
  return fonts_.back();
}

void CanvasRenderer::Draw(World& world, ImDrawList& list, glm::vec2 screen, const TextureLookup& textures,
                          const TextureLookup* targets) {
  scale_ = Canvas::Scale(screen);
  layout_ = Canvas::LayoutSize(screen);
  textures_ = &textures;
  targets_ = targets;
  // The same canvases in the same order as the hit test walks them.
  RootCanvasesInDrawOrder(world, canvases_);
  for (Canvas* c : canvases_) DrawObject(c->gameObject(), PlacementOf(c->gameObject(), layout_), list);
  textures_ = nullptr;
  targets_ = nullptr;
}

void CanvasRenderer::DrawObject(GameObject& go, const UiPlacement& placement, ImDrawList& list) {
  // A zero scale hides the object and everything under it, as the hit test skips them.
  if (!go.activeInHierarchy() || placement.Empty()) return;
  const UiRect canvasRect = placement.CanvasRect();
  const UiRect px{canvasRect.min * scale_, canvasRect.size * scale_};
  // Text and markers follow the vertical scale, as a glyph's height does.
  const float own = std::fabs(placement.scale.y);
  if (auto* image = go.GetComponent<Image>(); image && image->enabled()) DrawImage(*image, px, list);
  if (auto* raw = go.GetComponent<RawImage>(); raw && raw->enabled()) DrawRawImage(*raw, px, list);
  if (auto* text = go.GetComponent<Text>(); text && text->enabled()) DrawText(*text, px, own, list);
  if (go.GetComponent<MiniMap>()) DrawMiniMap(go, px, own, list);
  // Later children draw over earlier ones, as the hit test assumes.
  for (std::size_t i = 0; i < go.childCount(); ++i) {
    GameObject& child = *go.GetChild(i);
    DrawObject(child, PlacementIn(placement, child, layout_), list);
  }
}

void CanvasRenderer::DrawRawImage(const RawImage& image, const UiRect& px, ImDrawList& list) {
  if (image.color.a <= 0.0f || px.size.x <= 0 || px.size.y <= 0) return;
  const unsigned int gl = targets_ && !image.texture.empty() ? (*targets_)(image.texture) : 0u;
  const ImU32 col = ToU32(image.color);
  const ImVec2 p0(px.min.x, px.min.y), p1(px.max().x, px.max().y);
  if (!gl) {
    UseFill(list, image.color.a >= 1.0f ? Fill::Opaque : Fill::Blended);
    list.AddRectFilled(p0, p1, col);
    return;
  }
  // Render textures are bottom row first, as loaded ones are: the rect's top is v = y + height.
  const glm::vec4 r = image.uvRect;
  UseFill(list, Fill::Textured);
  list.AddImage(AsTexture(gl), p0, p1, ImVec2(r.x, r.y + r.w), ImVec2(r.x + r.z, r.y), col);
}

void CanvasRenderer::DrawImage(const Image& image, const UiRect& px, ImDrawList& list) {
  Color color = image.color;
  // A button tints its own image: pressed, or greyed out when it can't be clicked.
  if (auto* button = image.GetComponent<Button>()) {
    const Color& tint = !button->CanClick() ? button->disabledColor : button->pressed ? button->pressedColor
                                                                                      : button->normalColor;
    color = Multiply(color, tint);
  }
  if (color.a <= 0.0f || px.size.x <= 0 || px.size.y <= 0) return;
  const ImU32 col = ToU32(color);
  const unsigned int gl = image.sprite.empty() ? 0u : (*textures_)(image.sprite.path);
  const ImVec2 p0(px.min.x, px.min.y), p1(px.max().x, px.max().y);
  // Textures are stored bottom row first, so v runs from 1 at the top to 0 at the bottom.
  UseFill(list, gl ? Fill::Textured : color.a >= 1.0f ? Fill::Opaque : Fill::Blended);
  auto quad = [&](ImVec2 a, ImVec2 b, ImVec2 uvA, ImVec2 uvB) {
    if (gl) list.AddImage(AsTexture(gl), a, b, uvA, uvB, col);
    else list.AddRectFilled(a, b, col);
  };
  if (image.type != ImageType::Filled) {
    quad(p0, p1, {0, 1}, {1, 0});
    return;
  }
  const float fill = image.fillAmount();
  if (fill <= 0.0f) return;
  switch (image.fillMethod) {
    case FillMethod::Horizontal:  // from the left
      quad(p0, {p0.x + (p1.x - p0.x) * fill, p1.y}, {0, 1}, {fill, 0});
      break;
    case FillMethod::Vertical:  // from the bottom
      quad({p0.x, p1.y - (p1.y - p0.y) * fill}, p1, {0, fill}, {1, 0});
      break;
    case FillMethod::Radial360: {
      // Clockwise from the bottom: a fan from the centre over the rect's edge, with the corners
      // it passes as extra points so the edge stays straight.
      const float end = fill * glm::two_pi<float>();
      std::vector<float> angles{0.0f};
      const glm::vec2 h = px.size * 0.5f;
      for (glm::vec2 corner : {glm::vec2(-h.x, h.y), glm::vec2(-h.x, -h.y), glm::vec2(h.x, -h.y), glm::vec2(h.x, h.y)}) {
        float a = std::atan2(-corner.x, corner.y);
        if (a < 0) a += glm::two_pi<float>();
        if (a < end) angles.push_back(a);
      }
      angles.push_back(end);
      std::sort(angles.begin(), angles.end());
      const ImVec2 c(px.center().x, px.center().y);
      auto uv = [&](ImVec2 p) { return ImVec2((p.x - p0.x) / (p1.x - p0.x), 1.0f - (p.y - p0.y) / (p1.y - p0.y)); };
      const int tris = static_cast<int>(angles.size()) - 1;
      if (gl) list.PushTextureID(AsTexture(gl));
      const ImVec2 white = gl ? ImVec2(0, 0) : ImGui::GetFontTexUvWhitePixel();
      list.PrimReserve(tris * 3, tris * 3);
      for (int i = 0; i < tris; ++i) {
        const ImVec2 a = EdgePoint(px, angles[i]), b = EdgePoint(px, angles[i + 1]);
        list.PrimVtx(c, gl ? uv(c) : white, col);
        list.PrimVtx(a, gl ? uv(a) : white, col);
        list.PrimVtx(b, gl ? uv(b) : white, col);
      }
      if (gl) list.PopTextureID();
      break;
    }
  }
}

void CanvasRenderer::DrawText(const Text& text, const UiRect& px, float scale, ImDrawList& list) {
  if (text.text.empty() || text.color.a <= 0.0f || scale <= 0.0f) return;
  const float size = std::max(1.0f, static_cast<float>(text.fontSize) * scale_ * scale);
  ImFont* font = FontFor(size);
  const float fontScale = size / font->FontSize;
  const ImU32 col = ToU32(text.color);

  // Wrapped at the rect's width, like the engine's default text settings.
  std::vector<Line>& lines = lines_;
  lines.clear();
  const char* s = text.text.c_str();
  const char* end = s + text.text.size();
  const float wrap = std::max(1.0f, px.size.x);
  while (s < end) {
    const char* nl = std::find(s, end, '\n');
    const char* lineEnd = font->CalcWordWrapPositionA(fontScale, s, nl, wrap);
    if (lineEnd == s && s < nl) {
      // A word wider than the rect still advances, by one whole UTF-8 character.
      lineEnd = s + 1;
      while (lineEnd < nl && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80) ++lineEnd;
    }
    lines.push_back({s, lineEnd});
    s = lineEnd;
    while (s < nl && *s == ' ') ++s;  // a wrapped line starts at its next word
    if (s == nl && nl < end) ++s;
  }
  if (text.text.back() == '\n') lines.push_back({end, end});

  const int anchor = static_cast<int>(text.alignment);
  const int column = anchor % 3, row = anchor / 3;  // left/center/right, upper/middle/lower
  UseFill(list, Fill::Textured);
  const float total = size * static_cast<float>(lines.size());
  float y = row == 0 ? px.min.y : row == 1 ? px.center().y - total * 0.5f : px.max().y - total;
  for (const Line& line : lines) {
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.begin, line.end).x;
    const float x = column == 0 ? px.min.x : column == 1 ? px.center().x - w * 0.5f : px.max().x - w;
    list.AddText(font, size, ImVec2(std::round(x), std::round(y)), col, line.begin, line.end);
    y += size;
  }
}

void CanvasRenderer::DrawMiniMap(GameObject& go, const UiRect& px, float scale, ImDrawList& list) {
  auto* map = go.GetComponent<MiniMap>();
  if (!map || !map->isActiveAndEnabled()) return;
  UseFill(list, Fill::Textured);
  list.PushClipRect(ImVec2(px.min.x, px.min.y), ImVec2(px.max().x, px.max().y), true);
  for (const MiniMap::Marker& m : map->Markers()) {
    if (!m.inside && !m.item->keepAtEdge) continue;
    const float half = m.item->iconSize * scale_ * scale * 0.5f;
    // Kept whole inside the frame, so a far item's icon on the edge is not cut in half.
    const glm::vec2 point = MiniMap::AtEdge(m.point, half / std::max(std::min(px.size.x, px.size.y) * 0.5f, 1.0f));
    const glm::vec2 at = px.center() + glm::vec2(point.x, -point.y) * px.size * 0.5f;
    const ImU32 col = ToU32(m.item->iconColor);
    const unsigned int gl = m.item->icon.empty() ? 0u : (*textures_)(m.item->icon.path);
    // Corners turned by the marker's angle (clockwise on the map).
    const float a = glm::radians(m.angle), c = std::cos(a), s = std::sin(a);
    auto corner = [&](float x, float y) { return ImVec2(at.x + x * c - y * s, at.y + x * s + y * c); };
    const ImVec2 q[4] = {corner(-half, -half), corner(half, -half), corner(half, half), corner(-half, half)};
    if (gl) {
      list.AddImageQuad(AsTexture(gl), q[0], q[1], q[2], q[3], {0, 1}, {1, 1}, {1, 0}, {0, 0}, col);
    } else if (m.item->rotateWithObject) {
      list.AddTriangleFilled(corner(0, -half), corner(half * 0.8f, half), corner(-half * 0.8f, half), col);
    } else {
      list.AddCircleFilled(ImVec2(at.x, at.y), half, col);
    }
  }
  list.PopClipRect();
}

}  // namespace engine
