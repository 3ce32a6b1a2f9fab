// Widget layout, state changes and the pointer hit test.
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

glm::vec2 Canvas::LayoutSize(glm::vec2 screen) {
  const float s = Scale(screen);
  return s > 0 ? screen / s : kReference;
}

float Canvas::Scale(glm::vec2 screen) {
  if (screen.x <= 0 || screen.y <= 0) return 1;
  return std::min(screen.x / kReference.x, screen.y / kReference.y);
}

Canvas* CanvasOf(const GameObject& go) { return go.GetComponentInParent<Canvas>(); }

static UiRect ParentRect(const GameObject& go, glm::vec2 layout) {
  const GameObject* p = go.parent();
  if (!p || go.GetComponent<Canvas>()) return {{0, 0}, layout};
  return RectOf(*p, layout);
}

UiRect RectTransform::WorldRect(glm::vec2 layout) const {
  const UiRect parent = ParentRect(gameObject(), layout);
  const glm::vec2 aMin = parent.min + anchorMin * parent.size;
  const glm::vec2 aMax = parent.min + anchorMax * parent.size;
  const glm::vec2 size = (aMax - aMin) + sizeDelta;
  const glm::vec2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition;
  return {pivotPos - size * pivot, size};
}

UiRect RectOf(const GameObject& go, glm::vec2 layout) {
  if (go.GetComponent<Canvas>()) return {{0, 0}, layout};
  if (auto* rt = go.GetComponent<RectTransform>()) return rt->WorldRect(layout);
  return ParentRect(go, layout);
}

void Image::SetFillAmount(float f) { fillAmount_ = std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f); }

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("color", &Image::color)
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillAmount", &Image::fillAmount_)
      .Field("raycastTarget", &Image::raycastTarget);
}

bool Button::Click() {
  if (!CanClick()) return false;
  onClick.Invoke();
  return true;
}

float Slider::Clamp(float v) const {
  if (std::isnan(v)) v = minValue;
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  const float c = Clamp(v);
  if (c == value_) return;
  value_ = c;
  onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clamp(v); }

float Slider::normalizedValue() const {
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
  if (go.GetComponent<Button>() || go.GetComponent<Slider>()) return true;
  return false;
}

void Walk(GameObject& go, glm::vec2 point, glm::vec2 layout, GameObject*& top) {
  if (!go.activeInHierarchy()) return;
  if (IsRaycastTarget(go) && RectOf(go, layout).Contains(point)) top = &go;
  for (const auto& ch : go.children()) Walk(*ch, point, layout, top);
}

}  // namespace

std::vector<Canvas*> RootCanvasesInDrawOrder(World& world) {
  std::vector<Canvas*> canvases;
  // A nested canvas is walked with its parent. The index gives the active scene's canvases
  // first, then the persistent root's, each in the order they were made.
  world.ForEachEnabled<Canvas>([&](Canvas& c) {
    const GameObject& g = c.gameObject();
    if (g.GetComponent<Canvas>() == &c && !(g.parent() && CanvasOf(*g.parent()))) canvases.push_back(&c);
  });
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

GameObject* RaycastTargetAt(World& world, glm::vec2 point, glm::vec2 layout) {
  GameObject* top = nullptr;
  for (Canvas* c : RootCanvasesInDrawOrder(world)) Walk(c->gameObject(), point, layout, top);
  return top;
}

Button* ButtonAt(World& world, glm::vec2 point, glm::vec2 layout) {
  GameObject* top = RaycastTargetAt(world, point, layout);
  if (!top) return nullptr;
  Button* b = top->GetComponentInParent<Button>();
  return b && b->CanClick() ? b : nullptr;
}

void PointerInput::Process(World& world, glm::vec2 screen) {
  Input& in = world.input();
  const float scale = Canvas::Scale(screen);
  const glm::vec2 layout = Canvas::LayoutSize(screen);
  auto toCanvas = [&](glm::vec2 p) { return p / scale; };

  bool down = in.GetMouseButtonDown(0), up = in.GetMouseButtonUp(0), held = in.GetMouseButton(0);
  glm::vec2 pos = toCanvas(in.MousePosition());
  // A first finger acts as the pointer, so a phone build plays the same.
  for (const Touch& t : in.Touches()) {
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
    if (s && s->interactable && s->isActiveAndEnabled()) dragging_ = s;
  }
  if (Slider* s = dragging_.Get(); s && (held || up)) {
    const UiRect r = RectOf(s->gameObject(), layout);
    if (r.size.x > 0) s->SetValue(s->minValue + (s->maxValue - s->minValue) * std::clamp((pos.x - r.min.x) / r.size.x, 0.0f, 1.0f));
  }
  if (up) {
    if (Button* b = pressed_.Get()) {
      b->pressed = false;
      if (ButtonAt(world, pos, layout) == b) b->Click();
    }
    pressed_.Reset();
    dragging_.Reset();
  }
}

void RegisterUiTypes() {
  RegisterComponent<Canvas>("Canvas");
  RegisterComponent<RectTransform>("RectTransform");
  RegisterComponent<Image>("Image");
  RegisterComponent<Text>("Text");
  RegisterComponent<Button>("Button");
  RegisterComponent<Slider>("Slider");
  RegisterComponent<SpriteRenderer>("SpriteRenderer");
  RegisterComponent<TextMesh>("TextMesh");
}

}  // namespace engine
