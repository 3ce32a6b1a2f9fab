// Keyboard keys on buttons and state words beside lamps.
#include "engine/ui/button_helpers.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"

namespace engine {
namespace {

// Builds small scenes in a World, steps it at 1/60 s and checks two UI helpers from the outside. A
// scene's lambda stores raw pointers to the components it creates, so they are usable only after
// LoadSceneNow has run it. Changes to keys, flags or colours are followed by a Step before the
// click count or label text is read.
TEST(KeyShortcut, TheKeyClicksTheButtonOnlyWhenAPointerCouldAndOncePerPress) {
  RegisterUiTypes();
  World world;
  int clicks = 0;
  Button* button = nullptr;
  world.RegisterScene("Keys", [&](World& w) {
    GameObject& go = w.CreateGameObject("Engine_Btn");
    button = &go.AddComponent<Button>();
    button->onClick.AddListener([&] { ++clicks; });
    go.AddComponent<KeyShortcut>().key = "e";  // key names compare without case
  });
  world.LoadSceneNow("Keys");
  // Three steps cover press, hold and release, so a shortcut that fired on every held frame would
  // count 2 for one tap.
  auto tap = [&](const char* key) {
    world.input().QueueKey(key, true);
    world.Step(1.0 / 60);
    world.Step(1.0 / 60);  // held: not a new press
    world.input().QueueKey(key, false);
    world.Step(1.0 / 60);
  };
  tap("E");
  EXPECT_EQ(clicks, 1);
  tap("C");
  EXPECT_EQ(clicks, 1) << "another key";
  button->interactable = false;
  tap("E");
  EXPECT_EQ(clicks, 1) << "a greyed button";
  button->interactable = true;
  // Ends with the button itself active, so in the last tap only the inactive parent can stop the
  // click.
  button->gameObject().SetActive(false);
  button->gameObject().SetActive(true);
  GameObject& parent = world.CreateGameObject("Panel");
  button->gameObject().SetParent(&parent);
  parent.SetActive(false);
  tap("E");
  EXPECT_EQ(clicks, 1) << "a hidden button";
}

TEST(StateLabel, TheWordFollowsTheMarkerOrTheLampsGreen) {
  RegisterUiTypes();
  World world;
  Text* byMarker = nullptr;
  Text* byLamp = nullptr;
  GameObject* marker = nullptr;
  Image* lamp = nullptr;
  world.RegisterScene("Words", [&](World& w) {
    marker = &w.CreateGameObject("Marker");
    marker->SetActive(false);
    lamp = &w.CreateGameObject("Lamp").AddComponent<Image>();
    lamp->color = Color::Red();
    GameObject& a = w.CreateGameObject("A");
    byMarker = &a.AddComponent<Text>();
    // Sets no words of its own, so the checks below also pin the defaults, "ON" and "OFF".
    a.AddComponent<StateLabel>().marker = marker;
    GameObject& b = w.CreateGameObject("B");
    byLamp = &b.AddComponent<Text>();
    auto& label = b.AddComponent<StateLabel>();
    label.lamp = lamp;
    label.onText = "OPEN";
    label.offText = "SHUT";
  });
  world.LoadSceneNow("Words");
  world.Step(1.0 / 60);
  EXPECT_EQ(byMarker->text, "OFF");
  EXPECT_EQ(byLamp->text, "SHUT");
  marker->SetActive(true);
  lamp->color = Color::Green();
  world.Step(1.0 / 60);
  EXPECT_EQ(byMarker->text, "ON");
  EXPECT_EQ(byLamp->text, "OPEN");
  // White has a full green channel too, so testing that channel alone would wrongly give "OPEN".
  lamp->color = Color::White();  // the wipers' off colour
  world.Step(1.0 / 60);
  EXPECT_EQ(byLamp->text, "SHUT");
}

}  // namespace
}  // namespace engine
