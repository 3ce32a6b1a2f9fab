// Widget layout, button and slider rules, and the hit test that mouse, touch and scripts share.
#include <gtest/gtest.h>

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
