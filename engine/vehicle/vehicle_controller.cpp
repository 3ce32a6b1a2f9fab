// VehicleController: the raycast vehicle, its inputs and its wheels.
#include "engine/vehicle/vehicle_controller.h"

#include <algorithm>
#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_access.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/camera_clearance.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controls.h"

namespace engine {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kGravity = 9.81f;
// Below this, a held brake counts as holding the bus at a standstill.
constexpr float kHoldKmh = 2;
// At walking pace the wheels follow the steering this many times faster (parking), back to 1 by 30 km/h.
constexpr float kSlowSteerBoost = 2.5f;

// The suspension rays: solid bodies and scenery only, never the vehicle itself, a trigger or a wheel.
class OwnRaycaster : public btVehicleRaycaster {
 public:
  OwnRaycaster(btDynamicsWorld& world, const btCollisionObject* self) : world_(world), self_(self) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
      using ClosestRayResultCallback::ClosestRayResultCallback;
      const btCollisionObject* self = nullptr;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (proxy->m_clientObject == self) return false;
        return ClosestRayResultCallback::needsCollision(proxy);
      }
    };
    Closest cb(from, to);
    cb.self = self_;
    cb.m_collisionFilterGroup = kGroupBody;
    cb.m_collisionFilterMask = kGroupBody | kGroupStatic | kGroupTraffic;  // wheels ride on traffic too
    cb.m_flags = kBulletRayFlags;
    world_.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject* self_;
};

bool IsFront(const GameObject& g) { return g.CompareTag("FL") || g.CompareTag("FR"); }
bool IsRear(const GameObject& g) { return g.CompareTag("RL") || g.CompareTag("RR"); }

}  // namespace

VehicleController::VehicleController() = default;
VehicleController::~VehicleController() {
  // Catches a vehicle or listener that OnDisable or OnDestroy has not already cleared; the physics
  // world would otherwise keep a pointer to a dead object.
  if (vehicle_ || listening_) TearDown();
}

void VehicleController::StartEngine() { StartEngine(true); }

// A start that is not instant only sets startTimer_, which FixedUpdate counts down. Asking again
// meanwhile does not restart the count, while an instant start overrides it.
void VehicleController::StartEngine(bool instant) {
  if (engineRunning) return;
  if (Fuel() <= 0) {
    Log::Warning("The engine of " + gameObject().Path() + " will not start: the tank is empty");
    return;
  }
  if (instant || engineStartSeconds <= 0) {
    engineRunning = true;
    startTimer_ = -1;
  } else if (startTimer_ < 0) {
    startTimer_ = engineStartSeconds;
  }
}

float VehicleController::Fuel() const {
  const FuelSupply* supply = fuelSupply_.Get();
  return supply ? supply->FuelLeft() : fuelTank;
}

// Clearing the timer also cancels a start still under way, which would otherwise switch the engine
// back on.
void VehicleController::StopEngine() {
  engineRunning = false;
  startTimer_ = -1;
}

void VehicleController::SetThrottleInput(float v) { throttleInput = std::clamp(v, 0.0f, 1.0f); }
void VehicleController::SetBrakeInput(float v) { brakeInput = std::clamp(v, 0.0f, 1.0f); }
void VehicleController::SetHandbrakeInput(float v) { handbrakeInput = std::clamp(v, 0.0f, 1.0f); }
void VehicleController::SetSteerInput(float v) { steerInput = std::clamp(v, -1.0f, 1.0f); }

void VehicleController::ReleaseInputs() {
  throttleInput = brakeInput = handbrakeInput = steerInput = 0;
}

int VehicleController::WheelsOnGround() const {
  if (!vehicle_) return 0;
  int n = 0;
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) n += vehicle_->getWheelInfo(i).m_raycastInfo.m_isInContact;
  return n;
}

void VehicleController::Awake() { FindWheels(); }

