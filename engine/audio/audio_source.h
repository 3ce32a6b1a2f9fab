// The AudioSource component: a clip with volume, loop and priority, played through the world's Mixer.
#pragma once

#include <memory>

#include "engine/audio/mixer.h"
#include "engine/core/reflection.h"

namespace engine {

class AudioSource : public Component {
 public:
  AssetPath clip;
  float volume = 1;
  float pitch = 1;  // playback rate of the clip, 0.25..4 (one-shots keep theirs)
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  int priority = 128;

  void Awake() override;
  void OnDestroy() override;
  void OnEnable() override;

  void Play();
  void Stop();
  void PlayOneShot(const AssetPath& oneShot, float volumeScale = 1);
  // Decodes a clip into the mixer's cache now, so playing it later reads no file.
  void Preload(const AssetPath& clipPath);
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
  bool isPlaying() const;
  // Seconds of the clip set on this source; 0 with no clip, an unreadable one or no mixer.
  double ClipLength() const;
  void SetVolume(float v);
  void SetLoop(bool on);
  void SetPitch(float p);
  void SetClip(const AssetPath& path);
  void SetMute(bool on);

  static void Describe(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip).Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch).Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake).Field("mute", &AudioSource::mute)
        .Field("priority", &AudioSource::priority).Method("Play", &AudioSource::Play).Method("Stop", &AudioSource::Stop)
        .DynamicFields([](const AudioSource&) {
          // Read-only, so a script can check that something is heard.
          return std::vector<FieldInfo>{
              MakeField<AudioSource, bool>("isPlaying", [](const AudioSource& s) { return s.isPlaying(); })};
        });
  }

 private:
  Mixer* mixer() const;
  void Push();
  AudioSourceId id_ = 0;
  bool playedOnAwake_ = false;
};

// The listener's pause and volume, as the game switches sound on and off; they belong to the
// current world (engine/core/context.h), so a fresh world starts unpaused at full volume.
struct AudioListenerState {
  bool paused = false;
  float volume = 1;
};

struct AudioListener {
  static void SetPause(bool paused);
  static bool Paused();
  static void SetVolume(float volume);
  static float Volume();
};

void RegisterAudioTypes();

}  // namespace engine
