// Draws the scene's canvases over the 3D view with Dear ImGui's draw lists: images (simple and
// filled), texts, button tints and minimap markers, laid out in the 1280x720 reference space and
// scaled to the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

struct ImDrawList;
struct ImDrawCmd;
struct ImFont;

namespace engine {

class World;
class GameObject;
class Image;
class RawImage;
class Canvas;
class Text;
struct UiRect;
struct UiPlacement;

class CanvasRenderer {
 public:
  // Maps a sprite path (under content/) to a GL texture name; 0 draws the plain colour.
  using TextureLookup = std::function<unsigned int(const std::string& spritePath)>;

  // Adds the interface fonts to the current ImGui context's atlas: the TrueType file at a few
  // sizes, or ImGui's built-in font when the file is missing (warning logged). Call before the
  // atlas is built (before the first ImGui frame). The atlas borrows the file's bytes from this
  // renderer: once per ImGui context, and the context is destroyed before the renderer.
  void AddFonts(const std::string& ttfPath);
  bool UsingFallbackFont() const { return fallback_; }

  // Draws every active canvas of `world`, lowest sorting order first, into `list`, for a window
  // of `screen` pixels. `targets` maps a RawImage's render-texture name to a GL texture (0: none).
  void Draw(World& world, ImDrawList& list, glm::vec2 screen, const TextureLookup& textures,
            const TextureLookup* targets = nullptr);

  // The baked font that draws `pixels` tall text best: the smallest one at least that big.
  ImFont* FontFor(float pixels) const;

 private:
  void DrawObject(GameObject& go, const UiPlacement& placement, ImDrawList& list);
  void DrawImage(const Image& image, const UiRect& px, ImDrawList& list);
  void DrawRawImage(const RawImage& image, const UiRect& px, ImDrawList& list);
  // `scale`: the object's own scale on its canvas (its and its parents' Transform scales).
  void DrawText(const Text& text, const UiRect& px, float scale, ImDrawList& list);
  void DrawMiniMap(GameObject& go, const UiRect& px, float scale, ImDrawList& list);
  // Plain colour fills switch to a shader without ImGui's texture lookup, and opaque ones also
  // switch blending off (callbacks in the draw list); anything textured switches back. Software
  // rasterisers pay per pixel for both.
  enum class Fill { Textured, Blended, Opaque };
  void UseFill(ImDrawList& list, Fill fill);
  static void BlendedCallback(const ImDrawList* list, const ImDrawCmd* cmd);
  static void OpaqueCallback(const ImDrawList* list, const ImDrawCmd* cmd);
  void SetUpFlat(bool blend);

  std::vector<ImFont*> fonts_;  // ascending size
  // Kept from frame to frame, so drawing allocates nothing once they have grown.
  struct Line {
    const char* begin;
    const char* end;
  };
  std::vector<Line> lines_;  // one text's wrapped lines
  std::vector<Canvas*> canvases_;
  // The font file, read once and lent to the atlas for every size (each would keep a copy).
  std::vector<unsigned char> ttf_;
  bool fallback_ = false;
  float scale_ = 1;
  glm::vec2 layout_{1280, 720};
  const TextureLookup* textures_ = nullptr;
  const TextureLookup* targets_ = nullptr;
  Fill fill_ = Fill::Textured;
  unsigned int flatProgram_ = 0;
  int flatProjection_ = -1;
  bool flatFailed_ = false;

 public:
  ~CanvasRenderer();
  // Frees the flat-fill shader; call while the GL context is current.
  void ReleaseGl();
};

}  // namespace engine
