// The player vehicle: a Bullet raycast vehicle on the object's Rigidbody, driven by throttle,
// brake, handbrake and steering inputs, with an engine switch, a top speed, cruise's permanent
// throttle and fuel: a tank of its own, or a linked FuelSupply that then holds its only fuel. Its wheels are the WheelColliders below it, tagged "FL",
// "FR", "RL", "RR"; each wheel object is placed, steered and spun after every physics step.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/physics/physics_world.h"
#include "engine/vehicle/fuel_supply.h"

class btRaycastVehicle;
struct btVehicleRaycaster;

namespace engine {

class Rigidbody;
class WheelCollider;

class VehicleController : public Component, public PhysicsWorld::StepListener {
 public:
  VehicleController();
  ~VehicleController() override;

  // ---- authored ----
  float maximumSpeed = 100;    // km/h; cruise control writes it too
  float fuelTank = 100;        // the fuel it carries while no FuelSupply is linked
  bool engineRunning = false;  // also the state the vehicle starts in
  // Tuning (forces in newtons for the whole vehicle).
  float engineForce = 20000;      // at full throttle, shared by the driven wheels
  float brakeForce = 40000;       // at full brake, shared by all wheels
  float handbrakeForce = 30000;   // at full handbrake, shared by the wheels that do not steer
  float reverseSpeed = 12;        // km/h
  float maxSteerAngle = 35;       // degrees at the steered wheels, at a standstill
  float steerFalloffSpeed = 25;   // km/h at which the lock has halved: less lock at speed keeps a bus upright
  float steerSpeed = 2.5f;        // full lock per second, roughly: how fast the wheels follow the input
  float rollingResistance = 0.012f;  // share of the weight
  float airDrag = 3.5f;           // N per (m/s)^2
  float suspensionStiffness = 30;
  float suspensionCompression = 4;
  float suspensionDamping = 5;
  float suspensionTravel = 0.3f;  // metres either way from the rest length
  float frictionSlip = 1.6f;
  float rollInfluence = 0.3f;
  float engineStartSeconds = 1.2f;  // a start that is not instant takes this long
  float fuelPerKm = 0;              // used per kilometre driven with the engine on; 0 keeps it full

  // ---- driving state, read by the dashboard, the fuel tank, the stops and the autopilot ----
  float speed = 0;             // km/h, never negative (reverse is a direction, not a sign)
  float throttleInput = 0;     // 0..1
  float brakeInput = 0;        // 0..1; at a standstill, pressed again, it reverses
  float handbrakeInput = 0;    // 0..1
  float steerInput = 0;        // -1 (left) .. 1 (right)
  bool permanentThrottle = false;  // cruise control holds the throttle down

  void StartEngine();  // at once, as the dashboard's engine button does
  void StartEngine(bool instant);
  void StopEngine();
  bool engineStarting() const { return startTimer_ >= 0; }

  // The fuel the engine runs on: the linked supply's, else the vehicle's own tank. Empty, the
  // engine will not start.
  float Fuel() const;
  // A supply replaces the own tank until it is unlinked (null) or destroyed.
  void LinkFuelSupply(FuelSupply* supply) { fuelSupply_ = supply; }
  FuelSupply* LinkedFuelSupply() const { return fuelSupply_.Get(); }

  // Driver inputs are clamped into their ranges.
  void SetThrottleInput(float value);
  void SetBrakeInput(float value);
  void SetHandbrakeInput(float value);
  void SetSteerInput(float value);
  void ReleaseInputs();

