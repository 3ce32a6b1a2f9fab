// The boot: what a run installs, and two booted worlds one after the other sharing nothing (the
// second run of a process starts as fresh as the first, with no hand resets between them).
#include "game/boot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/daily/daily_reward.h"
#include "engine/platform/application.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/render_components/scene_components.h"
#include "engine/sdk/ads/network.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/ui/widgets.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "tests/engine/platform/platform_test_support.h"
#include "tests/engine/sdk/analytics_rows.h"

namespace {

using engine::Application;
using engine::PlayerPrefs;
using engine::analytics::Analytics;
namespace ads = engine::ads;

class Boot : public ::testing::Test {
 protected:
  void SetUp() override { game::ResetProcessState(); }
  void TearDown() override { game::ResetProcessState(); }

  static game::BootOptions Options(const std::filesystem::path& data) {
    game::BootOptions boot;
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = data;
    boot.houseAdView = false;
    boot.tuneAds = [](ads::Settings& s) { s.initLatencySeconds = 0.1; };
    return boot;
  }
  static std::vector<std::string> Names(const engine::World& world, engine::Phase phase) {
    std::vector<std::string> out;
    for (const engine::System* s : world.SystemsIn(phase)) out.emplace_back(s->Name());
    return out;
  }

  engine::LogCapture log_;
  engine::testing::TempDir first_, second_;
};

TEST_F(Boot, InstallsTheRunsSystemsInFrameStartOrderAndItsContent) {
  engine::World world;
  ASSERT_TRUE(game::BootWorld(world, Options(first_.path())));
  EXPECT_EQ(Names(world, engine::Phase::FrameStart),
            (std::vector<std::string>{"Audio", "Application", "AdNetwork", "Analytics"}));
  EXPECT_TRUE(world.SceneExists("MainMenu"));
  EXPECT_EQ(engine::DataFolder::Path(), first_.path());
  EXPECT_TRUE(Analytics::IsRecording());
  EXPECT_TRUE(ads::Network::CurrentSettings().headless) << "no window: shown ads close by themselves";
  EXPECT_TRUE(world.LoadSceneNow("MainMenu")) << "every type the content names is registered";
  EXPECT_EQ(world.AuthoringErrors(), 0);
}

TEST_F(Boot, MakesEveryUpdateSystemInItsOrderBeforeAnySceneUsesOne) {
  engine::World world;
  ASSERT_TRUE(game::BootWorld(world, Options(first_.path())));
  const std::vector<std::string> update = Names(world, engine::Phase::Update);
  // Whatever scene comes first, the order is the boot's; the vehicle's data is no system.
  for (const std::vector<std::string>& order : {std::vector<std::string>{"Navigation", "Traffic"},
                                                std::vector<std::string>{"Traffic", "Tween"},
                                                std::vector<std::string>{"Tween", "Animator"}}) {
    const auto first = std::find(update.begin(), update.end(), order[0]);
    const auto second = std::find(update.begin(), update.end(), order[1]);
    ASSERT_NE(first, update.end()) << order[0];
    ASSERT_NE(second, update.end()) << order[1];
    EXPECT_LT(first, second) << order[0] << " before " << order[1];
  }
  EXPECT_TRUE(world.LoadSceneNow("MainMenu"));
  world.Step(1.0 / 60);
  EXPECT_EQ(Names(world, engine::Phase::Update), update);
}

TEST_F(Boot, WithoutServicesTheDataFolderIsNotTouched) {
  const auto folder = first_.path() / "never";
  engine::testing::ScopedEnv env("BUSWAY_DATA_DIR", folder.string());
  engine::World world;
  game::BootOptions boot;
  boot.contentRoot = BUSWAY_CONTENT_DIR;
  boot.services = false;  // the validator
  ASSERT_TRUE(game::BootWorld(world, boot));
  EXPECT_TRUE(world.LoadSceneNow("MainMenu"));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Boot, TwoBootedWorldsOneAfterTheOtherShareNothing) {
  {
    engine::World world;
    ASSERT_TRUE(game::BootWorld(world, Options(first_.path())));
    PlayerPrefs::SetInt("IsFirsttime", 1);
    Application::Quit();
    EXPECT_TRUE(Application::OpenURL("https://example.com/rate"));  // headless: recorded only
    engine::QualitySettings::SetQualityLevel(2);
    engine::AudioListener::SetPause(true);
    engine::daily::Clock::Set(*engine::daily::ParseIsoTime("2024-03-01T10:00:00"));
    bool initialised = false;
    ads::MobileAds::Initialize([&](const ads::InitializationStatus&) { initialised = true; });
    for (int i = 0; i < 12; ++i) world.Step(1.0 / 60);
    ASSERT_TRUE(initialised);
    Analytics::LogEvent("first_run", "run", "1");
    ASSERT_TRUE(ads::Network::IsInitialized());
    ASSERT_EQ(Application::OpenedURLs().size(), 1u);
  }
  engine::World world;
  ASSERT_TRUE(game::BootWorld(world, Options(second_.path())));
  EXPECT_EQ(engine::DataFolder::Path(), second_.path());
  EXPECT_FALSE(PlayerPrefs::HasKey("IsFirsttime"));
  EXPECT_FALSE(Application::QuitRequested());
  EXPECT_TRUE(Application::OpenedURLs().empty());
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
  EXPECT_FALSE(engine::AudioListener::Paused());
  EXPECT_FALSE(engine::daily::Clock::IsSet());
  EXPECT_FALSE(ads::Network::IsInitialized());
  EXPECT_TRUE(ads::Network::Banners().empty());
  Analytics::LogEvent("second_run", "run", "2");
  EXPECT_EQ(sdk_test::Query(first_.path() / "analytics.db", "SELECT name FROM events"), (sdk_test::Rows{{"first_run"}}));
  EXPECT_EQ(sdk_test::Query(second_.path() / "analytics.db", "SELECT name FROM events"),
            (sdk_test::Rows{{"second_run"}}));
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime", -1), -1);
}

// The pointer as the window feeds it: dispatched at the start of each frame, before the Starts.
class FrameStartPointer final : public engine::System {
 public:
  std::string_view Name() const override { return "TestPointer"; }
  void OnCreated() override { world().RunIn(*this, engine::Phase::FrameStart); }
  void Run(engine::Phase, double) override { pointer.Process(world(), engine::Canvas::kReference); }
  engine::PointerInput pointer;
};

// Controllers wire their buttons when their scene starts (the dashboard, the cab's panels, the
// menus): a button that can be pressed before that would swallow the press. In every scene,
// from the load on, a button that can be clicked already has every handler it ends up with.
TEST_F(Boot, NoButtonCanBePressedBeforeItsHandlersAreWired) {
  for (const char* scene : {"Consent", "SplashScreen", "MainMenu", "PlayerSelection", "LevelSelection", "GamePlay"}) {
    game::ResetProcessState();  // each scene in a fresh run, as after a boot
    engine::World world;
    ASSERT_TRUE(game::BootWorld(world, Options(first_.path())));
    game::GameManager::Instance().CurrentLevel = 1;
    game::GameManager::Instance().GameMode = 0;
    struct Seen {
      int frame;
      size_t listeners;
    };
    std::map<std::string, Seen> firstClickable;  // path -> the first frame it could be clicked
    auto look = [&](int frame) {
      for (engine::Button* b : world.FindObjectsOfType<engine::Button>())
        if (b->CanClick()) firstClickable.try_emplace(b->gameObject().Path(), Seen{frame, b->onClick.ListenerCount()});
    };
    ASSERT_TRUE(world.LoadSceneNow(scene)) << scene;
    // Four seconds: past the delayed set-ups (the dashboard's at 2 s) and the consent's delay.
    for (int frame = 0; frame <= 240 && world.ActiveSceneName() == scene; ++frame) {
      look(frame);
      world.Step(1.0 / 60);
    }
    if (std::string(scene) != "SplashScreen") {
      EXPECT_FALSE(firstClickable.empty()) << scene;
    }
    for (const auto& [path, seen] : firstClickable) {
      engine::GameObject* go = world.FindPath(path);
      if (!go || world.ActiveSceneName() != scene) continue;  // gone with a panel or a scene change
      EXPECT_EQ(seen.listeners, go->GetComponent<engine::Button>()->onClick.ListenerCount())
          << scene << ": " << path << " could be clicked at frame " << seen.frame << " before all its handlers";
    }
  }
}

// A press in the frame the level loads in came before the dashboard was wired: the engine button
// refuses it (rather than swallowing it) and takes the next one.
TEST_F(Boot, AnEngineButtonPressInTheLevelsFirstFrameIsRefusedNotSwallowed) {
  engine::World world;
  ASSERT_TRUE(game::BootWorld(world, Options(first_.path())));
  world.AddSystem<FrameStartPointer>();
  ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
  engine::GameObject* engineBtn = world.FindPath("Dashboard/StartOrKillEngine_Btn");
  ASSERT_NE(engineBtn, nullptr);
  const glm::vec2 at = engine::RectOf(*engineBtn).center();
  auto press = [&] {
    world.input().QueueMouseButton(0, true, at);
    world.Step(1.0 / 60);
    world.input().QueueMouseButton(0, false, at);
    world.Step(1.0 / 60);
  };
  auto fuelOn = [&] {
    auto* manager = world.FindPath("GamePlayManager")->GetComponent<game::GamePlayManager>();
    return manager->isFuelOn;
  };
  EXPECT_FALSE(engineBtn->GetComponent<engine::Button>()->CanClick());
  press();
  EXPECT_FALSE(fuelOn());
  EXPECT_TRUE(engineBtn->activeSelf()) << "the button is still there to press";
  ASSERT_EQ(engine::ButtonAt(world, at), engineBtn->GetComponent<engine::Button>());
  press();
  EXPECT_TRUE(fuelOn());
  EXPECT_FALSE(engineBtn->activeSelf());
}

}  // namespace
