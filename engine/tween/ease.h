// Easing curves for tweens and animation keys: progress 0..1 in, eased progress out.
#pragma once

#include <array>
#include <utility>

namespace engine {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  OutBack,     // overshoots past 1 and settles back
  OutElastic,  // rings around 1 and settles
};

constexpr auto EnumEntries(Ease) {
  using E = Ease;
  return std::array{std::pair{E::Linear, "Linear"},        std::pair{E::InQuad, "InQuad"},
                    std::pair{E::OutQuad, "OutQuad"},      std::pair{E::InOutQuad, "InOutQuad"},
                    std::pair{E::InCubic, "InCubic"},      std::pair{E::OutCubic, "OutCubic"},
                    std::pair{E::InOutCubic, "InOutCubic"}, std::pair{E::InSine, "InSine"},
                    std::pair{E::OutSine, "OutSine"},      std::pair{E::InOutSine, "InOutSine"},
                    std::pair{E::OutBack, "OutBack"},      std::pair{E::OutElastic, "OutElastic"}};
}

// t is clamped to 0..1; every curve gives exactly 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);

}  // namespace engine
