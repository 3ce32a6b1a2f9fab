// ZRK_MainMenu.
#include "game/menus/zrk_main_menu.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/file_io.h"
#include "game/core/coins.h"
#include "game/core/helper.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/menus/menu_common.h"
#include "game/services/analytics_reporter.h"
#include "game/services/zrk_ads_manager.h"

namespace game {

// Runs the main menu: starting it loads the two store addresses from config.json, puts up the
// banner and hides the help and exit panels, and from then on the button handlers do the work.
// Most of them act on the one SaveData record shared by the game. RemoveAds and GiveCoins change
// that record and save it at once, while Update copies the coin count to the screen every frame,
// so a handler need not refresh the text. Store addresses that could not be read stay empty, and
// Open turns a press on them into a log entry.
StoreLinks StoreLinks::FromConfig(const std::string& configPath) {
  StoreLinks links;
  const engine::ReadResult read = engine::ReadFileBounded(configPath, 1 << 16);
  if (!read.ok()) {
    engine::Log::Warning("No store links: " + configPath + " cannot be read (" + read.error + ")");
    return links;
  }
  auto parsed = engine::ParseJsonBounded<nlohmann::json>(read.content, 8);
  if (!parsed.value || !parsed.value->is_object()) {
    engine::Log::Warning("No store links: " + configPath + " is not a JSON object");
    return links;
  }
  const nlohmann::json& c = *parsed.value;
  // The order of the tests matters: indexing a const json object with a missing key is undefined,
  // and converting a non-string value to std::string throws. A key of the wrong type is therefore
  // treated like an absent one.
  if (c.contains("rateUsUrl") && c["rateUsUrl"].is_string()) links.rateUsUrl = c["rateUsUrl"];
  if (c.contains("moreGamesUrl") && c["moreGamesUrl"].is_string()) links.moreGamesUrl = c["moreGamesUrl"];
  return links;
}

std::string StoreLinks::RateUsAddress() const {
  std::string address = rateUsUrl;
  const std::string key = "{identifier}";
  // Only the first placeholder is replaced, and an address without one is returned unchanged.
  if (const size_t at = address.find(key); at != std::string::npos)
    address.replace(at, key.size(), engine::Application::Identifier());
  return address;
}

void ZRK_MainMenu::Start() {
  BeginMenuScene(world());
  links_ = StoreLinks::FromConfig((world().ContentRoot() / "config.json").string());
  ZRK_AdsManager::ShowBanner();
  HelpScreen->SetActive(false);
  ExitDialogue->SetActive(false);
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "started");
}

void ZRK_MainMenu::Update() {
  // Once per press: a held key repeats no dialog.
  if (BackKeyPressed(world())) ExitDialogue->SetActive(true);
  if (const SaveData* save = SaveData::Instance()) Coins_Text->text = std::to_string(save->Coins);
}

void ZRK_MainMenu::PlayBtn() {
  if (leaving_) return;
  // The result of LoadScene becomes the guard, so when it returns false the button still works on
  // the next press.
  leaving_ = world().LoadScene(NameOf(NextScene));
}

void ZRK_MainMenu::ShowRewardedVideo() {
  // The callback holds its own copy of the text reference instead of this, so it does not reach
  // into the menu component when the reward is paid later.
  ZRK_AdsManager::ShowRewardedVideo([text = Coins_Text] { PayRewardedVideo(text); });
}

void ZRK_MainMenu::RemoveAds() {
  SaveData* save = SaveData::Instance();
  if (!save) return;
  save->RemoveAds = true;
  ZRK_SaveLoad::SaveProgress();
  ZRK_AdsManager::HideBanner();
}

void ZRK_MainMenu::Open(const std::string& address, const char* what) {
  if (address.empty()) {
    engine::Log::Error(std::string("No ") + what + " address in config.json");
    return;
  }
  engine::Application::OpenURL(address);
}

void ZRK_MainMenu::ShowRateUs() { Open(links_.rateUsUrl.empty() ? "" : links_.RateUsAddress(), "rateUsUrl"); }
void ZRK_MainMenu::MoreFunBtn() { Open(links_.moreGamesUrl, "moreGamesUrl"); }

void ZRK_MainMenu::ShowExit() { ExitDialogue->SetActive(true); }
void ZRK_MainMenu::Exit() { engine::Application::Quit(); }

void ZRK_MainMenu::ResetSaveData() {
  // The old record is dropped before the saved progress is deleted, and a default one is in place
  // before LoadProgress runs. Anything that kept a pointer from SaveData::Instance() must fetch it
  // again afterwards.
  SaveData::SetInstance(nullptr);
  ZRK_SaveLoad::DeleteProgress();
  SaveData::SetInstance(std::make_unique<SaveData>());
  ZRK_SaveLoad::LoadProgress();
}

void ZRK_MainMenu::UnlockEveryThing() { Helper::UnlockEverything(); }
void ZRK_MainMenu::UnlockAllLevels() { Helper::UnlockAllLevels(); }
void ZRK_MainMenu::UnlockAllPlayers() { Helper::UnlockAllPlayers(); }

void ZRK_MainMenu::GiveCoins(int Amount) {
  SaveData* save = SaveData::Instance();
  if (!save) return;
  AddCoins(*save, Amount);
  ZRK_SaveLoad::SaveProgress();
}

}  // namespace game
