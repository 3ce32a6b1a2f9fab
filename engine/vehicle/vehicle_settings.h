// The vehicle package's settings: which on-screen control scheme a phone player drives with.
// The keyboard and a gamepad always work; the scheme picks the touch controls shown beside them.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "engine/core/system.h"

namespace engine {

// The package's own values: the game's settings map their choices onto these.
enum class MobileControllerType { TouchScreen = 0, Gyro = 1, SteeringWheel = 2 };
constexpr auto EnumEntries(MobileControllerType) {
  using M = MobileControllerType;
  return std::array{std::pair{M::TouchScreen, "TouchScreen"}, std::pair{M::Gyro, "Gyro"},
                    std::pair{M::SteeringWheel, "SteeringWheel"}};
}

class VehicleSettings : public System {
 public:
  // The world's settings, made on first use.
  static VehicleSettings& Of(World& world);

  std::string_view Name() const override { return "VehicleSettings"; }

  MobileControllerType mobileController() const { return mobileController_; }
  void SetMobileController(MobileControllerType type) { mobileController_ = type; }

 private:
  MobileControllerType mobileController_ = MobileControllerType::TouchScreen;
};

}  // namespace engine
