// The real front-end scenes in a headless world (the common scene fixture) with the daily clock
// set and the level left out, and helpers to press keys and read the analytics store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/daily/daily_reward.h"
#include "engine/platform/application.h"
#include "game/menus/menus.h"
#include "tests/game/scene_test_support.h"

namespace menus_test {

using engine::Json;
using game_test::ReadJson;

// The object named `path` ("Canvas/Stats") inside a scene document.
inline Json* FindInDoc(Json& doc, const std::string& path) {
  Json* list = &doc["objects"];
  Json* found = nullptr;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    found = nullptr;
    for (auto& o : *list)
      if (o.value("name", "") == name) found = &o;
    if (!found || slash == std::string::npos) return found;
    list = &(*found)["children"];
    at = slash + 1;
  }
  return found;
}

inline Json& ComponentIn(Json& object, const std::string& type) {
  for (auto& c : object["components"])
    if (c["type"] == type) return c;
  throw std::runtime_error("no " + type + " in " + object.value("name", ""));
}

class MenusTest : public game_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return;
    engine::daily::Clock::Set(*engine::daily::ParseIsoTime("2024-03-01T10:00:00"));
    // The level is another subsystem's: an empty stand-in keeps these runs in the menus.
    world().RegisterScene("GamePlay", [](engine::World&) {});
  }
  void TuneAds(engine::ads::Settings& ads) override { ads.loadLatencySeconds = 0.1; }

  void Load(const std::string& scene) { ASSERT_TRUE(world().LoadSceneNow(scene)) << scene; }
  // A real scene with its document changed first (authoring cases the content does not have).
  void LoadPatched(const std::string& scene, const std::function<void(Json&)>& patch) {
    RegisterPatched(scene + "Patched", scene, patch);
    Load(scene + "Patched");
  }

  void RunFor(double gameSeconds) {
    const double end = world().time().time + gameSeconds;
    for (int guard = 0; world().time().time + 1e-9 < end && guard < 1000000; ++guard) world().Step(kDt);
  }
  // The back key: a tap is one frame down; held stays down for `frames` frames.
  void BackKey(int heldFrames = 1) {
    world().input().QueueKey("Escape", true);
    Frames(heldFrames);
    world().input().QueueKey("Escape", false);
    Frames(1);
  }

  template <class T>
  T& Controller(const std::string& object) {
    engine::GameObject* go = At(object);
    EXPECT_NE(go, nullptr) << object;
    return *go->GetComponent<T>();
  }

  int EventCount(const std::string& name) {
    int n = 0;
    for (const auto& e : EventNames()) n += e == name;
    return n;
  }
};

}  // namespace menus_test
