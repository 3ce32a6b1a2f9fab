// Widget layout, state changes and the pointer hit test.
#include "engine/ui/widgets.h"

#include "engine/ui/button_helpers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

// The longer axis gets the extra room: a 2560x1080 window has scale min(2, 1.5) = 1.5 and so lays
// out at about 1707x720.
glm::vec2 Canvas::LayoutSize(glm::vec2 screen) {
  const float s = Scale(screen);
  return s > 0 ? screen / s : kReference;
}

// An empty window gives 1, so that dividing pixels by the scale stays finite.
float Canvas::Scale(glm::vec2 screen) {
  if (screen.x <= 0 || screen.y <= 0) return 1;
  return std::min(screen.x / kReference.x, screen.y / kReference.y);
}

Canvas* CanvasOf(const GameObject& go) { return go.GetComponentInParent<Canvas>(); }

namespace {

// The pivot sits at the top-left corner with scale 1, so local units and canvas units are the same
// here.
UiPlacement Root(glm::vec2 layout) { return {{{0, 0}, layout}, {0, 0}, {1, 1}}; }

// A Transform's scale as the interface reads it: x and y, and nothing that isn't a number.
glm::vec2 PlaneScale(const GameObject& go) {
  // A NaN or infinite scale becomes 0, which makes the placement Empty() and keeps Walk out of
  // that subtree.
  const glm::vec3 s = go.transform().LocalScale();
  return {std::isfinite(s.x) ? s.x : 0.0f, std::isfinite(s.y) ? s.y : 0.0f};
}

}  // namespace

UiRect UiPlacement::CanvasRect() const {
  const glm::vec2 a = ToCanvas(local.min), b = ToCanvas(local.max());
  const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  return {lo, hi - lo};
}

UiPlacement PlacementIn(const UiPlacement& parent, const GameObject& child, glm::vec2 layout) {
  // A nested canvas starts afresh: its parent's rect, origin and scale have no effect on it.
  if (child.GetComponent<Canvas>()) return Root(layout);
  // Scales multiply down the tree. The child's own scale goes into the result but not into its
  // origin, which the parent maps, so scaling a child leaves its pivot where it was.
  const glm::vec2 scale = parent.scale * PlaneScale(child);
  const auto* rt = child.GetComponent<RectTransform>();
  if (!rt) return {parent.local, parent.origin, scale};
  const UiRect& p = parent.local;
  const glm::vec2 aMin = p.min + rt->anchorMin * p.size;
  const glm::vec2 aMax = p.min + rt->anchorMax * p.size;
  // Anchors that coincide make sizeDelta the whole size; anchors spread apart make it a
  // difference. In a 200x100 parent, anchors 0 to 1 with a sizeDelta of (-20, -20) give 180x80.
  const glm::vec2 size = (aMax - aMin) + rt->sizeDelta;
  const glm::vec2 pivot = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition;
  // The rect is stored relative to the pivot: size 100x40 with pivot 0.5 starts at (-50, -20).
  return {{-size * rt->pivot, size}, parent.ToCanvas(pivot), scale};
}

// Recurses up to the nearest canvas or the topmost object, then places each level on the way back
// down.
UiPlacement PlacementOf(const GameObject& go, glm::vec2 layout) {
  const GameObject* p = go.parent();
  if (!p || go.GetComponent<Canvas>()) return PlacementIn(Root(layout), go, layout);
  return PlacementIn(PlacementOf(*p, layout), go, layout);
}

UiRect RectTransform::WorldRect(glm::vec2 layout) const { return PlacementOf(gameObject(), layout).CanvasRect(); }

UiRect RectOf(const GameObject& go, glm::vec2 layout) { return PlacementOf(go, layout).CanvasRect(); }

// std::clamp would let a NaN through, so it is turned into 0 first.
void Image::SetFillAmount(float f) { fillAmount_ = std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f); }

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("color", &Image::color)
      .Field("sprite", &Image::sprite)
      .Field("imageType", &Image::type)  // "type" names the component in a scene file
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillAmount", &Image::fillAmount_)
      .Field("raycastTarget", &Image::raycastTarget);
}

