// User-interface widgets as scene components: canvas, rect transforms, images, texts, buttons, sliders,
// and the world-space sprites and 3D texts of the cockpit. Drawing lives in the window backend.
//
// Canvas space is the 1280x720 reference layout, origin top-left, y down. A canvas is stretched
// uniformly to the window (the smaller of the two ratios); the other axis gains room, so anchors at
// the edges stay at the edges.
//
// An object's Transform scale (x and y; the interface has no depth, so z is ignored) shrinks or grows
// it and everything under it about its pivot, in layout, drawing and the hit test alike.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/reflection.h"
#include "engine/core/ui_event.h"

namespace engine {

struct UiRect {
  glm::vec2 min{0}, size{0};
  glm::vec2 max() const { return min + size; }
  glm::vec2 center() const { return min + size * 0.5f; }
  // An empty rect (a zero scale) contains nothing, not even its own corner.
  bool Contains(glm::vec2 p) const {
    return size.x > 0 && size.y > 0 && p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
};

class Canvas : public Component {
 public:
  static constexpr glm::vec2 kReference{1280, 720};
  int sortingOrder = 0;

  // The layout size for a window: the reference size grown along the roomier axis.
  static glm::vec2 LayoutSize(glm::vec2 screen);
  static float Scale(glm::vec2 screen);
  static void Describe(TypeBuilder<Canvas>& t) { t.Field("sortingOrder", &Canvas::sortingOrder); }
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f};
  glm::vec2 anchoredPosition{0}, sizeDelta{100, 100};

  // The rect in canvas space, for a canvas laid out at `layout` (see Canvas::LayoutSize), scales included.
  UiRect WorldRect(glm::vec2 layout = Canvas::kReference) const;
  static void Describe(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
  }
};

// Where an object lies on its canvas: its rect in its own units around its pivot (the local origin),
// and the map from those units to canvas space, which carries the scales of it and its parents.
struct UiPlacement {
  UiRect local;
  glm::vec2 origin{0};  // canvas position of the pivot
  glm::vec2 scale{1};   // canvas units per local unit
  glm::vec2 ToCanvas(glm::vec2 p) const { return origin + p * scale; }
  UiRect CanvasRect() const;  // ordered corners, so a mirrored scale still gives a positive size
  bool Empty() const { return scale.x == 0 || scale.y == 0; }
};

// A canvas fills the layout. An object with a RectTransform is placed by its anchors in its
// parent's rect and scaled about its pivot; one without takes its parent's rect, scaled about the
// parent's pivot.
UiPlacement PlacementOf(const GameObject& go, glm::vec2 layout = Canvas::kReference);
// The same for `child` when its parent's placement is known: walks down the tree use this.
UiPlacement PlacementIn(const UiPlacement& parent, const GameObject& child, glm::vec2 layout = Canvas::kReference);

// The rect of any object under a canvas, in canvas space: PlacementOf(go).CanvasRect().
UiRect RectOf(const GameObject& go, glm::vec2 layout = Canvas::kReference);
Canvas* CanvasOf(const GameObject& go);

enum class ImageType { Simple, Filled };
constexpr auto EnumEntries(ImageType) { return std::array{std::pair{ImageType::Simple, "Simple"}, std::pair{ImageType::Filled, "Filled"}}; }
enum class FillMethod { Horizontal, Vertical, Radial360 };
constexpr auto EnumEntries(FillMethod) {
  return std::array{std::pair{FillMethod::Horizontal, "Horizontal"}, std::pair{FillMethod::Vertical, "Vertical"},
                    std::pair{FillMethod::Radial360, "Radial360"}};
}

class Image : public Component {
 public:
  Color color;
  AssetPath sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  bool raycastTarget = true;

  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float f);  // clamped to 0..1
  static void Describe(TypeBuilder<Image>& t);

 private:
  float fillAmount_ = 1;
};

