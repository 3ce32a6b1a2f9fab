// The contrast check: each text against the composite of its ancestors' images.
#include "engine/ui/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

float Linear(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Color Over(Color top, Color under) {
  const float a = std::clamp(top.a, 0.0f, 1.0f);
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

constexpr float kOpaque = 0.995f;

}  // namespace

float RelativeLuminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

float ContrastRatio(Color a, Color b) {
  const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

float RequiredContrast(int fontSize) { return fontSize >= 24 ? 3.0f : 4.5f; }

float TextContrast(const Text& text) {
  // The images under the text, nearest first, down to the first opaque one.
  std::vector<Color> layers;
  bool opaque = false;
  for (const GameObject* go = &text.gameObject(); go && !opaque; go = go->parent()) {
    const Image* image = go->GetComponent<Image>();
    if (!image || !image->enabled() || image->color.a <= 0.0f) continue;
    layers.push_back(image->color);
    opaque = image->color.a >= kOpaque;
  }
  if (layers.empty()) return 0.0f;
  float worst = 1e9f;
  for (Color world : {Color{0, 0, 0, 1}, Color{1, 1, 1, 1}}) {
    Color back = world;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) back = Over(*it, back);
    worst = std::min(worst, ContrastRatio(Over(text.color, back), back));
    if (opaque) break;  // the world behind does not show
  }
  return worst;
}

Color BackgroundUnder(const Text& text) {
  // The layers from the text down to the first opaque one, blended back to front; kept on the
  // stack, since the cab's buttons ask this every frame.
  constexpr int kMostLayers = 32;
  Color layers[kMostLayers];
  int n = 0;
  for (const GameObject* go = &text.gameObject(); go; go = go->parent()) {
    const Image* image = go->GetComponent<Image>();
    if (!image || !image->enabled() || image->color.a <= 0.0f) continue;
    if (n == kMostLayers) break;  // deeper than any interface: the nearest layers decide
    layers[n++] = image->color;
    if (image->color.a >= kOpaque) break;
  }
  Color back{0, 0, 0, 1};
  while (n > 0) back = Over(layers[--n], back);
  return back;
}

Color ReadableTextOn(Color background) {
  constexpr Color kInk{0.05f, 0.05f, 0.05f, 1}, kWhite{1, 1, 1, 1};
  return ContrastRatio(kInk, background) > ContrastRatio(kWhite, background) ? kInk : kWhite;
}

void MakeTextsReadable(GameObject& root) {
  // Walked in place, inactive children too, so a frame that calls it makes no list.
  for (const auto& c : root.components())
    if (auto* text = dynamic_cast<Text*>(c.get())) text->color = ReadableTextOn(BackgroundUnder(*text));
  for (size_t i = 0; i < root.childCount(); ++i) MakeTextsReadable(*root.GetChild(i));
}

int CheckTextContrast(const Scene& scene, const std::function<void(const std::string&)>& report) {
  int faults = 0;
  for (const auto& root : scene.roots())
    for (const Text* text : root->GetComponentsInChildren<Text>(true)) {
      const float ratio = TextContrast(*text);
      if (ratio <= 0.0f) continue;
      const float needed = RequiredContrast(text->fontSize);
      if (ratio + 1e-3f >= needed) continue;
      char line[160];
      std::snprintf(line, sizeof line, ": text contrast %.2f:1 on its background, below %.1f:1 for %d px", ratio,
                    needed, text->fontSize);
      report(text->gameObject().Path() + line);
      ++faults;
    }
  return faults;
}

}  // namespace engine