namespace {
// A widget takes input while it is interactable and live, and once its scene has started (before
// that its handlers may not be wired yet).
bool TakesInput(const Component& widget, bool interactable) {
  // An object that belongs to no scene is not held back by the started check.
  const Scene* scene = widget.gameObject().scene();
  return interactable && widget.isActiveAndEnabled() && (!scene || scene->started());
}
}  // namespace

bool Button::CanClick() const { return TakesInput(*this, interactable); }

bool Button::Click() {
  if (!CanClick()) return false;
  onClick.Invoke();
  return true;
}

float Slider::Clamp(float v) const {
  // NaN falls back to minValue. The limits are sorted because std::clamp needs low <= high, and a
  // slider may run backwards, say from 10 to 0.
  if (std::isnan(v)) v = minValue;
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  const float c = Clamp(v);
  // Compared after clamping, so dragging on past the end of the range raises no further events.
  if (c == value_) return;
  // Stored before the event, so a listener that reads value() gets the new one.
  value_ = c;
  onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clamp(v); }

float Slider::normalizedValue() const {
  // An empty range gives 0 instead of dividing by zero. A reversed range works too: from 10 to 0,
  // a value of 2.5 gives 0.75.
  return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

void Slider::Describe(TypeBuilder<Slider>& t) {
  t.Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("interactable", &Slider::interactable)
      .Field("value", &Slider::value_)
      .Field("onValueChanged", &Slider::onValueChanged);
}

// ---- hit test ----

namespace {

bool IsRaycastTarget(const GameObject& go) {
  if (auto* img = go.GetComponent<Image>(); img && img->enabled() && img->raycastTarget) return true;
  if (auto* txt = go.GetComponent<Text>(); txt && txt->enabled() && txt->raycastTarget) return true;
  // Counts even when greyed or without an image, so a disabled button still blocks what lies
  // beneath it.
  if (go.GetComponent<Button>() || go.GetComponent<Slider>()) return true;
  return false;
}

void Walk(GameObject& go, const UiPlacement& here, glm::vec2 point, glm::vec2 layout, GameObject*& top) {
  // Nothing under a zero scale has any area to hit.
  if (!go.activeInHierarchy() || here.Empty()) return;
  // Parents are tested before children and earlier siblings before later ones, and each hit
  // overwrites `top`, so the last one drawn wins. Children are walked even when the point is
  // outside the parent's rect.
  if (IsRaycastTarget(go) && here.CanvasRect().Contains(point)) top = &go;
  for (const auto& ch : go.children()) Walk(*ch, PlacementIn(here, *ch, layout), point, layout, top);
}

}  // namespace

std::vector<Canvas*> RootCanvasesInDrawOrder(World& world) {
  std::vector<Canvas*> canvases;
  RootCanvasesInDrawOrder(world, canvases);
  return canvases;
}

void RootCanvasesInDrawOrder(World& world, std::vector<Canvas*>& canvases) {
  canvases.clear();
  // A nested canvas is walked with its parent. The index gives the active scene's canvases
  // first, then the persistent root's, each in the order they were made.
  world.ForEachEnabled<Canvas>([&](Canvas& c) {
    const GameObject& g = c.gameObject();
    // The first test lists an object once even if it carries two canvases.
    if (g.GetComponent<Canvas>() == &c && !(g.parent() && CanvasOf(*g.parent()))) canvases.push_back(&c);
  });
  // Ties keep that order: an insertion sort is stable and needs no buffer (a handful of canvases).
  for (std::size_t i = 1; i < canvases.size(); ++i)
    for (std::size_t j = i; j > 0 && canvases[j]->sortingOrder < canvases[j - 1]->sortingOrder; --j)
      std::swap(canvases[j], canvases[j - 1]);
}

GameObject* RaycastTargetAt(World& world, glm::vec2 point, glm::vec2 layout) {
  GameObject* top = nullptr;
  // `top` carries over from canvas to canvas, so a hit on a higher sorting order replaces one
  // below.
  for (Canvas* c : RootCanvasesInDrawOrder(world))
    Walk(c->gameObject(), PlacementOf(c->gameObject(), layout), point, layout, top);
  return top;
}

Button* ButtonAt(World& world, glm::vec2 point, glm::vec2 layout) {
  GameObject* top = RaycastTargetAt(world, point, layout);
  if (!top) return nullptr;
  // Searching upwards lets a label or icon inside a button stand for it.
  Button* b = top->GetComponentInParent<Button>();
  return b && b->CanClick() ? b : nullptr;
}

void PointerInput::Process(World& world, glm::vec2 screen) {
  Input& in = world.input();
  const float scale = Canvas::Scale(screen);
  const glm::vec2 layout = Canvas::LayoutSize(screen);
  // In a 1920x1080 window the scale is 1.5, so pixel (960, 540) becomes (640, 360).
  auto toCanvas = [&](glm::vec2 p) { return p / scale; };

  bool down = in.GetMouseButtonDown(0), up = in.GetMouseButtonUp(0), held = in.GetMouseButton(0);
  glm::vec2 pos = toCanvas(in.MousePosition());
  // A first finger acts as the pointer, so a phone build plays the same.
  for (const Touch& t : in.Touches()) {
    // The first touch replaces the mouse state entirely; further fingers are ignored.
    pos = toCanvas(t.position);
    down = t.phase == Touch::Phase::Began;
    up = t.phase == Touch::Phase::Ended;
    held = !up;
    break;
  }

  if (down) {
    GameObject* top = RaycastTargetAt(world, pos, layout);
    Button* b = top ? top->GetComponentInParent<Button>() : nullptr;
    if (b && b->CanClick()) {
      pressed_ = b;
      b->pressed = true;
    }
    Slider* s = top ? top->GetComponentInParent<Slider>() : nullptr;
    // The drag starts before the block below runs, so a press on the track moves the slider in the
    // same call.
    if (s && TakesInput(*s, s->interactable)) dragging_ = s;
  }
  // The release frame counts too, so the slider ends where the pointer let go.
  if (Slider* s = dragging_.Get(); s && (held || up)) {
    const UiRect r = RectOf(s->gameObject(), layout);
    // On a track starting at x = 100 and 200 wide, a pointer at 150 gives 0.25, which is 2.5 on a
    // 0 to 10 slider. Past either edge it stays at that end.
    if (r.size.x > 0) s->SetValue(s->minValue + (s->maxValue - s->minValue) * std::clamp((pos.x - r.min.x) / r.size.x, 0.0f, 1.0f));
  }
  if (up) {
    if (Button* b = pressed_.Get()) {
      // Cleared before Click(), so handlers find the button already released.
      b->pressed = false;
      // The button must be the topmost target again at release; sliding off it before letting go
      // cancels the click.
      if (ButtonAt(world, pos, layout) == b) b->Click();
    }
    // Both are dropped on every release, clicked or not, so nothing carries over into the next
    // press.
    pressed_.Reset();
    dragging_.Reset();
  }
}

void RegisterUiTypes() {
  RegisterComponent<Canvas>("Canvas");
  RegisterComponent<RectTransform>("RectTransform");
  RegisterComponent<Image>("Image");
  RegisterComponent<RawImage>("RawImage");
  RegisterComponent<Text>("Text");
  RegisterComponent<Button>("Button");
  RegisterComponent<Slider>("Slider");
  RegisterComponent<SpriteRenderer>("SpriteRenderer");
  RegisterComponent<TextMesh>("TextMesh");
  // Brings in KeyShortcut and StateLabel, so one call covers the button helpers as well.
  RegisterButtonHelperTypes();
}

}  // namespace engine
