// KeyShortcut and StateLabel.
#include "engine/ui/button_helpers.h"

#include "engine/core/world.h"

namespace engine {

void KeyShortcut::Update() {
  const Input& input = world().input();
  // Most frames have no key press at all: one check for every shortcut of the dashboard.
  if (key.empty() || !input.AnyKeyDown() || !input.GetKeyDown(key)) return;
  if (Button* button = GetComponent<Button>()) button->Click();
}

void StateLabel::LateUpdate() {
  bool on = false;
  if (GameObject* m = marker.Get()) on = m->activeSelf();
  else if (Image* l = lamp.Get()) on = l->color == Color::Green();
  if (int(on) == shown_) return;
  shown_ = int(on);
  if (Text* text = GetComponent<Text>()) text->text = on ? onText : offText;
}

void RegisterButtonHelperTypes() {
  RegisterComponent<KeyShortcut>("KeyShortcut");
  RegisterComponent<StateLabel>("StateLabel");
}

}  // namespace engine