// No vehicle is built here: FixedUpdate does that when it finds a Bullet body to build on.
void VehicleController::OnEnable() {
  physics_ = &PhysicsWorld::Of(world());
  physics_->AddStepListener(this);
  listening_ = true;
  body_ = GetComponent<Rigidbody>();
}

void VehicleController::OnDisable() {
  TearDown();
  ReleaseInputs();
  speed = signedSpeed_ = 0;
}

void VehicleController::OnDestroy() { TearDown(); }

// The vehicle holds a raw pointer to this body, so its action leaves the world and it is destroyed
// first. The step listener stays, and a later FixedUpdate can build a new vehicle on a new body.
void VehicleController::BeforeBodyRemoved(Rigidbody& body) {
  if (&body != body_.Get() || !vehicle_) return;
  if (inWorld_) physics_->impl().dynamics.removeAction(vehicle_.get());
  inWorld_ = false;
  vehicle_.reset();
  raycaster_.reset();
  chassis_ = nullptr;
}

void VehicleController::FindWheels() {
  wheels_ = gameObject().GetComponentsInChildren<WheelCollider>(true);
  // Creation order gives the wheels a repeatable index, which BuildVehicle passes on to Bullet.
  std::sort(wheels_.begin(), wheels_.end(),
            [](const WheelCollider* a, const WheelCollider* b) { return a->CreationOrder() < b->CreationOrder(); });
  rest_.clear();
  for (WheelCollider* w : wheels_) {
    // The authored pose under the root is the wheel at rest; the step moves the object from there.
    glm::mat4 m(1);
    // Walks up from the wheel, putting each parent's matrix in front, and stops below the root. A
    // wheel at (1, 0, 0) under an unrotated, unscaled axle at (0, 0.5, 3) rests at (1, 0.5, 3).
    for (const GameObject* g = &w->gameObject(); g && g != &gameObject(); g = g->parent())
      m = g->transform().LocalMatrix() * m;
    rest_.push_back({glm::vec3(m[3]), glm::normalize(glm::quat_cast(glm::mat3(m)))});
  }
  // Bus prefabs name their wheels by tag; untold, the front ones steer and the rear ones drive.
  const bool anySteer = std::any_of(wheels_.begin(), wheels_.end(), [](auto* w) { return w->steer; });
  // Both answers are taken before the loop below sets flags; tested inside it, the first tagged
  // wheel would keep the others from getting theirs.
  const bool anyDrive = std::any_of(wheels_.begin(), wheels_.end(), [](auto* w) { return w->drive; });
  for (WheelCollider* w : wheels_) {
    if (!anySteer && IsFront(w->gameObject())) w->steer = true;
    if (!anyDrive && IsRear(w->gameObject())) w->drive = true;
  }
}

// Can be called repeatedly, as the flags and null pointers turn a second call into a no-op. The
// action is removed before the vehicle is freed, and physics_ is cleared last because both
// removals go through it.
void VehicleController::TearDown() {
  if (vehicle_ && inWorld_ && physics_) physics_->impl().dynamics.removeAction(vehicle_.get());
  inWorld_ = false;
  vehicle_.reset();
  raycaster_.reset();
  chassis_ = nullptr;
  if (listening_ && physics_) physics_->RemoveStepListener(this);
  listening_ = false;
  physics_ = nullptr;
}

