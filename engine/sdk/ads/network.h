// The offline ad network: one per world (its state lives in the world's context, so a fresh
// world has a fresh network), ticked by NetworkSystem, serving our own house ads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/sdk/ads/ad_types.h"
#include "engine/sdk/ads/ads_settings.h"

namespace engine::ads {

class BannerView;
class FullScreenAd;
class InterstitialAd;
class RewardedAd;

enum class InitializationState { NotReady, Ready };

struct InitializationStatus {
  InitializationState state = InitializationState::NotReady;
  std::string description;
};

class MobileAds {
 public:
  using InitCallback = std::function<void(const InitializationStatus&)>;
  // Each call's callback runs exactly once, from a later Network::Tick. Loads made earlier wait.
  static void Initialize(InitCallback callback);
};

// The full-screen house ad on screen, as the UI draws it.
struct FullScreenAdState {
  AdFormat format = AdFormat::Interstitial;
  std::string unitId;
  std::string title;
  double secondsRemaining = 0.0;  // of the countdown
  bool canClose = false;          // the close button is there
  bool rewardEarned = false;      // rewarded only
  Reward reward;                  // rewarded only: what watching to the end earns
};

// A banner as the UI draws it: drawn when loaded && visible.
struct BannerState {
  int id = 0;
  std::string unitId;
  std::string title;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
  bool loaded = false;
  bool visible = false;
};

// Every callback and notification is delivered from Tick on the calling (main) thread, in the
// order it was raised; none is ever delivered from inside the call that caused it. What a
// handler raises during Tick is delivered on the next Tick at the earliest.
class Network {
 public:
  // The frame loop calls this once per frame with the real seconds elapsed (not scaled).
  static void Tick(double realSeconds);

  // Takes effect for what happens from now on (loads already queued keep their outcome time).
  static void Configure(const Settings& settings);
  static const Settings& CurrentSettings();

  // Forgets everything: initialisation, queued callbacks, the ad on screen, banners. Ads and
  // banner views still held by callers go inert. For tests and shutdown.
  static void Reset(const Settings& settings = {});

  static bool IsInitialized();
  static double Now();  // real seconds ticked since the last reset

  // The panel: nullopt when no full-screen ad is up.
  static std::optional<FullScreenAdState> CurrentFullScreenAd();
  // The close button. Refused (false) before the countdown allows it or with nothing shown.
  static bool Close();
  // A click on the panel or on a visible loaded banner; raises the clicked notification.
  static bool Click();
  static bool ClickBanner(int bannerId);

  // True for the interstitial cap's span after an interstitial opened: interstitials are then
  // not ready (CanShowAd is false) and a show fails to open.
  static bool InterstitialCapped();

  static std::vector<BannerState> Banners();
  // The same into a list the caller keeps, so a per-frame reader reuses its storage.
  static void Banners(std::vector<BannerState>& out);
  static std::size_t PendingNotifications();

 private:
  friend class FullScreenAd;
  friend class InterstitialAd;
  friend class RewardedAd;
  friend class BannerView;

  static void RequestFullScreenLoad(AdFormat format, const std::string& unitId,
                                    std::function<void(std::shared_ptr<FullScreenAd>, std::optional<LoadAdError>)> deliver);
  static void RequestShow(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> onReward);
  static std::uint64_t Generation();

  static int RegisterBanner(BannerView* view);
  static void UnregisterBanner(int id);
  static void LoadBanner(int id);
  static void SetBannerVisible(int id, bool visible);
};

// Ticks the world's network at the start of each frame with the real seconds elapsed.
class NetworkSystem final : public System {
 public:
  std::string_view Name() const override { return "AdNetwork"; }
  void OnCreated() override;
  void Run(Phase phase, double realSeconds) override;
};

}  // namespace engine::ads
