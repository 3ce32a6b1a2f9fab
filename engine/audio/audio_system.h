// The world's sound: owns the mixer; without a device it moves voices on by real frame time.
#pragma once

#include "engine/audio/mixer.h"
#include "engine/core/system.h"

namespace engine {

class AudioSystem final : public System {
 public:
  // Device falls back to NullDevice when no output opens (the mixer logs why).
  explicit AudioSystem(Mixer::Mode mode = Mixer::Mode::NullDevice);
  std::string_view Name() const override { return "Audio"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;

  Mixer& mixer() { return mixer_; }

 private:
  Mixer mixer_;
};

}  // namespace engine
