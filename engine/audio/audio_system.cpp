// The world's sound system.
#include "engine/audio/audio_system.h"

#include "engine/audio/audio_source.h"

#include "engine/core/world.h"

namespace engine {

// Opens the mixer on construction, gives it the world's stored pause and volume on creation, and
// at each frame start moves its voices on when no device does.
AudioSystem::AudioSystem(Mixer::Mode mode) { mixer_.Open(mode); }

void AudioSystem::OnCreated() {
  world().RunIn(*this, Phase::FrameStart);
  const AudioListenerState& listener = world().context().Get<AudioListenerState>();
  mixer_.SetPaused(listener.paused);
  mixer_.SetMasterVolume(listener.volume);
}

void AudioSystem::Run(Phase phase, double dt) {
  if (phase == Phase::FrameStart && mixer_.GetMode() == Mixer::Mode::NullDevice) mixer_.Advance(dt);
}

}  // namespace engine