// A picture drawn by a camera (see Camera::targetTexture): the render texture of that name, tinted
// by `color`, its part `uvRect` (x, y, width, height in 0..1 from the bottom-left; a negative width
// mirrors it) stretched over the rect. Where there is no such picture (headless, or before the
// camera's first frame) the rect is drawn in `color` alone. It takes no clicks.
class RawImage : public Component {
 public:
  std::string texture;
  Color color{1, 1, 1, 1};
  glm::vec4 uvRect{0, 0, 1, 1};
  static void Describe(TypeBuilder<RawImage>& t) {
    t.Field("texture", &RawImage::texture).Field("color", &RawImage::color).Field("uvRect", &RawImage::uvRect);
  }
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
constexpr auto EnumEntries(TextAnchor) {
  using A = TextAnchor;
  return std::array{std::pair{A::UpperLeft, "UpperLeft"},     std::pair{A::UpperCenter, "UpperCenter"},
                    std::pair{A::UpperRight, "UpperRight"},   std::pair{A::MiddleLeft, "MiddleLeft"},
                    std::pair{A::MiddleCenter, "MiddleCenter"}, std::pair{A::MiddleRight, "MiddleRight"},
                    std::pair{A::LowerLeft, "LowerLeft"},     std::pair{A::LowerCenter, "LowerCenter"},
                    std::pair{A::LowerRight, "LowerRight"}};
}

class Text : public Component {
 public:
  std::string text;
  Color color{0.1f, 0.1f, 0.1f, 1};
  int fontSize = 24;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool raycastTarget = false;
  static void Describe(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text).Field("color", &Text::color).Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment).Field("raycastTarget", &Text::raycastTarget);
  }
};

class Button : public Component {
 public:
  bool interactable = true;
  UIEvent onClick;
  Color normalColor{1, 1, 1, 1}, pressedColor{0.78f, 0.78f, 0.78f, 1}, disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // What a click does: nothing when the button is not interactable, disabled or inactive, or
  // while its scene has not started (its handlers may not be wired yet).
  bool Click();
  bool CanClick() const;
  bool pressed = false;  // held down by the pointer, for drawing
  static void Describe(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable).Field("onClick", &Button::onClick)
        .Field("normalColor", &Button::normalColor).Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor);
  }
};

class Slider : public Component {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  UIEvent onValueChanged;

  float value() const { return value_; }
  // Clamped (and rounded for whole numbers); listeners hear only real changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  static void Describe(TypeBuilder<Slider>& t);

 private:
  float Clamp(float v) const;
  float value_ = 0;
};

// A flat sprite placed in the world (cockpit lamps): colour alpha dims or lights it.
class SpriteRenderer : public Component {
 public:
  Color color;
  AssetPath sprite;
  glm::vec2 size{0.1f, 0.1f};
  static void Describe(TypeBuilder<SpriteRenderer>& t) {
    t.Field("color", &SpriteRenderer::color).Field("sprite", &SpriteRenderer::sprite).Field("size", &SpriteRenderer::size);
  }
};

// Text drawn in the world (cockpit speed and radio displays).
class TextMesh : public Component {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float characterSize = 0.05f;
  static void Describe(TypeBuilder<TextMesh>& t) {
    t.Field("text", &TextMesh::text).Field("color", &TextMesh::color).Field("characterSize", &TextMesh::characterSize);
  }
};

// Canvases that are not inside another canvas, lowest sorting order first (drawn first).
std::vector<Canvas*> RootCanvasesInDrawOrder(World& world);
void RootCanvasesInDrawOrder(World& world, std::vector<Canvas*>& out);  // into a list kept by the caller

// Finds what a pointer at `point` (canvas space, laid out at `layout`) would press: the topmost
// raycast target, if it is an interactable button or inside one. Later siblings and higher
// canvas sorting orders draw on top.
Button* ButtonAt(World& world, glm::vec2 point, glm::vec2 layout = Canvas::kReference);
// The topmost raycast target's object under a point, button or not (a panel blocks what's below).
GameObject* RaycastTargetAt(World& world, glm::vec2 point, glm::vec2 layout = Canvas::kReference);

// Pointer and touch input into widgets: press on a button, release over it to click; a slider
// follows the pointer while held. The window backend and the headless runner both feed it.
class PointerInput {
 public:
  // `screen` is the window size in pixels; positions in Input are window pixels.
  void Process(World& world, glm::vec2 screen);

 private:
  Ref<Button> pressed_;
  Ref<Slider> dragging_;
};

void RegisterUiTypes();

}  // namespace engine
