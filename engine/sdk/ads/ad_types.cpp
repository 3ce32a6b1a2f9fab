// Names, sizes and anchoring of the ads SDK's value types.
#include "engine/sdk/ads/ad_types.h"

#include <array>

namespace engine::ads {

// Supplies the fixed ad sizes, printable text for formats, errors and positions, and the geometry
// that places an ad on screen. One table of position names serves both directions, so a name that
// parses prints back unchanged. The functions work only from their arguments and constants, so
// they can be called in any order.
const AdSize AdSize::Banner{320, 50};
const AdSize AdSize::MediumRectangle{300, 250};

bool IsTestUnitId(std::string_view unitId) {
  return unitId == kTestBannerUnitId || unitId == kTestInterstitialUnitId || unitId == kTestRewardedUnitId;
}

const char* AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "?";
}

std::string AdError::ToString() const {
  return "Code: " + std::to_string(static_cast<int>(code)) + ", Message: " + message + ", Domain: " + domain;
}

namespace {
// The size is written out, so a new position needs the count raised, an entry here and a case in
// AnchorRect.
constexpr std::array<std::pair<AdPosition, const char*>, 7> kPositionNames{{
    {AdPosition::Top, "Top"},
    {AdPosition::Bottom, "Bottom"},
    {AdPosition::TopLeft, "TopLeft"},
    {AdPosition::TopRight, "TopRight"},
    {AdPosition::BottomLeft, "BottomLeft"},
    {AdPosition::BottomRight, "BottomRight"},
    {AdPosition::Center, "Center"},
}};
}  // namespace

const char* AdPositionName(AdPosition position) {
  for (auto& [value, name] : kPositionNames) {
    if (value == position) return name;
  }
  return "?";
}

// The match is exact and case-sensitive: "TopLeft" parses, while "topleft" and an empty name give
// nullopt.
std::optional<AdPosition> ParseAdPosition(std::string_view name) {
  for (auto& [value, text] : kPositionNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// A 320 x 50 banner at Bottom on a 400 x 800 screen gets x = (400 - 320) / 2 = 40 and y = 800 - 50
// = 750. Nothing is clamped: on a 300 wide screen x becomes -10.
AdRect AnchorRect(AdPosition position, AdSize size, float screenWidth, float screenHeight) {
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  const float left = 0.0f, centreX = (screenWidth - w) * 0.5f, right = screenWidth - w;
  const float top = 0.0f, centreY = (screenHeight - h) * 0.5f, bottom = screenHeight - h;
  switch (position) {
    case AdPosition::Top: return {centreX, top, w, h};
    case AdPosition::Bottom: return {centreX, bottom, w, h};
    case AdPosition::TopLeft: return {left, top, w, h};
    case AdPosition::TopRight: return {right, top, w, h};
    case AdPosition::BottomLeft: return {left, bottom, w, h};
    case AdPosition::BottomRight: return {right, bottom, w, h};
    case AdPosition::Center: return {centreX, centreY, w, h};
  }
  // A value outside the enum is placed like Bottom.
  return {centreX, bottom, w, h};
}

}  // namespace engine::ads
