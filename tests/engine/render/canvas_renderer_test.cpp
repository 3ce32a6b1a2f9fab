// Canvas drawing honours Transform scale: quads and text shrink about the pivot, a zero scale draws
// nothing. Draw lists are read back without a GL context.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>

#include "engine/core/world.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

// Judges drawing by its geometry alone. SetUp builds an ImGui context and a canvas holding one 100
// by 50 widget centred on (200, 200). Each test adds an Image or Text to it, changes the scale and
// calls DrawnBox, which runs one ImGui frame and measures the vertices the renderer emitted.
struct CanvasDraw : ::testing::Test {
  void SetUp() override {
    RegisterUiTypes();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini left in the working folder
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which NewFrame and text drawing need when no
    // render backend does it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    auto& canvas = world.CreateGameObject("Canvas");
    canvas.AddComponent<Canvas>();
    widget = &world.CreateGameObject("Widget", &canvas);
    auto& rt = widget->AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.anchoredPosition = {200, 200};
    rt.sizeDelta = {100, 50};
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The box around every vertex drawn this frame; empty when nothing was drawn.
  UiRect DrawnBox() {
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    CanvasRenderer renderer;
    const CanvasRenderer::TextureLookup none = [](const std::string&) { return 0u; };
    renderer.Draw(world, *list, {1280, 720}, none);
    // The bounds start inside out, so the first vertex sets both. With no vertices they stay that
    // way, which is how an empty drawing is recognised below.
    glm::vec2 lo(FLT_MAX), hi(-FLT_MAX);
    for (const ImDrawVert& v : list->VtxBuffer) {
      lo = glm::min(lo, glm::vec2(v.pos.x, v.pos.y));
      hi = glm::max(hi, glm::vec2(v.pos.x, v.pos.y));
    }
    // Closes the frame so that a test can call DrawnBox again.
    ImGui::EndFrame();
    if (lo.x > hi.x) return {};
    return {lo, hi - lo};
  }

  World world;
  GameObject* widget = nullptr;
};

TEST_F(CanvasDraw, ImagesAreDrawnAtTheirScaleAboutThePivot) {
  widget->AddComponent<Image>();
  // At half scale the box is 50 by 25, so its corner is (200 - 25, 200 - 12.5) = (175, 187.5).
  // That row also has z at 0, which must not hide the image.
  const struct {
    glm::vec3 scale;
    UiRect box;
  } cases[] = {
      {{1, 1, 1}, {{150, 175}, {100, 50}}},
      {{0.5f, 0.5f, 0}, {{175, 187.5f}, {50, 25}}},
      {{2, 1, 1}, {{100, 175}, {200, 50}}},
      {{0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    widget->transform().SetLocalScale(c.scale);
    const UiRect box = DrawnBox();
    EXPECT_EQ(box.min, c.box.min) << c.scale.x;
    EXPECT_EQ(box.size, c.box.size) << c.scale.x;
  }
}

TEST_F(CanvasDraw, TextShrinksWithItsScale) {
  widget->AddComponent<Text>().text = "Play";
  const UiRect full = DrawnBox();
  widget->transform().SetLocalScale({0.5f, 0.5f, 0});
  const UiRect half = DrawnBox();
  // Guards the divisions below and rules out comparing two empty boxes.
  ASSERT_GT(full.size.y, 0);
  EXPECT_NEAR(half.size.y / full.size.y, 0.5f, 0.1f);
  EXPECT_NEAR(half.size.x / full.size.x, 0.5f, 0.1f);
  EXPECT_NEAR(half.center().x, full.center().x, 1.5f) << "still centred on the pivot";
  widget->transform().SetLocalScale({0, 0, 0});
  EXPECT_EQ(DrawnBox().size, glm::vec2(0));
}

}  // namespace
