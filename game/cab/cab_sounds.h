// The sounds that answer the bus: the engine's loop (its note and loudness follow the road speed
// and the throttle), its start and stop, the air brake and door hiss, tyres on rough ground and
// the rain. Each is an AudioSource of the dashboard, so the Sounds setting mutes them all.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

class CabSounds : public engine::Component {
 public:
  engine::Ref<engine::AudioSource> Engine;      // the loop
  engine::Ref<engine::AudioSource> StartStop;   // the start and stop clips
  engine::Ref<engine::AudioSource> Brake;       // air-brake hiss
  engine::Ref<engine::AudioSource> Doors;       // door hiss
  engine::Ref<engine::AudioSource> Tyres;       // rough-ground loop
  engine::Ref<engine::AudioSource> Rain;        // rain loop
  engine::AssetPath startClip{"sounds/engine_start.wav"};
  engine::AssetPath stopClip{"sounds/engine_stop.wav"};
  // The engine's note: idlePitch standing, rising with speed to topPitch at fullSpeed, and a
  // little higher under throttle; loudness from idleVolume up with the throttle.
  float idlePitch = 0.8f;
  float topPitch = 2.0f;
  float fullSpeed = 90;  // km/h
  float throttlePitch = 0.1f;
  float idleVolume = 0.35f;
  float throttleVolume = 0.45f;
  float pitchPerSecond = 3;  // how fast the note follows, so a gear of throttle is not a jump

  void Update() override;

  // The note the engine is heading for at this speed and throttle.
  float TargetPitch(float speedKmh, float throttle) const;

  static void Describe(engine::TypeBuilder<CabSounds>& t) {
    t.Field("Engine", &CabSounds::Engine)
        .Field("StartStop", &CabSounds::StartStop)
        .Field("Brake", &CabSounds::Brake)
        .Field("Doors", &CabSounds::Doors)
        .Field("Tyres", &CabSounds::Tyres)
        .Field("Rain", &CabSounds::Rain)
        .Field("startClip", &CabSounds::startClip)
        .Field("stopClip", &CabSounds::stopClip)
        .Field("idlePitch", &CabSounds::idlePitch)
        .Field("topPitch", &CabSounds::topPitch)
        .Field("fullSpeed", &CabSounds::fullSpeed)
        .Field("throttlePitch", &CabSounds::throttlePitch)
        .Field("idleVolume", &CabSounds::idleVolume)
        .Field("throttleVolume", &CabSounds::throttleVolume)
        .Field("pitchPerSecond", &CabSounds::pitchPerSecond);
  }

 private:
  engine::VehicleController* Bus() const;
  void UpdateEngine(engine::VehicleController* bus, float dt);
  void UpdateBrake(engine::VehicleController* bus);
  void UpdateDoors();
  void UpdateTyres(engine::VehicleController* bus);
  void UpdateRain();

  bool engineOn_ = false;  // running or starting, last frame
  bool moving_ = false;    // above a walking pace, last frame
  bool handbrake_ = false;
  int doorsOpen_ = -1;     // -1: not yet seen
};

}  // namespace game