bool VehicleController::BuildVehicle() {
  if (vehicle_) return true;  // the body keeps its Bullet object until it goes (BeforeBodyRemoved)
  Rigidbody* rb = body_.Get();
  if (!rb) body_ = rb = GetComponent<Rigidbody>();
  btRigidBody* body = rb && physics_ ? physics_->impl().BulletBody(*rb) : nullptr;
  if (!body) {
    // Warns once, and only when there is no Rigidbody. One whose Bullet body does not exist yet is
    // simply tried again on the next FixedUpdate.
    if (!missingBodyLogged_ && !rb) {
      Log::Warning("VehicleController on " + gameObject().Path() + " has no Rigidbody: it does not drive");
      missingBodyLogged_ = true;
    }
    return false;
  }
  btDiscreteDynamicsWorld& dyn = physics_->impl().dynamics;
  inWorld_ = false;
  raycaster_ = std::make_unique<OwnRaycaster>(dyn, body);
  btRaycastVehicle::btVehicleTuning tuning;
  vehicle_ = std::make_unique<btRaycastVehicle>(tuning, body, raycaster_.get());
  vehicle_->setCoordinateSystem(0, 1, 2);  // right X, up Y, forward Z
  chassis_ = body;
  const glm::vec3 com = rb->centerOfMass;
  const float mass = std::max(rb->mass, 1.0f);
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const WheelCollider& w = *wheels_[i];
    // Bullet wants the top of the suspension relative to the centre of mass. With the wheel
    // resting at y 0.5, a suspension distance of 0.3 and the centre of mass at y 1, it lies at
    // -0.2; 0.3 further down is -0.5, the authored wheel height again.
    const glm::vec3 connection = rest_[i].local + glm::vec3(0, w.suspensionDistance, 0) - com;
    btWheelInfo& info = vehicle_->addWheel(ToBt(connection), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                           w.suspensionDistance, w.radius, tuning, w.steer);
    info.m_suspensionStiffness = suspensionStiffness;
    info.m_wheelsDampingCompression = suspensionCompression;
    info.m_wheelsDampingRelaxation = suspensionDamping;
    info.m_frictionSlip = frictionSlip;
    info.m_rollInfluence = rollInfluence;
    // Bullet takes the travel in centimetres: 0.3 m becomes 30.
    info.m_maxSuspensionTravelCm = suspensionTravel * 100;
    // The default (6000 N) cannot hold a bus up: allow each wheel the whole weight.
    info.m_maxSuspensionForce = mass * kGravity;
  }
  vehicle_->resetSuspension();
  return true;
}

void VehicleController::PlaceAt(const glm::vec3& position, const glm::quat& rotation) {
  Rigidbody* rb = GetComponent<Rigidbody>();
  if (rb && rb->isKinematic) rb->SetKinematic(false);  // at rest and free to drive from there
  if (rb) {
    rb->MoveTo(position, rotation);
    rb->SetVelocity(glm::vec3(0));
    rb->SetAngularVelocity(glm::vec3(0));
  } else {
    transform().SetPosition(position);
    transform().SetRotation(rotation);
  }
  steerAngle_ = 0;
  speed = signedSpeed_ = 0;
  reverseArmed_ = false;
  sinceReverse_ = kReverseAgainSeconds;
  if (vehicle_) {
    for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
      vehicle_->setSteeringValue(0, i);
      vehicle_->getWheelInfo(i).m_deltaRotation = 0;
    }
    vehicle_->resetSuspension();
  }
}

void VehicleController::FixedUpdate() {
  const double dt = time().fixedDeltaTime;
  // Runs before the body checks, so a pending start also completes while the vehicle is kinematic
  // or has no body.
  if (startTimer_ >= 0) {
    startTimer_ -= dt;
    if (startTimer_ < 0) {
      engineRunning = true;
      startTimer_ = -1;
    }
  }
  if (!BuildVehicle()) return;
  Rigidbody& rb = *body_;
  btDiscreteDynamicsWorld& dyn = physics_->impl().dynamics;
  // A kinematic body does not drive; the vehicle's solver must not see a body without mass.
  if (rb.isKinematic) {
    // Only the action is taken out; the vehicle itself is kept and added again below once the body
    // is dynamic.
    if (inWorld_) dyn.removeAction(vehicle_.get());
    inWorld_ = false;
    return;
  }
  if (!inWorld_) {
    dyn.addAction(vehicle_.get());
    inWorld_ = true;
  }
  ApplyInputs(dt);
}

