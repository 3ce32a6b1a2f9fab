// How readable a UI text is on what it is drawn on: the WCAG contrast ratio of its colour
// against the images under it, and a scene check that names every text that falls short.
#pragma once

#include <functional>
#include <string>

#include "engine/core/color.h"

namespace engine {

class GameObject;
class Scene;
class Text;

// Relative luminance of an sRGB colour (its alpha ignored), 0 for black to 1 for white.
float RelativeLuminance(Color c);
// (lighter + 0.05) / (darker + 0.05): 1 for the same colour, 21 for black on white.
float ContrastRatio(Color a, Color b);
// Large text (24 px and up) needs 3:1, the rest 4.5:1.
float RequiredContrast(int fontSize);

// The worst contrast of `text` against the images it sits on, with the images' and the text's
// alpha blended in; where the stack is not opaque, both a black and a white world behind it are
// tried. Returns 0 when no image lies under the text (nothing of ours to be read against).
float TextContrast(const Text& text);

// The opaque colour a text is drawn on: its ancestors' images composited over black.
Color BackgroundUnder(const Text& text);
// Near-black or white, whichever reads better on `background`.
Color ReadableTextOn(Color background);
// Gives every text under `root` (inactive ones too) the better of near-black and white for what
// it is drawn on: for buttons and lamps whose colour changes as they switch.
void MakeTextsReadable(GameObject& root);

// Reports every text over an image that misses its contrast; returns how many did.
int CheckTextContrast(const Scene& scene, const std::function<void(const std::string&)>& report);

}  // namespace engine
