// AudioSource and AudioListener over the world's AudioSystem; without one they stay silent.
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_system.h"

#include "engine/core/context.h"
#include "engine/core/world.h"

namespace engine {

// Looks the system up on every call instead of caching it, so the other methods follow an
// AudioSystem that is added or removed. Null means the world has none, and each caller then does
// nothing or returns zero or false.
Mixer* AudioSource::mixer() const {
  auto* audio = world().GetSystem<AudioSystem>();
  return audio ? &audio->mixer() : nullptr;
}

// Without a mixer, id_ stays 0, the "no source" value that the other methods test before they use
// it.
void AudioSource::Awake() {
  if (Mixer* m = mixer()) {
    id_ = m->CreateSource();
    Push();
    if (!clip.empty()) m->SetClip(id_, m->LoadClip((world().ContentRoot() / clip.path).string()));
  }
}

void AudioSource::OnEnable() {
  // The flag is kept when the component is disabled, so enabling it again does not start the sound
  // a second time.
  if (playOnAwake && !playedOnAwake_) {
    playedOnAwake_ = true;
    Play();
  }
}

void AudioSource::OnDestroy() {
  if (Mixer* m = mixer(); m && id_) m->DestroySource(id_);
  id_ = 0;
}

// Copies the fields to the mixer, which doesn't see writes made straight to them. Mute is sent as
// volume 0 while the field stays: 0.8 muted plays at 0, and unmuting sends 0.8 again. The clip is
// not sent here; it goes through Awake or SetClip.
void AudioSource::Push() {
  Mixer* m = mixer();
  if (!m || !id_) return;
  m->SetVolume(id_, mute ? 0.0f : volume);
  m->SetLoop(id_, loop);
  m->SetPitch(id_, pitch);
  m->SetPriority(id_, priority);
}

void AudioSource::Play() {
  if (Mixer* m = mixer(); m && id_) {
    Push();
    m->Play(id_);
  }
}

void AudioSource::Stop() {
  if (Mixer* m = mixer(); m && id_) m->Stop(id_);
}

void AudioSource::PlayOneShot(const AssetPath& oneShot, float volumeScale) {
  if (Mixer* m = mixer(); m && id_ && !oneShot.empty())
    m->PlayOneShot(id_, m->LoadClip((world().ContentRoot() / oneShot.path).string()), volumeScale);
}

void AudioSource::Preload(const AssetPath& clipPath) {
  if (Mixer* m = mixer(); m && !clipPath.empty()) m->LoadClip((world().ContentRoot() / clipPath.path).string());
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (Mixer* m = mixer(); m && id_ && oneShot) m->PlayOneShot(id_, std::move(oneShot), volumeScale);
}

bool AudioSource::isPlaying() const {
  Mixer* m = mixer();
  return m && id_ && m->IsPlaying(id_);
}

// Measures the clip at its normal rate, ignoring pitch: a 2 s clip at pitch 2 is heard for 1 s but
// still returns 2.
double AudioSource::ClipLength() const {
  Mixer* m = mixer();
  if (!m || clip.empty()) return 0;
  auto c = m->LoadClip((world().ContentRoot() / clip.path).string());
  return c ? c->Length() : 0;
}

void AudioSource::SetVolume(float v) {
  volume = v;
  Push();
}

void AudioSource::SetPitch(float p) {
  pitch = p;
  Push();
}

void AudioSource::SetLoop(bool on) {
  loop = on;
  Push();
}

void AudioSource::SetMute(bool on) {
  mute = on;
  Push();
}

void AudioSource::SetClip(const AssetPath& path) {
  clip = path;
  // An empty path clears the mixer's clip. A voice already playing holds its own clip and runs on.
  if (Mixer* m = mixer(); m && id_)
    m->SetClip(id_, path.empty() ? nullptr : m->LoadClip((world().ContentRoot() / path.path).string()));
}

// The listener calls are static and have no component to ask for a world, so they use the current
// one, which may be null.
static Mixer* CurrentMixer() {
  World* w = World::Current();
  auto* audio = w ? w->GetSystem<AudioSystem>() : nullptr;
  return audio ? &audio->mixer() : nullptr;
}

// The world's (context.h), kept apart from the mixer so the pause holds when a mixer is wired
// in after the game paused (AudioSystem applies it).
AudioListenerState& ListenerState() { return Context<AudioListenerState>(); }

void AudioListener::SetPause(bool paused) {
  ListenerState().paused = paused;
  if (Mixer* m = CurrentMixer()) m->SetPaused(paused);
}
bool AudioListener::Paused() { return ListenerState().paused; }
void AudioListener::SetVolume(float volume) {
  // The state keeps the value as given, while the mixer clamps its own copy: 1.5 reads back as 1.5
  // but plays at 1.
  ListenerState().volume = volume;
  if (Mixer* m = CurrentMixer()) m->SetMasterVolume(volume);
}
float AudioListener::Volume() { return ListenerState().volume; }

void RegisterAudioTypes() { RegisterComponent<AudioSource>("AudioSource"); }

}  // namespace engine
