// Widget layout, button and slider rules, and the hit test that mouse, touch and scripts share.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

struct Ui : ::testing::Test {
  void SetUp() override { RegisterUiTypes(); }
  World world;
  GameObject& canvas = [this]() -> GameObject& {
    auto& c = world.CreateGameObject("Canvas");
    c.AddComponent<Canvas>();
    return c;
  }();

  GameObject& Rect(const std::string& name, GameObject& parent, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pos,
                   glm::vec2 size) {
    auto& go = world.CreateGameObject(name, &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.anchorMin = aMin;
    rt.anchorMax = aMax;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return go;
  }
  Button& MakeButton(const std::string& name, GameObject& parent, glm::vec2 center, int& clicks) {
    auto& go = Rect(name, parent, {0, 0}, {0, 0}, center, {100, 50});
    go.AddComponent<Image>();
    auto& b = go.AddComponent<Button>();
    b.onClick.AddListener([&clicks] { ++clicks; });
    return b;
  }
};

TEST_F(Ui, RectsFollowAnchorsPivotAndParent) {
  auto& full = Rect("Full", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  auto& corner = Rect("Corner", full, {1, 1}, {1, 1}, {-60, -30}, {100, 40});
  const UiRect f = RectOf(full);
  EXPECT_EQ(f.min, glm::vec2(0, 0));
  EXPECT_EQ(f.size, glm::vec2(1280, 720));
  const UiRect c = RectOf(corner);
  EXPECT_EQ(c.min, glm::vec2(1280 - 60 - 50, 720 - 30 - 20));
  EXPECT_EQ(c.size, glm::vec2(100, 40));
  // A wider window keeps the corner widget at the corner.
  const glm::vec2 layout = Canvas::LayoutSize({2560, 720});
  EXPECT_EQ(layout, glm::vec2(2560, 720));
  EXPECT_EQ(RectOf(corner, layout).min.x, 2560 - 110);
  EXPECT_FLOAT_EQ(Canvas::Scale({2560, 1440}), 2.0f);
}

TEST_F(Ui, ButtonsIgnoreClicksWhenNotInteractableDisabledOrInactive) {
  int clicks = 0;
  Button& b = MakeButton("B", canvas, {100, 100}, clicks);
  EXPECT_TRUE(b.Click());
  b.interactable = false;
  EXPECT_FALSE(b.Click());
  b.interactable = true;
  b.SetEnabled(false);
  EXPECT_FALSE(b.Click());
  b.SetEnabled(true);
  canvas.SetActive(false);
  EXPECT_FALSE(b.Click());
  EXPECT_EQ(clicks, 1);
}

TEST_F(Ui, HitTestFindsTheTopmostTargetAndPanelsBlockWhatIsBelow) {
  int a = 0, b = 0;
  Button& lower = MakeButton("Lower", canvas, {200, 200}, a);
  EXPECT_EQ(ButtonAt(world, {200, 200}), &lower);
  EXPECT_EQ(ButtonAt(world, {500, 500}), nullptr);
  // A later sibling draws over; a full-screen panel image blocks the button under it.
  auto& panel = Rect("Panel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  panel.AddComponent<Image>();
  EXPECT_EQ(ButtonAt(world, {200, 200}), nullptr);
  Button& onPanel = MakeButton("OnPanel", panel, {200, 200}, b);
  EXPECT_EQ(ButtonAt(world, {200, 200}), &onPanel);
  onPanel.interactable = false;
  EXPECT_EQ(ButtonAt(world, {200, 200}), nullptr);
  panel.SetActive(false);
  EXPECT_EQ(ButtonAt(world, {200, 200}), &lower);
  // A label over a button doesn't steal its clicks.
  auto& label = Rect("Label", lower.gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  label.AddComponent<Text>().text = "Go";
  EXPECT_EQ(ButtonAt(world, {200, 200}), &lower);
}

TEST_F(Ui, PointerPressAndReleaseOverTheButtonClicksOnce) {
  int clicks = 0;
  MakeButton("B", canvas, {100, 100}, clicks);
  PointerInput pointer;
  const glm::vec2 screen{2560, 1440};  // twice the reference size
  auto frame = [&] {
    world.Step(1.0 / 60);
    pointer.Process(world, screen);
  };
  world.input().QueueMouseButton(0, true, {200, 200});
  frame();
  EXPECT_EQ(clicks, 0);
  world.input().QueueMouseButton(0, false, {200, 200});
  frame();
  EXPECT_EQ(clicks, 1);
  // Released elsewhere: no click.
  world.input().QueueMouseButton(0, true, {200, 200});
  frame();
  world.input().QueueMouseButton(0, false, {900, 900});
  frame();
  EXPECT_EQ(clicks, 1);
}

// A 100x50 button whose pivot sits at (200, 200), scaled about that pivot.
TEST_F(Ui, ScaledButtonsAreHitAndMissedAboutTheirPivot) {
  const struct {
    glm::vec2 pivot;
    glm::vec3 scale;
    glm::vec2 point;
    bool hit;
  } cases[] = {
      {{0.5f, 0.5f}, {1, 1, 1}, {240, 200}, true},      // unscaled: x in [150, 250]
      {{0.5f, 0.5f}, {0.5f, 0.5f, 1}, {240, 200}, false},  // half size: x in [175, 225]
      {{0.5f, 0.5f}, {0.5f, 0.5f, 1}, {220, 210}, true},
      {{0.5f, 0.5f}, {0.5f, 0.5f, 1}, {200, 215}, false},  // y in [187.5, 212.5]
      {{0.5f, 0.5f}, {2, 2, 1}, {290, 240}, true},          // double: x in [100, 300], y in [150, 250]
      {{0, 0}, {0.5f, 0.5f, 1}, {205, 205}, true},          // pivot at the top-left corner: [200, 250] x [200, 225]
      {{0, 0}, {0.5f, 0.5f, 1}, {190, 205}, false},
      {{0, 0}, {0.5f, 0.5f, 1}, {245, 220}, true},
      {{1, 1}, {0.5f, 0.5f, 1}, {155, 180}, true},          // bottom-right: [150, 200] x [175, 200]
      {{1, 1}, {0.5f, 0.5f, 1}, {205, 195}, false},
      {{0.5f, 0.5f}, {0.8f, 0.8f, 0}, {235, 215}, true},    // the mode buttons' z of 0 changes nothing
      {{0.5f, 0.5f}, {-1, 1, 1}, {240, 200}, true},         // mirrored: the same area
  };
  for (const auto& c : cases) {
    int clicks = 0;
    Button& b = MakeButton("B", canvas, {200, 200}, clicks);
    b.GetComponent<RectTransform>()->pivot = c.pivot;
    b.transform().SetLocalScale(c.scale);
    EXPECT_EQ(ButtonAt(world, c.point) == &b, c.hit)
        << "pivot " << c.pivot.x << "," << c.pivot.y << " scale " << c.scale.x << " at " << c.point.x << "," << c.point.y;
    b.gameObject().SetActive(false);
  }
}

TEST_F(Ui, AScaledParentScalesItsChildrensOffsetsAndSizes) {
  // A full-screen panel at half scale about its centre (640, 360): a child 200 px right of the
  // centre lands 100 px right of it, half as big.
  auto& panel = Rect("Panel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  panel.transform().SetLocalScale({0.5f, 0.5f, 0});
  auto& child = Rect("Child", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 0}, {100, 100});
  const UiRect r = RectOf(child);
  EXPECT_EQ(r.min, glm::vec2(740 - 25, 360 - 25));
  EXPECT_EQ(r.size, glm::vec2(50, 50));
  int clicks = 0;
  Button& b = MakeButton("Inner", child, {50, 50}, clicks);  // anchored at the child's top-left corner
  b.GetComponent<RectTransform>()->pivot = {0, 0};
  b.transform().SetLocalScale({2, 2, 1});  // the parents' half, times two: its own size again
  EXPECT_EQ(RectOf(b.gameObject()).size, glm::vec2(100, 50));
  EXPECT_EQ(RectOf(b.gameObject()).min, glm::vec2(715 + 25, 335 + 25));
  EXPECT_EQ(ButtonAt(world, {835, 380}), &b);
  EXPECT_EQ(ButtonAt(world, {845, 380}), nullptr);
}

TEST_F(Ui, AZeroScaleGivesNoNaNAndNothingToHit) {
  int clicks = 0;
  Button& below = MakeButton("Below", canvas, {200, 200}, clicks);
  auto& top = Rect("Panel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});  // drawn over `below`
  Button& b = MakeButton("B", top, {200, 200}, clicks);
  for (const glm::vec3 scale : {glm::vec3(0, 0, 0), glm::vec3(0, 1, 1), glm::vec3(1, 0, 1),
                                glm::vec3(NAN, 1, 1)}) {
    top.transform().SetLocalScale(scale);
    for (const GameObject* go : {&top, &b.gameObject()}) {
      const UiRect r = RectOf(*go);
      EXPECT_TRUE(std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.size.x) && std::isfinite(r.size.y))
          << go->name() << " at scale " << scale.x << "," << scale.y;
    }
    // The flattened button can't be pressed; the one under it can.
    EXPECT_EQ(ButtonAt(world, {200, 200}), &below) << scale.x << "," << scale.y;
  }
  top.transform().SetLocalScale({1, 1, 0});
  EXPECT_EQ(ButtonAt(world, {200, 200}), &b) << "a zero z scale flattens nothing";
}

TEST_F(Ui, PointerClicksAScaledButtonOnlyInsideItsScaledRect) {
  int clicks = 0;
  Button& b = MakeButton("B", canvas, {100, 100}, clicks);
  b.transform().SetLocalScale({0.5f, 0.5f, 0});  // [75, 125] x [87.5, 112.5] in canvas space
  PointerInput pointer;
  const glm::vec2 screen{2560, 1440};
  auto click = [&](glm::vec2 canvasPoint) {
    world.input().QueueMouseButton(0, true, canvasPoint * 2.0f);
    world.Step(1.0 / 60);
    pointer.Process(world, screen);
    world.input().QueueMouseButton(0, false, canvasPoint * 2.0f);
    world.Step(1.0 / 60);
    pointer.Process(world, screen);
  };
  click({140, 100});
  EXPECT_EQ(clicks, 0);
  click({120, 110});
  EXPECT_EQ(clicks, 1);
}

// A menu's controller adds its buttons' handlers when its scene starts.
class WiresInStart : public Component {
 public:
  Ref<Button> button;
  int* clicks = nullptr;
  void Start() override {
    int* count = clicks;
    button->onClick.AddListener([count] { ++*count; });
  }
};

// The pointer as the window feeds it: dispatched at the start of each frame, before the Starts.
class FrameStartPointer final : public System {
 public:
  std::string_view Name() const override { return "TestPointer"; }
  void OnCreated() override { world().RunIn(*this, Phase::FrameStart); }
  void Run(Phase, double) override { pointer.Process(world(), Canvas::kReference); }
  PointerInput pointer;
};

// In the frame a scene loads in, its buttons have no handlers yet: a press then takes nothing
// (the player pressed on the old scene's picture) and the button says it cannot be clicked, so
// no press is swallowed by a button that looks ready.
TEST_F(Ui, AJustLoadedSceneTakesNoPressUntilItsComponentsHaveStarted) {
  int clicks = 0;
  world.RegisterScene("Menu", [this, &clicks](World& w) {
    auto& c = w.CreateGameObject("Canvas");
    c.AddComponent<Canvas>();
    int unused = 0;
    Button& b = MakeButton("Go", c, {100, 100}, unused);
    b.onClick.RemoveAllListeners();
    auto& wiring = w.CreateGameObject("Controller").AddComponent<WiresInStart>();
    wiring.button = &b;
    wiring.clicks = &clicks;
  });
  world.AddSystem<FrameStartPointer>();
  ASSERT_TRUE(world.LoadSceneNow("Menu"));
  Button* go = world.FindPath("Canvas/Go")->GetComponent<Button>();
  EXPECT_FALSE(go->CanClick());
  EXPECT_FALSE(go->Click());
  EXPECT_EQ(ButtonAt(world, {100, 100}), nullptr);

  // Pressed and released in the first frames: the press came before the wiring, so no click.
  world.input().QueueMouseButton(0, true, {100, 100});
  world.Step(1.0 / 60);
  EXPECT_TRUE(go->CanClick());
  world.input().QueueMouseButton(0, false, {100, 100});
  world.Step(1.0 / 60);
  EXPECT_EQ(clicks, 0);

  // From then on every press reaches the handler.
  world.input().QueueMouseButton(0, true, {100, 100});
  world.Step(1.0 / 60);
  world.input().QueueMouseButton(0, false, {100, 100});
  world.Step(1.0 / 60);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(go->Click());
  EXPECT_EQ(clicks, 2);

  // A reload is a new start: unwired again until its Starts.
  world.ReloadActiveScene();
  world.Step(1.0 / 60);  // the switch happens at the end of this frame
  go = world.FindPath("Canvas/Go")->GetComponent<Button>();
  EXPECT_FALSE(go->CanClick());
  world.Step(1.0 / 60);
  EXPECT_TRUE(go->Click());
  EXPECT_EQ(clicks, 3);
}

TEST_F(Ui, SliderClampsAndNotifiesOnlyOnChange) {
  auto& go = Rect("S", canvas, {0, 0}, {0, 0}, {100, 100}, {200, 20});
  auto& s = go.AddComponent<Slider>();
  std::vector<float> heard;
  s.onValueChanged.AddValueListener([&](float v) { heard.push_back(v); });
  s.SetValue(0.5f);
  s.SetValue(0.5f);
  s.SetValue(7);
  s.SetValue(-1);
  EXPECT_EQ(heard, (std::vector<float>{0.5f, 1.0f, 0.0f}));
  s.wholeNumbers = true;
  s.maxValue = 10;
  s.SetValue(3.4f);
  EXPECT_EQ(s.value(), 3);
}

TEST_F(Ui, ImageFillIsClamped) {
  auto& img = canvas.AddComponent<Image>();
  for (auto [in, out] : {std::pair{0.5f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}}) {
    img.SetFillAmount(in);
    EXPECT_EQ(img.fillAmount(), out);
  }
}

}  // namespace