  // km/h along the vehicle's forward axis: negative while reversing.
  float SignedSpeed() const { return signedSpeed_; }
  // The steered wheels' lock now, in degrees: positive to the right (as steerInput).
  float SteerAngleDegrees() const { return steerAngle_ * 57.2957795f; }
  int WheelsOnGround() const;
  // The wheels found under the vehicle, in creation order.
  const std::vector<WheelCollider*>& Wheels() const { return wheels_; }
  bool HasPhysics() const { return vehicle_ != nullptr; }
  // Puts the vehicle at a pose at rest: velocities zeroed, steering centred, wheels re-seated.
  void PlaceAt(const glm::vec3& position, const glm::quat& rotation);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void AfterPhysicsStep(double dt) override;
  void BeforeBodyRemoved(Rigidbody& body) override;

  static void Describe(TypeBuilder<VehicleController>& t) {
    t.Field("maximumSpeed", &VehicleController::maximumSpeed)
        .Field("fuelTank", &VehicleController::fuelTank)
        .Field("engineRunning", &VehicleController::engineRunning)
        .Field("engineForce", &VehicleController::engineForce)
        .Field("brakeForce", &VehicleController::brakeForce)
        .Field("handbrakeForce", &VehicleController::handbrakeForce)
        .Field("reverseSpeed", &VehicleController::reverseSpeed)
        .Field("maxSteerAngle", &VehicleController::maxSteerAngle)
        .Field("steerFalloffSpeed", &VehicleController::steerFalloffSpeed)
        .Field("steerSpeed", &VehicleController::steerSpeed)
        .Field("rollingResistance", &VehicleController::rollingResistance)
        .Field("airDrag", &VehicleController::airDrag)
        .Field("suspensionStiffness", &VehicleController::suspensionStiffness)
        .Field("suspensionCompression", &VehicleController::suspensionCompression)
        .Field("suspensionDamping", &VehicleController::suspensionDamping)
        .Field("suspensionTravel", &VehicleController::suspensionTravel)
        .Field("frictionSlip", &VehicleController::frictionSlip)
        .Field("rollInfluence", &VehicleController::rollInfluence)
        .Field("engineStartSeconds", &VehicleController::engineStartSeconds)
        .Field("fuelPerKm", &VehicleController::fuelPerKm)
        .Method("StartEngine", static_cast<void (VehicleController::*)()>(&VehicleController::StartEngine))
        .Method("StopEngine", &VehicleController::StopEngine)
        .Method("SetThrottleInput", &VehicleController::SetThrottleInput)
        .Method("SetBrakeInput", &VehicleController::SetBrakeInput)
        .Method("SetHandbrakeInput", &VehicleController::SetHandbrakeInput)
        .Method("SetSteerInput", &VehicleController::SetSteerInput);
  }

 private:
  struct WheelRest {
    glm::vec3 local{0};       // the wheel object's authored position under the vehicle root
    glm::quat rotation{1, 0, 0, 0};
  };
  void FindWheels();
  bool BuildVehicle();
  void TearDown();
  void ApplyInputs(double dt);

  std::vector<WheelCollider*> wheels_;
  std::vector<WheelRest> rest_;
  Ref<Rigidbody> body_;            // on the same object
  Ref<FuelSupply> fuelSupply_;
  PhysicsWorld* physics_ = nullptr;  // the world's, while enabled
  std::unique_ptr<btVehicleRaycaster> raycaster_;
  std::unique_ptr<btRaycastVehicle> vehicle_;
  void* chassis_ = nullptr;   // the Bullet body the vehicle was built on
  bool inWorld_ = false;      // the vehicle's action is in the physics world
  bool listening_ = false;
  bool missingBodyLogged_ = false;
  float signedSpeed_ = 0;
  float steerAngle_ = 0;      // radians at the steered wheels now
  double startTimer_ = -1;    // seconds left of an engine start; < 0 when none
  bool reverseArmed_ = false; // the brake was pressed afresh at a standstill: it now reverses
  bool brakeHeld_ = false;
  static constexpr float kReverseAgainSeconds = 1.5f;  // released this briefly, a press goes on reversing
  float sinceReverse_ = kReverseAgainSeconds;         // seconds since reverse last drove the bus
};

void RegisterVehicleTypes();

}  // namespace engine