void VehicleController::ApplyInputs(double dt) {
  btRigidBody& body = *static_cast<btRigidBody*>(chassis_);
  const int n = vehicle_->getNumWheels();
  const float v = signedSpeed_;  // km/h, from the last step
  const float absV = std::abs(v);

  // The brake pressed afresh at a standstill reverses; held through a stop it holds the bus.
  // Pressed while rolling (either way, a slope included) it brakes: only a standstill arms reverse.
  // Let go of while reversing and pressed again within a moment, it goes on reversing: a driver
  // easing back into a bay taps the pedal, and a tap must not turn into the brake.
  const bool brakeNow = brakeInput > 0.05f;
  sinceReverse_ += float(dt);
  const bool stillReversing =
      v < 0 && v > -(reverseSpeed + 1) && sinceReverse_ < kReverseAgainSeconds && handbrakeInput < 0.1f;
  if (brakeNow && !brakeHeld_) reverseArmed_ = absV < 1.0f || stillReversing;
  if (!brakeNow) reverseArmed_ = false;
  brakeHeld_ = brakeNow;

  const bool running = engineRunning;
  const float throttle = permanentThrottle ? 1.0f : throttleInput;
  float drive = 0, brake = brakeInput;
  if (running && throttle > 0) {
    if (v < -1.0f) {
      brake = std::max(brake, throttle);  // rolling back: the pedal first stops it
    } else {
      // Taper the last 3 km/h below the top speed instead of cutting in and out at it.
      drive = throttle * std::clamp((maximumSpeed - v) / 3.0f, 0.0f, 1.0f);
    }
  }
  if (running && reverseArmed_ && throttle <= 0) {
    drive = -brakeInput * 0.6f * std::clamp((reverseSpeed + v) / 3.0f, 0.0f, 1.0f);
    brake = 0;
    sinceReverse_ = 0;
  }
  if (brake > 0) drive = 0;  // both pedals: the brake wins
  // Brought to a standstill and held there: every wheel holds, as a parking brake would, so the
  // bus stays put on any slope it can climb.
  const bool holding = brakeNow && !reverseArmed_ && absV < kHoldKmh;
  float hold = holding ? handbrakeForce * brakeInput : 0;

  int driven = 0, unsteered = 0;
  for (const WheelCollider* w : wheels_) {
    driven += w->drive;
    unsteered += !w->steer;
  }
  const float perDriven = driven ? engineForce * drive / float(driven) : 0;
  const float perBrake = brakeForce * brake / float(std::max(n, 1));
  const float perHand = unsteered ? handbrakeForce * handbrakeInput / float(unsteered) : 0;

  // Steering follows the input at a rate, with less lock at speed.
  const float f = absV / std::max(steerFalloffSpeed, 1.0f);
  const float lock = glm::radians(maxSteerAngle) / (1 + f * f);
  const float want = steerInput * lock;
  const float boost = 1 + (kSlowSteerBoost - 1) * std::clamp((30 - absV) / 22, 0.0f, 1.0f);
  const float rate = glm::radians(maxSteerAngle) * steerSpeed * boost * float(dt);
  steerAngle_ += std::clamp(want - steerAngle_, -rate, rate);

  for (int i = 0; i < n; ++i) {
    const WheelCollider& w = *wheels_[size_t(i)];
    const float wheelBrake = perBrake + std::max(w.steer ? 0.0f : perHand, hold / float(std::max(n, 1)));
    // A wheel is driven or braked, not both (Bullet ignores the brake of a driven wheel).
    const float force = wheelBrake > 0 || !w.drive ? 0 : perDriven;
    if (w.steer) vehicle_->setSteeringValue(steerAngle_, i);
    vehicle_->applyEngineForce(force, i);
    vehicle_->setBrake(wheelBrake * float(dt), i);  // Bullet takes the brake as an impulse per step
  }

  // Held at a standstill: the brakes take the pull of the slope and what creep is left (the
  // raycast wheels alone let a braked bus slide slowly down a hill), up to their whole force.
  if (holding && WheelsOnGround() >= 2) {
    const float mass = 1.0f / std::max(float(body.getInvMass()), 1e-6f);
    const btVector3 fwd = body.getWorldTransform().getBasis().getColumn(2);
    const float along = float(fwd.dot(body.getLinearVelocity()));
    const float pull = float(fwd.dot(body.getGravity()));
    const float limit = brakeForce + handbrakeForce;
    const float f = std::clamp(-along * mass / float(dt) - pull * mass, -limit, limit);
    body.applyCentralForce(fwd * f);
  }
  // Rolling resistance and air drag, against the motion, never past a standstill.
  if (WheelsOnGround() > 0) {
    btVector3 vel = body.getLinearVelocity();
    vel.setY(0);
    const float sp = float(vel.length());
    if (sp > 1e-3f) {
      const float mass = 1.0f / std::max(float(body.getInvMass()), 1e-6f);
      float f = rollingResistance * mass * kGravity + airDrag * sp * sp;
      f = std::min(f, mass * sp / float(dt));
      body.applyCentralForce(-vel / sp * f);
    }
  }
}

