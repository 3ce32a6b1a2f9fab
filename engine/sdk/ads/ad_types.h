// Value types of the ads SDK: requests, errors, sizes, positions, rewards and handler lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::ads {

// Our network's published test ad units; any other non-empty string is accepted as a live unit.
// The medium rectangle shares the banner's test unit.
inline constexpr std::string_view kTestBannerUnitId = "busway-test/banner";
inline constexpr std::string_view kTestInterstitialUnitId = "busway-test/interstitial";
inline constexpr std::string_view kTestRewardedUnitId = "busway-test/rewarded";

bool IsTestUnitId(std::string_view unitId);

enum class AdFormat { Banner, Interstitial, Rewarded };
const char* AdFormatName(AdFormat format);

// No targeting, no extras: the network serves the same house ads to everyone.
struct AdRequest {};

enum class AdErrorCode {
  InternalError = 0,
  InvalidRequest = 1,
  NetworkError = 2,
  NoFill = 3,
  AdAlreadyUsed = 4,
  AdNotReady = 5,
  AnotherAdShowing = 6,
};

struct AdError {
  AdErrorCode code = AdErrorCode::InternalError;
  std::string message;
  std::string domain = "busway.ads";

  // "Code: 3, Message: No fill., Domain: busway.ads"
  std::string ToString() const;
};

struct LoadAdError : AdError {};

struct AdValue {
  std::int64_t valueMicros = 0;  // value in millionths of the currency unit
  std::string currencyCode;
};

struct Reward {
  double amount = 0.0;
  std::string type;
};

// Sizes in density-independent pixels.
struct AdSize {
  int width = 0;
  int height = 0;
  static const AdSize Banner;           // 320 x 50
  static const AdSize MediumRectangle;  // 300 x 250
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
const char* AdPositionName(AdPosition position);
// For scene files and flags: "Top", "BottomLeft", ...; nullopt for anything else.
std::optional<AdPosition> ParseAdPosition(std::string_view name);

struct AdRect {
  float x = 0, y = 0, width = 0, height = 0;
};
// Where a banner of this size sits on a screen of the given size (same units, origin top left).
AdRect AnchorRect(AdPosition position, AdSize size, float screenWidth, float screenHeight);

// A list of handlers, added with += like the platform SDKs' events. Invoking walks a copy,
// so a handler may add or clear handlers.
template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    if (!handler) return 0;
    int id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
  }
  Event& operator+=(Handler handler) {
    Add(std::move(handler));
    return *this;
  }
  void Remove(int id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
  }
  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  std::size_t Size() const { return handlers_.size(); }

  void Invoke(Args... args) const {
    auto copy = handlers_;
    for (auto& [id, handler] : copy) handler(args...);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

}  // namespace engine::ads
