// The driving settings of the vehicle package: which mobile control scheme the on-screen controls
// offer (touch buttons, tilt, a steering wheel) and how tilt steers. Keyboard and gamepad always work.
#pragma once

#include <array>
#include <string_view>
#include <utility>


namespace engine {

class World;

// The package's own numbering, which the game's settings panel maps its choices onto.
enum class MobileController { TouchScreen = 0, Gyro = 1, SteeringWheel = 2 };
constexpr auto EnumEntries(MobileController) {
  using M = MobileController;
  return std::array{std::pair{M::TouchScreen, "TouchScreen"}, std::pair{M::Gyro, "Gyro"},
                    std::pair{M::SteeringWheel, "SteeringWheel"}};
}

// Data only: an entry of the world's context (context.h), not a system.
class VehicleSettings {
 public:
  // The world's settings, made on first use.
  static VehicleSettings& Of(World& world);

  MobileController mobileController = MobileController::TouchScreen;
  // Tilt steering: full lock at this many g of sideways tilt, nothing below the dead zone.
  float tiltFullLock = 0.5f;
  float tiltDeadZone = 0.05f;

  void SetMobileController(MobileController controller) { mobileController = controller; }
  // From the package's number (0, 1, 2); anything else leaves the scheme as it is. False then.
  bool SetMobileController(int value);
};

}  // namespace engine
