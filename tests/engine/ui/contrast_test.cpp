// The contrast ratio, the backdrop a text is read against and the pick of a readable colour.
#include "engine/ui/contrast.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

constexpr Color kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

TEST(Contrast, RatiosAndThresholds) {
  EXPECT_NEAR(ContrastRatio(kBlack, kWhite), 21.0f, 1e-3f);
  EXPECT_NEAR(ContrastRatio(kWhite, kBlack), 21.0f, 1e-3f);
  EXPECT_NEAR(ContrastRatio({0.3f, 0.6f, 0.9f, 1}, {0.3f, 0.6f, 0.9f, 1}), 1.0f, 1e-6f);
  // A known pair: white on mid grey (#777777) is about 4.48:1, just short of body text's need.
  EXPECT_NEAR(ContrastRatio(kWhite, {0.4667f, 0.4667f, 0.4667f, 1}), 4.48f, 0.02f);
  EXPECT_EQ(RequiredContrast(23), 4.5f);
  EXPECT_EQ(RequiredContrast(24), 3.0f);
  EXPECT_EQ(ReadableTextOn({1, 0.92f, 0.02f, 1}).r, 0.05f) << "dark on yellow";
  EXPECT_EQ(ReadableTextOn({0.1f, 0.12f, 0.2f, 1}), kWhite) << "white on navy";
}

struct Stack : ::testing::Test {
  void SetUp() override { RegisterUiTypes(); }
  World world;
  Text& TextOver(std::initializer_list<Color> images, Color ink) {
    GameObject* parent = nullptr;
    for (Color c : images) {
      auto& go = world.CreateGameObject("Layer", parent);
      go.AddComponent<Image>().color = c;
      parent = &go;
    }
    auto& t = world.CreateGameObject("Text", parent).AddComponent<Text>();
    t.color = ink;
    return t;
  }
};

TEST_F(Stack, TheBackdropIsTheImagesUnderTheTextDownToAnOpaqueOne) {
  // No image under it: not ours to judge.
  EXPECT_EQ(TextContrast(TextOver({}, kWhite)), 0.0f);
  // A translucent tint over an opaque panel: the panel shows through.
  Text& tinted = TextOver({{0, 0, 0, 1}, {1, 1, 1, 0.5f}}, kBlack);
  EXPECT_NEAR(BackgroundUnder(tinted).r, 0.5f, 1e-5f);
  // A translucent panel over the world: the worse of a black and a white world counts.
  Text& glass = TextOver({{0, 0, 0, 0.5f}}, kWhite);
  EXPECT_NEAR(TextContrast(glass), ContrastRatio(kWhite, {0.5f, 0.5f, 0.5f, 1}), 1e-3f);
  // Translucent ink is blended into what it is drawn on.
  Text& faint = TextOver({kBlack}, {1, 1, 1, 0.5f});
  EXPECT_NEAR(TextContrast(faint), ContrastRatio({0.5f, 0.5f, 0.5f, 1}, kBlack), 1e-3f);
}

TEST_F(Stack, MakeTextsReadableFlipsInkAsTheButtonChangesColour) {
  Text& label = TextOver({{0.2f, 0.24f, 0.3f, 1}}, kWhite);
  GameObject& button = *label.gameObject().parent();
  button.GetComponent<Image>()->color = {0, 1, 0, 1};  // a lamp switched on
  MakeTextsReadable(button);
  EXPECT_GE(TextContrast(label), 4.5f);
  EXPECT_LT(label.color.r, 0.1f);
  button.GetComponent<Image>()->color = {0.25f, 0.25f, 0.25f, 1};
  MakeTextsReadable(button);
  EXPECT_EQ(label.color, kWhite);
}

}  // namespace
