// Two small widgets for buttons: a keyboard key that presses a button as a click would, and a
// state word that spells out what a lamp's colour or an on-marker shows (so no state is told by
// colour alone).
#pragma once

#include <string>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace engine {

// On the button's object. The key does nothing while the button can't be clicked (hidden,
// greyed), as a pointer would find it.
class KeyShortcut : public Component {
 public:
  std::string key;  // an SDL key name: "E", "Tab", "1"

  void Update() override;
  static void Describe(TypeBuilder<KeyShortcut>& t) { t.Field("key", &KeyShortcut::key); }
};

// On a Text. "On" is a shown `marker`, else a green `lamp` (0, 1, 0). The text is written only
// when the state changes.
class StateLabel : public Component {
 public:
  Ref<Image> lamp;
  Ref<GameObject> marker;
  std::string onText = "ON";
  std::string offText = "OFF";

  void LateUpdate() override;
  static void Describe(TypeBuilder<StateLabel>& t) {
    t.Field("lamp", &StateLabel::lamp).Field("marker", &StateLabel::marker).Field("onText", &StateLabel::onText)
        .Field("offText", &StateLabel::offText);
  }

 private:
  int shown_ = -1;  // nothing written yet
};

void RegisterButtonHelperTypes();

}  // namespace engine
