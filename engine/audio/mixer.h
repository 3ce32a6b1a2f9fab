// The sound mixer: audio sources with volume, loop and priority, their voices, and the global pause.
// On a device the SDL audio callback mixes; with no device (NullDevice) voices advance by game time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

using AudioSourceId = std::uint32_t;  // 0 is no source

class Mixer {
 public:
  enum class Mode {
    Device,      // SDL's audio device; SDL_AUDIODRIVER chooses the driver (dummy and disk work headless)
    NullDevice,  // no output; Advance(seconds) moves voices on, so is-playing is deterministic
  };

  static constexpr int kDefaultMaxVoices = 32;
  static constexpr int kLowestPriority = 256;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Device mode opens SDL's default output (initialising SDL audio if needed); when that fails it
  // logs a warning and falls back to NullDevice. Returns the mode it runs in.
  Mode Open(Mode mode, AudioFormat wanted = {});
  void Close();
  Mode GetMode() const { return mode_; }
  bool IsOpen() const { return open_; }
  const AudioFormat& Format() const { return format_; }

  // Clips decoded for this mixer's output rate, shared by path.
  std::shared_ptr<const AudioClip> LoadClip(const std::string& path) { return clips_.Get(path); }
  AudioClipCache& Clips() { return clips_; }

  // --- sources (an AudioSource component owns one) ---
  AudioSourceId CreateSource();
  void DestroySource(AudioSourceId id);  // stops what it plays
  void SetClip(AudioSourceId id, std::shared_ptr<const AudioClip> clip);
  void SetVolume(AudioSourceId id, float volume);  // clamped to 0..1; applies to sounds already playing
  void SetLoop(AudioSourceId id, bool loop);
  // Playback rate of the source's clip (not its one-shots), clamped to 0.25..4: an engine's note.
  void SetPitch(AudioSourceId id, float pitch);
  float Pitch(AudioSourceId id) const;
  // 0 is the most important, 256 the least; when voices run out the least important is dropped.
  void SetPriority(AudioSourceId id, int priority);
  float Volume(AudioSourceId id) const;
  bool Loop(AudioSourceId id) const;
  int Priority(AudioSourceId id) const;

  void Play(AudioSourceId id);  // (re)starts the source's clip from the beginning
  void PlayOneShot(AudioSourceId id, std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
  void Stop(AudioSourceId id);  // the clip and the source's one-shots
  void Pause(AudioSourceId id);
  void UnPause(AudioSourceId id);
  // True while the clip or a one-shot of the source sounds or waits paused.
  bool IsPlaying(AudioSourceId id) const;
  // Seconds into the source's clip; 0 when it isn't playing.
  double Time(AudioSourceId id) const;

  // The listener's pause: everything falls silent and keeps its place; sounds started meanwhile
  // wait too. Unpausing resumes them all.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void SetMasterVolume(float volume);
  float MasterVolume() const { return masterVolume_; }

  void SetMaxVoices(int count);
  int MaxVoices() const { return maxVoices_; }
  int ActiveVoices() const;

  // NullDevice: moves every unpaused voice on by `seconds` of game time. Ignored on a device,
  // whose callback moves them in real time.
  void Advance(double seconds);

  // Mixes `frames` interleaved frames of Format() into `out` and advances the voices. The device
  // callback calls this; tests call it directly.
  void Mix(float* out, int frames);

 private:
  struct Source {
    std::shared_ptr<const AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    int priority = 128;
    bool paused = false;
    float pitch = 1.0f;
  };
  struct Voice {
    AudioSourceId source = 0;
    std::shared_ptr<const AudioClip> clip;
    long position = 0;  // frames into the clip
    float volumeScale = 1.0f;
    bool oneShot = false;
    std::uint64_t serial = 0;  // start order, older first when priorities tie
    double phase = 0.0;        // the fraction of a frame a pitched voice has moved past position
  };

  class Lock;
  static void Callback(void* self, std::uint8_t* stream, int len);
  void StartVoice(AudioSourceId id, const Source& source, std::shared_ptr<const AudioClip> clip, float scale,
                  bool oneShot);
  void AdvanceLocked(long frames);

  Mode mode_ = Mode::NullDevice;
  bool open_ = false;
  bool ownsAudioSubsystem_ = false;
  std::uint32_t device_ = 0;
  AudioFormat format_;
  AudioClipCache clips_;

  std::unordered_map<AudioSourceId, Source> sources_;
  std::vector<Voice> voices_;
  AudioSourceId nextSource_ = 1;
  std::uint64_t nextSerial_ = 1;
  int maxVoices_ = kDefaultMaxVoices;
  bool paused_ = false;
  float masterVolume_ = 1.0f;
  double pendingFrames_ = 0.0;  // NullDevice's fraction of a frame carried between Advance calls
};

}  // namespace engine
