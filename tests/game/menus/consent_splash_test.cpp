// The consent dialog and the splash through their real scenes.
#include "game/menus/consent_script.h"
#include "game/menus/zrk_splash_screen.h"
#include "tests/game/menus/menus_test_support.h"

namespace menus_test {
namespace {

// Scene paths from the canvas root. The yes and no buttons sit under the dialog, so they can only
// be clicked sensibly once it is showing.
constexpr const char* kDialog = "Canvas/Consent/Dialog";
constexpr const char* kYes = "Canvas/Consent/Dialog/Window/Yes_Btn";
constexpr const char* kNo = "Canvas/Consent/Dialog/Window/No_Btn";

using ConsentTest = MenusTest;

// One device memory size and the quality level the first run must choose for it.
struct MemoryCase {
  int memoryMB;
  int quality;
};

class ConsentByMemory : public MenusTest, public ::testing::WithParamInterface<MemoryCase> {};

// The dialog and the quality change are both checked at 0.9 s and at 1.1 s, which brackets the
// one-second delay from either side without depending on the exact frame.
TEST_P(ConsentByMemory, FirstRunShowsTheDialogAfterOneSecondAndSetsQualityFromMemory) {
  engine::Application::SetSystemMemoryOverrideMB(GetParam().memoryMB);
  // The starting level must differ from the expected one, or the check at 0.9 s would fail: an
  // expected 1 starts from 2, an expected 0 or 2 starts from 1.
  engine::QualitySettings::SetQualityLevel(GetParam().quality == 1 ? 2 : 1);  // so a change shows
  Load("Consent");
  RunFor(0.9);
  EXPECT_FALSE(Active(kDialog));
  EXPECT_NE(engine::QualitySettings::GetQualityLevel(), GetParam().quality);
  RunFor(0.2);
  EXPECT_TRUE(Active(kDialog));
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), GetParam().quality);
}

// The sizes sit on both sides of each threshold: 4095 still gives 0 and 4096 gives 1, 6143 still
// gives 1 and 6144 gives 2. A comparison that turned from inclusive to exclusive would fail here.
INSTANTIATE_TEST_SUITE_P(Memory, ConsentByMemory,
                         ::testing::Values(MemoryCase{3072, 0}, MemoryCase{4095, 0}, MemoryCase{4096, 1},
                                           MemoryCase{6143, 1}, MemoryCase{6144, 2}),
                         [](const auto& info) { return std::to_string(info.param.memoryMB) + "MB"; });

TEST_F(ConsentTest, YesRemembersAcceptanceAndLoadsTheSplash) {
  Load("Consent");
  RunFor(1.1);
  Click(kYes);
  // The preference and the closed dialog are checked before a frame runs, so both must happen
  // inside the click. The scene change is allowed one frame.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 1);
  EXPECT_FALSE(Active(kDialog));
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "SplashScreen");
  // The preference is on disk at once: the next run starts from the file.
  engine::PlayerPrefs::Reload();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 1);
}

TEST_F(ConsentTest, NoLoadsTheSplashAndAsksAgainNextStart) {
  Load("Consent");
  RunFor(1.1);
  Click(kNo);
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "SplashScreen");
  // HasKey tells a missing key from a stored 0, which GetInt alone might not. Refusing must leave
  // nothing behind.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("IsFirsttime"));
  Load("Consent");
  RunFor(1.1);
  EXPECT_TRUE(Active(kDialog));
}

// A first run with 2048 MB would lower the quality to 0, as 3072 MB does in the cases above, so
// the untouched 2 shows that the memory step was skipped. One frame is enough here because there
// is no one-second wait.
TEST_F(ConsentTest, AcceptedBeforePassesStraightThroughWithoutTouchingQuality) {
  engine::PlayerPrefs::SetInt("IsFirsttime", 1);
  engine::Application::SetSystemMemoryOverrideMB(2048);
  engine::QualitySettings::SetQualityLevel(2);
  Load("Consent");
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "SplashScreen");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
}

