// The front end: consent, splash, main menu, garage, level selection and the daily reward.
#pragma once

namespace game {

// Registers ConsentScript, ZRK_SplashScreen, ZRK_MainMenu, ZRK_PlayerSelection,
// ZRK_LevelSelection and DailyRewardPanel (the garage's turntable is the world's ObjectRotator).
void RegisterMenusTypes();

}  // namespace game