void VehicleController::AfterPhysicsStep(double dt) {
  if (!vehicle_ || !inWorld_) {
    speed = signedSpeed_ = 0;
    return;
  }
  const btRigidBody& body = *static_cast<btRigidBody*>(chassis_);
  // The third column of the basis is the body's forward Z axis in world space.
  const btVector3 fwd = body.getWorldTransform().getBasis().getColumn(2);
  signedSpeed_ = float(fwd.dot(body.getLinearVelocity())) * kKmh;
  speed = std::abs(signedSpeed_);
  if (fuelPerKm > 0 && engineRunning) {
    // Speed becomes metres per second, then kilometres covered in this step: 72 km/h for 0.02 s is
    // 0.0004 km. Reversing burns fuel too, standing still burns none.
    const float burnt = fuelPerKm * speed / kKmh * float(dt) / 1000.0f;
    if (FuelSupply* supply = fuelSupply_.Get()) supply->DrawFuel(burnt);
    else fuelTank = std::max(0.0f, fuelTank - burnt);
    if (Fuel() <= 0) StopEngine();
  }
  // Wheel objects: suspension travel, steering and spin, in the vehicle's own frame.
  for (int i = 0; i < vehicle_->getNumWheels() && size_t(i) < wheels_.size(); ++i) {
    const btWheelInfo& info = vehicle_->getWheelInfo(i);
    Transform& wt = wheels_[size_t(i)]->transform();
    // A compressed spring lifts the wheel: at a length of 0.2 with a distance of 0.3, it sits 0.1
    // above its rest position.
    const glm::vec3 centre = rest_[size_t(i)].local +
                             glm::vec3(0, wheels_[size_t(i)]->suspensionDistance - float(info.m_raycastInfo.m_suspensionLength), 0);
    // The spin is applied before the steering, so the wheel rolls about its steered axle. The
    // remainder keeps a rotation that grows with distance within one turn.
    const glm::quat turn = glm::angleAxis(float(info.m_steering), glm::vec3(0, 1, 0)) *
                           glm::angleAxis(float(std::fmod(info.m_rotation, 2 * glm::pi<double>())), glm::vec3(1, 0, 0));
    GameObject* parent = wt.gameObject().parent();
    // The pose is in the root's frame, which is the local frame of direct children only; a wheel
    // nested deeper is not moved.
    if (parent == &gameObject()) {
      wt.SetLocalPosition(centre);
      wt.SetLocalRotation(turn * rest_[size_t(i)].rotation);
    }
  }
}

void RegisterVehicleTypes() {
  RegisterPhysicsTypes();
  RegisterComponent<VehicleController>("VehicleController");
  RegisterComponent<VehicleCamera>("VehicleCamera");
  RegisterComponent<CameraClearance>("CameraClearance");
  RegisterComponent<Autopilot>("Autopilot");
  RegisterComponent<VehicleControls>("VehicleControls");
  RegisterComponent<DrivingButton>("DrivingButton");
  RegisterComponent<SteeringWheelControl>("SteeringWheelControl");
}

}  // namespace engine
