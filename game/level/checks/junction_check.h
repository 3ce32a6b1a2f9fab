// A content check for --validate: every junction of a level names its street, and each one with
// lights has a cycle that can be driven (every phase above zero, amber long enough to clear the line
// from where braking to a stand would be hard) and stop lines that the level's traffic lane crosses
// going their way: a line no lane meets stops nobody, so the traffic would run that red.
#pragma once

#include <functional>
#include <string>

namespace game {

class ZRK_GameController;

// Reports each fault, by junction path; returns how many.
int CheckJunctions(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);

}  // namespace game
