// The garage through its real scene: the saved bus list, the display, buying and leaving.
#include "engine/sdk/ads/network.h"
#include "game/core/helper.h"
#include "game/menus/zrk_player_selection.h"
#include "tests/game/menus/menus_test_support.h"

namespace menus_test {
namespace {

// Plays the bus-choosing scene headless, by clicks, keys and direct controller calls, and checks
// the outcome in the live scene objects, in the save file on disk and in the recorded analytics
// events. Progress is written with SetProgress before the scene is loaded, so that the controller
// starts from it. A test that plays several runs drops the SaveData instance and resets the
// GameManager between them, which leaves the file as the carrier of progress. Prices, bar fills
// and names are expected as the real content has them, so editing the scene can fail these tests
// with no code change.
class GarageTest : public MenusTest {
 protected:
  // Looked up again at each call, so after a second load a test gets the new scene's controller
  // and not a reference into the old one.
  game::ZRK_PlayerSelection& garage() { return Controller<game::ZRK_PlayerSelection>("PlayerSelection"); }
  // The frame stepped after the load means that checks see the scene after its first update; the
  // turntable has then already moved by one frame.
  void LoadGarage() {
    Load("PlayerSelection");
    Frames(1);
  }
  // Goes forward only: an index at or below the current one clicks nothing. The index must belong
  // to an existing bus, because stepping stops at the last one and the loop ends only when the
  // index is reached.
  void ShowBus(int index) {
    while (garage().currentIndex() < index) Click("Canvas/Next_Btn");
  }
  // Reads the file and not the SaveData in memory, so a lock that was changed but not saved shows
  // up as a difference. The order is that of the saved list.
  std::vector<bool> SavedLocks() {
    std::vector<bool> locks;
    const Json file = SaveFile();
    for (const auto& p : file["players"]) locks.push_back(p["Locked"].get<bool>());
    return locks;
  }
  float Bar(const std::string& name) {
    return At("Canvas/Stats/" + name + "/Bar/Fill")->GetComponent<engine::Image>()->fillAmount();
  }
};

// The display turns on the world's rotator from the angle the stage was set at.
TEST_F(GarageTest, TheTurntableTurnsTheDisplayOnFromItsStartingAngle) {
  LoadGarage();
  // LoadGarage has stepped one frame, so at 14 degrees a second the angle is 150 + 14/60, about
  // 150.23. The 60 frames that follow make one second, hence 14 degrees more.
  const float start = At("Turntable")->transform().LocalEulerAngles().y;
  EXPECT_NEAR(start, 150 + 14 * kDt, 0.01f);
  Frames(60);
  EXPECT_NEAR(At("Turntable")->transform().LocalEulerAngles().y, start + 14, 0.05f);
}

TEST_F(GarageTest, FirstRunSavesTheAuthoredListAndShowsTheFirstBus) {
  LoadGarage();
  EXPECT_EQ(SavedLocks(), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(SaveFile()["players"][1]["Name"], "Coach");
  EXPECT_EQ(SaveFile()["players"][3]["Name"], "Trail Bus");
  EXPECT_EQ(TextAt("Canvas/Stats/Name"), "City Bus");
  EXPECT_TRUE(Active("Canvas/Drive_Btn"));
  EXPECT_FALSE(Active("Canvas/Buy_Btn"));
  EXPECT_FALSE(Active("Canvas/Locked"));
  EXPECT_FALSE(Active("Canvas/Prev_Btn"));
  EXPECT_TRUE(Active("Canvas/Next_Btn"));
  EXPECT_FLOAT_EQ(Bar("Passengers"), 0.6f);
  EXPECT_FLOAT_EQ(Bar("Speed"), 0.55f);
  EXPECT_TRUE(Active("Turntable/CityBus"));
  EXPECT_FALSE(Active("Turntable/CoachBus"));
  EXPECT_EQ(EventCount("player_selection_started"), 1);
}

TEST_F(GarageTest, StepsWithoutWrappingAndShowsOneModelAtATime) {
  LoadGarage();
  // Click fails on a button that is hidden or covered, so walking forward also proves that the
  // next button works at each bus on the way.
  ShowBus(2);
  EXPECT_EQ(TextAt("Canvas/Stats/Name"), "Double Decker");
  EXPECT_TRUE(Active("Canvas/Next_Btn"));
  EXPECT_TRUE(Active("Turntable/DoubleDecker"));
  ShowBus(3);
  EXPECT_EQ(TextAt("Canvas/Stats/Name"), "Trail Bus");
  EXPECT_FALSE(Active("Canvas/Next_Btn"));
  EXPECT_TRUE(Active("Canvas/Prev_Btn"));
  // The model's object name differs from the name shown to the player, so the text and the model
  // are checked separately.
  EXPECT_TRUE(Active("Turntable/OffroadBus"));
  EXPECT_FALSE(Active("Turntable/DoubleDecker"));
  EXPECT_FALSE(Active("Turntable/CityBus"));
  // Its own bars: the biggest tank and the strongest brakes, the fewest seats and the lowest top speed.
  EXPECT_FLOAT_EQ(Bar("Passengers"), 0.5f);
  EXPECT_FLOAT_EQ(Bar("Speed"), 0.45f);
  // Called on the controller because the button is hidden at this end, where Click would fail; the
  // list's limit has to hold without the button's help.
  garage().Next();  // past the end: stays on the last bus
  EXPECT_EQ(garage().currentIndex(), 3);
  for (int i = 0; i < 3; ++i) Click("Canvas/Prev_Btn");
  EXPECT_EQ(garage().currentIndex(), 0);
  garage().Previous();
  EXPECT_EQ(garage().currentIndex(), 0);
}

// The choice leaves the garage as a bare index in the GameManager, so both scenes must list the
// same buses in the same order.
TEST_F(GarageTest, GarageOrderAndModelsAreTheGameplaySceneBuses) {
  LoadGarage();
  // Both documents are read from disk, since the fixture registers an empty scene under the
  // gameplay scene's name.
  const Json gameplay = ReadJson(std::filesystem::path(BUSWAY_CONTENT_DIR) / "scenes/GamePlay.json");
  const Json garageDoc = ReadJson(std::filesystem::path(BUSWAY_CONTENT_DIR) / "scenes/PlayerSelection.json");
  Json templates;
  for (const auto& o : gameplay["objects"])
    if (o["name"] == "GameController") templates = o["components"][0]["allPlayers"];
  Json models;
  for (const auto& o : garageDoc["objects"])
    if (o["name"] == "Turntable") models = o["children"];
  // Asserted and not just expected, because the loop indexes Players by the number of templates.
  ASSERT_EQ(garage().Players.size(), templates.size());
  for (size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(models[i]["prefab"], templates[i]["prefab"]) << i;
    EXPECT_EQ(garage().Players[i].PlayerObject.Get(), At("Turntable/" + models[i]["name"].get<std::string>()));
  }
}

// One attempt to buy. The price is not fed to the scene: it is what the content should ask for
// that bus, and is compared with the text on the button.
struct BuyCase {
  int bus;
  int price;
  int coins;
  bool bought;
};
class Buying : public GarageTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(Buying, ACoinPricedBusUnlocksOnlyWithEnoughCoinsAndStaysBoughtAfterAReload) {
  const BuyCase c = GetParam();
  SetProgress([c](game::SaveData& s) { s.Coins = c.coins; });
  LoadGarage();
  ShowBus(c.bus);
  EXPECT_EQ(TextAt("Canvas/Buy_Btn/Price"), std::to_string(c.price));
  EXPECT_TRUE(Active("Canvas/Locked"));
  Click("Canvas/Buy_Btn");
  // With 9000 coins and a price of 4000, 5000 are left; with 3999 the purchase is refused and all
  // 3999 stay.
  const int left = c.bought ? c.coins - c.price : c.coins;
  EXPECT_EQ(Active("Canvas/NoCoins"), !c.bought);
  EXPECT_EQ(Active("Canvas/Drive_Btn"), c.bought);
  EXPECT_EQ(SaveFile()["Coins"], left);
  std::vector<bool> locks = {false, true, true, true};
  locks[size_t(c.bus)] = !c.bought;
  EXPECT_EQ(SavedLocks(), locks) << "only the bus shown is bought";
  EXPECT_EQ(log_.Contains("Current player index: " + std::to_string(c.bus)), c.bought);
  // Pressed again: a bought bus is not charged twice.
  garage().BuyCurrentPlayerWithCashPrice(nullptr);
  // The 9000-coin case is the telling one: the 5000 left would pay for the same bus again, while
  // in the exact-price cases a second charge would already fail for lack of coins.
  EXPECT_EQ(SaveFile()["Coins"], left);
  // A new run: the file alone says what was bought.
  game::SaveData::SetInstance(nullptr);
  game::GameManager::ResetForTests();
  LoadGarage();
  ShowBus(c.bus);
  EXPECT_EQ(Active("Canvas/Drive_Btn"), c.bought);
}

// Both prices are tried one coin short and at the exact amount, which pins the comparison: having
// just the price is enough.
INSTANTIATE_TEST_SUITE_P(Coins, Buying,
                         ::testing::Values(BuyCase{1, 4000, 3999, false}, BuyCase{1, 4000, 4000, true},
                                           BuyCase{1, 4000, 9000, true}, BuyCase{3, 7500, 7499, false},
                                           BuyCase{3, 7500, 7500, true}));

TEST_F(GarageTest, LevelGatedBusOpensAtCityLevelThreeAndIsNeverSold) {
  for (int city : {1, 2, 3}) {
    game::SaveData::SetInstance(nullptr);
    game::GameManager::ResetForTests();
    SetProgress([city](game::SaveData& s) {
      s.CityLevel = city;
      // Far above the coin prices used here, so a refusal cannot be put down to a lack of money.
      s.Coins = 100000;
    });
    LoadGarage();
    ShowBus(2);
    SCOPED_TRACE(city);
    EXPECT_EQ(Active("Canvas/Drive_Btn"), city >= 3);
    EXPECT_FALSE(Active("Canvas/Buy_Btn"));
    EXPECT_EQ(TextAt("Canvas/Stats/Info"), city >= 3 ? "" : "Reach city level 3 to drive the Double Decker");
    garage().BuyCurrentPlayerWithCashPrice(nullptr);
    EXPECT_EQ(SaveFile()["Coins"], 100000);
    if (city == 1) {
      Click("Canvas/UnlockAll_Btn");  // unlocking all buses does not open it early
      EXPECT_FALSE(Active("Canvas/Drive_Btn"));
    }
  }
}

TEST_F(GarageTest, AShorterSavedListKeepsWhatWasBoughtAndGainsTheNewBusesLocked) {
  // A save from before the fourth bus (three entries), and one from before the third.
  const std::vector<std::vector<game::PlayerSaveableAttributes>> olds = {
      {{"City Bus", false}, {"Coach", false}, {"Double Decker", true}},
      {{"City Bus", false}, {"Coach", false}}};
  // Both saves must end as the same four entries: the bought Coach stays unlocked and whatever was
  // missing is added locked, so two entries {false, false} become {false, false, true, true}.
  for (const auto& old : olds) {
    game::SaveData::SetInstance(nullptr);
    game::GameManager::ResetForTests();
    SetProgress([&old](game::SaveData& s) { s.players = old; });
    LoadGarage();
    SCOPED_TRACE(old.size());
    EXPECT_EQ(SavedLocks(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(SaveFile()["players"][3]["Name"], "Trail Bus");
    ShowBus(1);
    EXPECT_TRUE(Active("Canvas/Drive_Btn"));
    ShowBus(3);
    EXPECT_FALSE(Active("Canvas/Drive_Btn"));
    EXPECT_TRUE(Active("Canvas/Buy_Btn"));
  }
}

// The fifth entry has no bus in the garage. Writing the list back after a purchase must not cut it
// to the four buses on display.
TEST_F(GarageTest, ALongerSavedListKeepsItsExtraEntriesThroughAPurchase) {
  SetProgress([](game::SaveData& s) {
    s.Coins = 4000;
    s.players = {{"City Bus", false}, {"Coach", true}, {"Double Decker", true}, {"Trail Bus", true}, {"Tram", false}};
  });
  LoadGarage();
  ShowBus(1);
  Click("Canvas/Buy_Btn");
  ASSERT_EQ(SaveFile()["players"].size(), 5u);
  EXPECT_EQ(SaveFile()["players"][4]["Name"], "Tram");
}

// A plain comparison would let this through, as 50 is at least -100, and subtracting the price
// would then raise the coins to 150.
TEST_F(GarageTest, NegativePriceBuysNothingAndIsAnAuthoringError) {
  SetProgress([](game::SaveData& s) { s.Coins = 50; });
  LoadPatched("PlayerSelection", [](Json& doc) {
    ComponentIn(*FindInDoc(doc, "PlayerSelection"), "ZRK_PlayerSelection")["Players"][1]["cashPrice"] = -100;
  });
  Frames(1);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "\"Coach\" has the negative price -100"));
  ShowBus(1);
  garage().BuyCurrentPlayerWithCashPrice(nullptr);
  EXPECT_EQ(SaveFile()["Coins"], 50);
  EXPECT_TRUE(SaveFile()["players"][1]["Locked"].get<bool>());
}

TEST_F(GarageTest, UnlockAllBusesShowsPlayOnEveryCoinBusAndHidesItsButtonNextVisit) {
  LoadGarage();
  Click("Canvas/UnlockAll_Btn");
  ShowBus(1);
  EXPECT_TRUE(Active("Canvas/Drive_Btn"));
  EXPECT_FALSE(Active("Canvas/Buy_Btn"));
  LoadGarage();
  EXPECT_FALSE(Active("Canvas/UnlockAll_Btn"));
}

TEST_F(GarageTest, DriveHandsOnTheBusAfterTheInterstitialAndThreeSeconds) {
  SetProgress([](game::SaveData& s) { s.players = {{"City Bus", false}, {"Coach", false}, {"Double Decker", true}}; });
  LoadGarage();
  RunFor(0.5);  // the interstitial has loaded
  ShowBus(1);
  Click("Canvas/Drive_Btn");
  EXPECT_EQ(gm().CurrentPlayer, 1);
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  EXPECT_TRUE(engine::ads::Network::CurrentFullScreenAd().has_value());
  BackKey();  // loading: the way back is closed
  // BackKey has stepped two frames, about 0.03 s, so this ends near 2.93 s after the click, just
  // short of the three seconds; the next 0.3 s goes past them.
  RunFor(2.9);
  EXPECT_EQ(world().ActiveSceneName(), "PlayerSelection");
  RunFor(0.3);
  EXPECT_EQ(world().ActiveSceneName(), "LevelSelection");
  EXPECT_EQ(EventCount("player_selection_to_main_menu"), 0);
}

TEST_F(GarageTest, BackTappedOrHeldLoadsTheMenuOnce) {
  for (int held : {1, 30}) {
    int loads = 0;
    // Registered anew in each round because the function holds that round's counter by reference.
    world().RegisterScene("MainMenu", [&loads](engine::World& w) {
      ++loads;
      w.CreateGameObject("Menu");
    });
    LoadGarage();
    // The analytics store keeps the events of the earlier round, so the count is compared with its
    // value before the key press.
    const int before = EventCount("player_selection_to_main_menu");
    BackKey(held);
    EXPECT_EQ(loads, 1) << held;
    EXPECT_EQ(world().ActiveSceneName(), "MainMenu");
    EXPECT_EQ(EventCount("player_selection_to_main_menu"), before + 1);
  }
}

TEST_F(GarageTest, RewardedVideoEndingAfterTheGarageIsGoneStillPays) {
  world().RegisterScene("MainMenu", [](engine::World& w) { w.CreateGameObject("Menu"); });
  LoadGarage();
  RunFor(0.5);
  Click("Canvas/FreeCoins_Btn");
  ASSERT_TRUE(engine::ads::Network::CurrentFullScreenAd().has_value());
  Click("Canvas/Back_Btn");
  Frames(1);
  ASSERT_EQ(world().ActiveSceneName(), "MainMenu");
  // Cleared after the scene change, so the error count covers only the time when the reward runs
  // without the garage.
  log_.Clear();
  RunFor(1.5);  // the video closes itself; its reward runs with the garage's text gone
  EXPECT_EQ(SaveFile()["Coins"], 1000);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0);
}

}  // namespace
}  // namespace menus_test
