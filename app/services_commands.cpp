// Script commands for the ads and analytics services: focus changes, ad requests, the ad on
// screen, coins and analytics events.
#include "app/services_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/sdk/ads/banner_view.h"
#include "engine/sdk/ads/network.h"
#include "game/core/save_data.h"
#include "game/services/analytics_reporter.h"
#include "game/services/my_ads_manager.h"
#include "game/services/rewarded_coins.h"
#include "game/services/services.h"
#include "game/services/zrk_ads_manager.h"

namespace busway {

namespace {

namespace ads = engine::ads;
using Args = std::vector<std::string>;

// The standard banner of the live manager, as the network sees it.
std::optional<ads::BannerState> StandardBanner() {
  // Instance holds nothing until a manager exists, and a manager may have no banner view yet. Both
  // cases give nullopt, which expect-banner reports as "none".
  const game::MyAdsManager* manager = game::MyAdsManager::Instance.Get();
  if (!manager || !manager->BannerView()) return std::nullopt;
  // The manager knows only its own view, while the loaded and visible flags come from the
  // network's list, so the two are matched by id. The match is returned as a copy, a snapshot that
  // later frames do not update.
  for (const ads::BannerState& banner : ads::Network::Banners())
    if (banner.id == manager->BannerView()->Id()) return banner;
  // The manager has a view but the network lists no banner with that id. To the caller this is the
  // same as having no banner.
  return std::nullopt;
}

}  // namespace

// Stores one entry per command in the table. Each handler checks its arguments first and touches
// the world or the services only once they are good, so a mistyped line changes nothing. The form
// `return (e = "...", false)` sets the error and fails in one statement. Registering a name again
// replaces the earlier entry.
void RegisterServicesCommands(ScriptCommands& c) {
  c.Register("pause", {"pause", "the application loses focus (OnApplicationPause(true))", false,
                       [](ScriptContext& ctx, const Args& a, std::string& e) {
                         if (!NeedArgs(a, 0, "pause", e)) return false;
                         // Only the paused state changes here. The handler steps no frame itself,
                         // so a script that wants time to pass while paused must ask for it with
                         // its own command.
                         ctx.world.SetApplicationPaused(true);
                         return true;
                       }});
  c.Register("resume", {"resume", "the application regains focus (OnApplicationPause(false))", false,
                        [](ScriptContext& ctx, const Args& a, std::string& e) {
                          if (!NeedArgs(a, 0, "resume", e)) return false;
                          ctx.world.SetApplicationPaused(false);
                          return true;
                        }});
  // The one command here with beforeScene set. Standing ahead of all other commands it runs before
  // the first scene loads, so objects that ask for ads as they wake already meet the changed
  // settings.
  c.Register("ads-set", {"ads-set KEY VALUE", "change an ad network setting (keys as in ads.json: fillRate, ...)", true,
                         [](ScriptContext&, const Args& a, std::string& e) {
                           if (!NeedArgs(a, 2, "ads-set KEY VALUE", e)) return false;
                           // Edits a copy and hands it to the network only when the key and value
                           // were accepted. With `ads-set fillRate 0`, a[0] is "fillRate" and a[1]
                           // is "0"; a refused pair leaves the network's settings as they were,
                           // and ApplyAdsSetting supplies the error text.
                           ads::Settings settings = ads::Network::CurrentSettings();
                           if (!game::ApplyAdsSetting(settings, a[0], a[1], e)) return false;
                           ads::Network::Configure(settings);
                           return true;
                         }});
  c.Register("ads-manager", {"ads-manager [TestAds|LiveAds]", "create the ads manager when no scene has made one", false,
                             [](ScriptContext& ctx, const Args& a, std::string& e) {
                               // The argument is optional, so NeedArgs, which wants an exact
                               // count, does not fit. The two mode names are compared case by
                               // case: "testads" is refused.
                               if (a.size() > 1 || (a.size() == 1 && a[0] != "TestAds" && a[0] != "LiveAds"))
                                 return (e = "usage: ads-manager [TestAds|LiveAds]", false);
                               // A manager that already exists is kept with the mode it has,
                               // whatever the argument says. The command can therefore stand in a
                               // script whether or not the scene brings its own manager.
                               if (game::MyAdsManager::Instance) return true;
                               engine::GameObject& go = ctx.world.CreateGameObject("MyAdsManager");
                               go.SetActive(false);  // set the mode before it wakes
                               auto& manager = go.AddComponent<game::MyAdsManager>();
                               // TestAds or no argument leaves adType at the value the component
                               // starts with; only LiveAds writes it.
                               if (a.size() == 1 && a[0] == "LiveAds") manager.adType = game::AdType::LiveAds;
                               // The component wakes here, not at AddComponent, because its object
                               // was switched off before it was added. Moving this line above the
                               // adType assignment would let it wake in the wrong mode.
                               go.SetActive(true);
                               return true;
                             }});
  c.Register("rewarded-video", {"rewarded-video", "ask for a rewarded video that pays 1000 coins, as the menus do", false,
                                [](ScriptContext&, const Args& a, std::string& e) {
                                  if (!NeedArgs(a, 0, "rewarded-video", e)) return false;
                                  // The coins are paid by the callback, not by this command, so
                                  // the balance need not have changed when it returns. The command
                                  // passes once the request is made, even if no ad comes up; use
                                  // expect-ad and expect-coins to check the outcome.
                                  game::ZRK_AdsManager::ShowRewardedVideo([] { game::AddRewardedVideoCoins(); });
                                  return true;
                                }});
  c.Register("interstitial", {"interstitial", "ask for an interstitial", false,
                              [](ScriptContext&, const Args& a, std::string& e) {
                                if (!NeedArgs(a, 0, "interstitial", e)) return false;
                                // A request only, with no result to test. Whether an ad really
                                // appeared is for expect-ad to tell.
                                game::ZRK_AdsManager::ShowInterstitial();
                                return true;
                              }});
  c.Register("banner", {"banner show|hide", "show or hide the standard banner", false,
                        [](ScriptContext&, const Args& a, std::string& e) {
                          // Exactly one word is accepted, so the else branch below can only mean
                          // "hide".
                          if (a.size() != 1 || (a[0] != "show" && a[0] != "hide"))
                            return (e = "usage: banner show|hide", false);
                          if (a[0] == "show") game::ZRK_AdsManager::ShowBanner();
                          else game::ZRK_AdsManager::HideBanner();
                          return true;
                        }});
  c.Register("ad-close", {"ad-close", "press the close button of the full-screen ad", false,
                          [](ScriptContext&, const Args& a, std::string& e) {
                            if (!NeedArgs(a, 0, "ad-close", e)) return false;
                            // The network decides whether closing is possible at this moment, and
                            // a refusal fails the line. Unlike the request commands, this one
                            // reports whether it had an effect.
                            if (!ads::Network::Close()) return (e = "no full-screen ad can be closed now", false);
                            return true;
                          }});
  c.Register("ad-click", {"ad-click", "click the full-screen ad", false, [](ScriptContext&, const Args& a, std::string& e) {
                            if (!NeedArgs(a, 0, "ad-click", e)) return false;
                            // Fails when there was nothing to click, so a script cannot pass by
                            // clicking an ad that never came up.
                            if (!ads::Network::Click()) return (e = "no full-screen ad is shown", false);
                            return true;
                          }});
  c.Register("expect-ad", {"expect-ad none|interstitial|rewarded", "the full-screen ad on screen is of this kind", false,
                           [](ScriptContext&, const Args& a, std::string& e) {
                             // The expected word is checked before the comparison. Otherwise a
                             // typo such as "reward" would look like a wrong ad and not like a
                             // wrong script.
                             if (a.size() != 1 || (a[0] != "none" && a[0] != "interstitial" && a[0] != "rewarded"))
                               return (e = "usage: expect-ad none|interstitial|rewarded", false);
                             // Read once, so the test and the error message speak of the same ad.
                             // noRetry stays unset, since a later frame may bring the ad up or
                             // take it away and wait-until may ask again.
                             const auto shown = ads::Network::CurrentFullScreenAd();
                             // No ad gives "none" and the Rewarded format gives "rewarded"; any
                             // other full-screen format counts as "interstitial". A new format
                             // added to the network would land in that last group.
                             const std::string actual =
                                 !shown ? "none" : shown->format == ads::AdFormat::Rewarded ? "rewarded" : "interstitial";
                             if (actual != a[0]) return (e = "the full-screen ad is " + actual, false);
                             return true;
                           }});
  c.Register("expect-banner", {"expect-banner visible|hidden|none", "the standard banner is on screen, loaded but hidden, or absent",
                               false, [](ScriptContext&, const Args& a, std::string& e) {
                                 if (a.size() != 1 || (a[0] != "visible" && a[0] != "hidden" && a[0] != "none"))
                                   return (e = "usage: expect-banner visible|hidden|none", false);
                                 const auto banner = StandardBanner();
                                 // "visible" needs both flags. A banner with visible true but
                                 // loaded false still reads "hidden", because nothing is on screen
                                 // yet; "none" is kept for a banner the network does not list.
                                 const std::string actual = !banner                         ? "none"
                                                            : banner->loaded && banner->visible ? "visible"
                                                                                                : "hidden";
                                 if (actual != a[0]) return (e = "the banner is " + actual, false);
                                 return true;
                               }});
  c.Register("expect-coins", {"expect-coins N", "the save record holds N coins", false,
                              [](ScriptContext&, const Args& a, std::string& e) {
                                if (!NeedArgs(a, 1, "expect-coins N", e)) return false;
                                // The record is looked up, not created, so asking too early fails
                                // with its own message and is not taken for a balance of 0.
                                const game::SaveData* save = game::SaveData::Instance();
                                if (!save) return (e = "there is no save record yet", false);
                                // The comparison is between texts, not numbers: with 1000 coins
                                // only "1000" matches, while "01000" or "+1000" fails.
                                if (std::to_string(save->Coins) != a[0])
                                  return (e = "coins are " + std::to_string(save->Coins), false);
                                return true;
                              }});
  c.Register("analytics-event", {"analytics-event NAME VALUE", "send the analytics event NAME (also its parameter) with VALUE",
                                 false, [](ScriptContext&, const Args& a, std::string& e) {
                                   if (!NeedArgs(a, 2, "analytics-event NAME VALUE", e)) return false;
                                   // NAME goes in twice, as the event and as its parameter's name,
                                   // and VALUE is passed on as text. A value with spaces has to be
                                   // quoted in the script: `analytics-event level "City 1"` gives
                                   // a[1] as City 1.
                                   game::AnalyticsReporter::Event(a[0], a[0], a[1]);
                                   return true;
                                 }});
}

}  // namespace busway
