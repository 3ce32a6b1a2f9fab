// The easing curves (the usual Penner forms).
#include "engine/tween/ease.h"

#include <cmath>

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979f;
}

// The two guards answer both ends without touching the formulas, so the switch only sees t
// strictly between 0 and 1.
float Evaluate(Ease ease, float t) {
  if (!(t > 0)) return 0;  // NaN counts as the start
  // Without this OutElastic would end at about 1.0005: 2^-10 times sin(9.25 * c4), which is 0.5,
  // plus 1.
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      // u runs from -1 to 0. At t = 0.5 the sum is 1 - 0.338 + 0.425, about 1.09.
      const float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::OutElastic: {
      constexpr float c4 = 2 * kPi / 3;
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    }
  }
  // Reached only by a value outside the enum, which then runs linearly.
  return t;
}

}  // namespace engine
