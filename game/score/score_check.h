// The validator's check of the score data: every level the controller defines has its speed limit,
// star thresholds rising within 1..100 and a name for each of its stops.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace game {

class ZRK_GameController;

int CheckScoreRules(const ZRK_GameController& controller, const std::filesystem::path& contentRoot,
                    const std::function<void(const std::string&)>& report);

}  // namespace game
