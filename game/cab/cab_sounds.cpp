// CabSounds: each frame, what the bus does decides what the cab hears.
#include "game/cab/cab_sounds.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/bus/bus_handler.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/world/rain_manager.h"

namespace game {
namespace {

constexpr float kStanding = 0.5f;   // km/h
constexpr float kMoving = 3.0f;     // km/h: above this, coming to a stop hisses
constexpr int kOffRoadMode = 2;     // dirt tracks: the tyres are heard

// Starts a loop that is not playing yet, stops one that should not be.
void KeepPlaying(engine::AudioSource* s, bool on) {
  if (!s) return;
  if (on && !s->isPlaying()) {
    s->SetLoop(true);
    s->Play();
  } else if (!on && s->isPlaying()) {
    s->Stop();
  }
}

}  // namespace

float CabSounds::TargetPitch(float speedKmh, float throttle) const {
  const float share = fullSpeed > 0 ? std::clamp(std::fabs(speedKmh) / fullSpeed, 0.0f, 1.0f) : 0.0f;
  return idlePitch + (topPitch - idlePitch) * share + throttlePitch * std::clamp(throttle, 0.0f, 1.0f);
}

engine::VehicleController* CabSounds::Bus() const {
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Get())
    if (engine::VehicleController* bus = manager->CurrentPlayerBus.Get()) return bus;
  return engine::VehicleSceneManager::Of(world()).activePlayerVehicle();
}

void CabSounds::Update() {
  engine::VehicleController* bus = Bus();
  const float dt = float(world().time().deltaTime);
  UpdateEngine(bus, dt);
  UpdateBrake(bus);
  UpdateDoors();
  UpdateTyres(bus);
  UpdateRain();
}

void CabSounds::UpdateEngine(engine::VehicleController* bus, float dt) {
  const bool running = bus && bus->engineRunning;
  const bool on = running || (bus && bus->engineStarting());
  if (on != engineOn_)
    if (engine::AudioSource* s = StartStop.Get()) s->PlayOneShot(on ? startClip : stopClip);
  engineOn_ = on;
  engine::AudioSource* loop = Engine.Get();
  if (!loop) return;
  KeepPlaying(loop, running);
  if (!running) {
    loop->pitch = idlePitch;  // the next start begins at idle
    return;
  }
  const float throttle = bus->permanentThrottle ? 1.0f : bus->throttleInput;
  const float target = TargetPitch(bus->speed, throttle);
  const float step = pitchPerSecond * std::max(0.0f, dt);
  loop->SetPitch(loop->pitch + std::clamp(target - loop->pitch, -step, step));
  loop->SetVolume(std::clamp(idleVolume + throttleVolume * throttle, 0.0f, 1.0f));
}

void CabSounds::UpdateBrake(engine::VehicleController* bus) {
  if (!bus) return;
  engine::AudioSource* hiss = Brake.Get();
  // The air brake lets go as the bus comes to a stop under the brake, and as the handbrake goes on.
  const bool braking = bus->brakeInput > 0.1f || bus->handbrakeInput > 0.1f;
  if (moving_ && bus->speed <= kStanding && braking && hiss) hiss->Play();
  const bool handbrake = bus->handbrakeInput > 0.5f;
  if (handbrake && !handbrake_ && bus->speed <= kStanding && hiss) hiss->Play();
  handbrake_ = handbrake;
  if (bus->speed > kMoving) moving_ = true;
  else if (bus->speed <= kStanding) moving_ = false;
}

void CabSounds::UpdateDoors() {
  // The doors hiss on every move, whoever moves them: the player or a stop.
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Get();
  BusHandler* rig = manager ? manager->PlayerBusRig() : nullptr;
  engine::GameObject* door = rig && !rig->BusDoors.empty() ? rig->BusDoors.front().Get() : nullptr;
  auto* animator = door ? door->GetComponent<engine::Animator>() : nullptr;
  if (!animator) return;
  const int open = animator->GetBool("OpenDoor") ? 1 : 0;
  if (doorsOpen_ >= 0 && open != doorsOpen_)
    if (engine::AudioSource* s = Doors.Get()) s->Play();
  doorsOpen_ = open;
}

void CabSounds::UpdateTyres(engine::VehicleController* bus) {
  engine::AudioSource* tyres = Tyres.Get();
  if (!tyres) return;
  const bool rough = GameManager::Instance().GameMode == kOffRoadMode;
  const bool rolling = bus && bus->speed > kMoving && bus->WheelsOnGround() > 0;
  KeepPlaying(tyres, rough && rolling);
  if (rough && rolling) tyres->SetVolume(std::clamp(bus->speed / 50.0f, 0.15f, 0.8f));
}

void CabSounds::UpdateRain() {
  const RainManager* rain = world().FindObjectOfType<RainManager>();
  const engine::GameObject* particles = rain ? rain->rainParticles.Get() : nullptr;
  KeepPlaying(Rain.Get(), particles && particles->activeInHierarchy());
}

}  // namespace game