TEST_F(ConsentTest, PolicyLinksGoThroughTheUrlOpener) {
  Load("Consent");
  RunFor(1.1);
  Click("Canvas/Consent/Dialog/Window/Privacy_Btn");
  Click("Canvas/Consent/Dialog/Window/Terms_Btn");
  const auto& opened = engine::Application::OpenedURLs();
  // This has to be an ASSERT, since the next lines index both entries.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].find("privacy"), std::string::npos);
  EXPECT_NE(opened[1].find("terms"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

using SplashTest = MenusTest;

// The target is progress / 0.9 clamped to 0..1, and the fill moves towards it by t = 3 dt, also
// clamped. From 0 with progress 0.9 at 1/60 s that is 0 + (1 - 0) * 0.05 = 0.05. With NAN the
// target is 0, so 0.4 falls by 5% to 0.38.
TEST(SplashEase, EasesTowardsProgressOverPointNine) {
  struct Case {
    float fill, progress;
    double dt;
    float want;
  } cases[] = {
      {0, 0.9f, 1.0 / 60, 0.05f},      // t = 3 dt
      {0.5f, 0.45f, 1.0 / 60, 0.5f},   // already at the target
      {0, 2.0f, 1.0 / 60, 0.05f},      // the target is clamped to 1
      {0.2f, 0.9f, 1.0, 1.0f},         // t is clamped to 1
      {0.4f, NAN, 1.0 / 60, 0.38f},    // no progress reads as 0
  };
  for (const Case& c : cases)
    EXPECT_NEAR(game::ZRK_SplashScreen::EaseFill(c.fill, c.progress, c.dt), c.want, 1e-5)
        << c.fill << " " << c.progress << " " << c.dt;
}

// The fill is sampled once a frame until the scene changes, then the samples are compared with
// EaseFill itself. The test therefore checks the stepping and the timing, while the formula is
// covered by SplashEase.
TEST_F(SplashTest, BarEasesFrameByFrameKeepsEasingThroughTheHoldAndTheMenuFollowsAfterOneSecond) {
  Load("SplashScreen");
  auto* bar = At("Canvas/LoadingBar/Fill")->GetComponent<engine::Image>();
  EXPECT_EQ(bar->fillAmount(), 0);
  Frames(1);
  EXPECT_TRUE(gm().Initialized);
  EXPECT_TRUE(log_.Contains("New Game Creation Successful --> "));
  EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
  EXPECT_EQ(engine::Application::ScreenSleepTimeout(), engine::SleepTimeout::NeverSleep);
  std::vector<float> fills;
  double heldAt = -1, switchedAt = -1;
  // The limit of 200 frames ends the loop if the splash never goes on; switchedAt then stays -1
  // and the checks below fail.
  for (int frame = 0; frame < 200 && switchedAt < 0; ++frame) {
    Frames(1);
    // The bar belongs to the splash scene, so the scene name is checked before the pointer is read
    // again.
    if (world().ActiveSceneName() != "SplashScreen") {
      switchedAt = world().time().time;
      break;
    }
    fills.push_back(bar->fillAmount());
    // The hold is taken to begin at the first rising step that matches an ease towards the full
    // target, that is, progress 0.9.
    if (heldAt < 0 && fills.size() >= 2 && fills.back() > fills[fills.size() - 2] &&
        std::abs(fills.back() - game::ZRK_SplashScreen::EaseFill(fills[fills.size() - 2], 0.9f, kDt)) < 1e-6)
      heldAt = world().time().time;
  }
  // At least 60 samples also keep the unsigned fills.size() - 50 below from wrapping round.
  ASSERT_GE(fills.size(), 60u);
  EXPECT_EQ(world().ActiveSceneName(), "MainMenu");
  // Through the hold the target is 1: every frame eases by 3 dt of what is left.
  const size_t tail = fills.size() - 50;
  for (size_t i = tail; i + 1 < fills.size(); ++i)
    EXPECT_NEAR(fills[i + 1], game::ZRK_SplashScreen::EaseFill(fills[i], 0.9f, kDt), 1e-6) << "frame " << i;
  EXPECT_GT(fills.back(), 0.9f);
  ASSERT_GT(heldAt, 0);
  // Both times are read after a whole frame, so up to two frames of slack are allowed on the
  // one-second hold.
  EXPECT_GE(switchedAt - heldAt, 1.0 - 2 * kDt);
}

// The splash is loaded from the real content first and the root is swapped afterwards, so only the
// following scene is affected.
TEST_F(SplashTest, NextSceneMissingFallsBackToTheMainMenu) {
  LoadPatched("SplashScreen", [](Json& doc) {
    ComponentIn(*FindInDoc(doc, "SplashScreen"), "ZRK_SplashScreen")["NextScene"] = "LevelSelection";
  });
  // A content root without the level selection: the splash cannot go on with it.
  world().SetContentRoot(dir_.path());
  // The menu is built in code because the new root has no scene file for it; without this the
  // fallback would have nothing to load either.
  world().RegisterScene("MainMenu", [](engine::World& w) { w.CreateGameObject("Menu"); });
  Frames(3);
  EXPECT_EQ(world().ActiveSceneName(), "MainMenu");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "loading \"MainMenu\" instead"));
}

}  // namespace
}  // namespace menus_test
