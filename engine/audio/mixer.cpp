// The mixer: source state, voice allocation by priority, and the float mix the audio callback runs.
#include "engine/audio/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

// Holds the audio device's lock while the callback could otherwise see a half-changed voice list.
class Mixer::Lock {
 public:
  // Device id 0 stands for "nothing to lock": with no open device there is no callback to keep
  // out. The id is copied, so the destructor unlocks the same device that was locked here.
  explicit Lock(const Mixer& m) : device_(m.open_ && m.mode_ == Mode::Device ? m.device_ : 0) {
    if (device_) SDL_LockAudioDevice(device_);
  }
  ~Lock() {
    if (device_) SDL_UnlockAudioDevice(device_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

Mixer::Mixer() { voices_.reserve(64); }  // a sound started in play allocates no room

Mixer::~Mixer() { Close(); }

// Closes whatever was open, then tries for a device and falls back to NullDevice at each failure.
// The return value is the mode really in use; open_ becomes true in either case.
Mixer::Mode Mixer::Open(Mode mode, AudioFormat wanted) {
  Close();
  wanted.channels = std::clamp(wanted.channels, 1, 2);
  // Set before the device opens, because Callback and Mix size their output from it.
  format_ = wanted;
  mode_ = Mode::NullDevice;
  if (mode == Mode::Device) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // Remembered so that Close shuts the subsystem down only if it was started here, and
        // leaves it running when other code did so.
        ownsAudioSubsystem_ = true;
      } else {
        Log::Warning(std::string("Audio unavailable, running silent: ") + SDL_GetError());
      }
    }
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
      SDL_AudioSpec want{};
      want.freq = wanted.sampleRate;
      want.format = AUDIO_F32SYS;
      want.channels = static_cast<Uint8>(wanted.channels);
      want.samples = 1024;
      want.callback = &Mixer::Callback;
      want.userdata = this;
      SDL_AudioSpec have{};
      // No format changes allowed: SDL converts for the hardware, and Mix() always writes `format_`.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ != 0) {
        mode_ = Mode::Device;
      } else {
        Log::Warning(std::string("Audio device could not be opened, running silent: ") + SDL_GetError());
        if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem_ = false;
      }
    }
  }
  clips_.SetFormat(format_);
  open_ = true;
  // SDL opens a device paused. Starting it last means the first callback finds the format and clip
  // cache already set.
  if (mode_ == Mode::Device) SDL_PauseAudioDevice(device_, 0);
  return mode_;
}

// Does nothing when not open, so Open and the destructor can call it freely. Sources are kept and
// their ids stay valid across a reopen; only the voices are dropped.
void Mixer::Close() {
  if (!open_) return;
  // Once the device is closed no callback can run, so the voices can be cleared below without the
  // lock.
  if (mode_ == Mode::Device && device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ownsAudioSubsystem_ = false;
  open_ = false;
  mode_ = Mode::NullDevice;
  voices_.clear();
}

// Runs on SDL's audio thread with the device lock already held by SDL, which is why neither it nor
// Mix takes a Lock. `len` is in bytes: 8192 bytes of stereo float is 8192 / (4 * 2) = 1024 frames.
void Mixer::Callback(void* self, std::uint8_t* stream, int len) {
  auto* mixer = static_cast<Mixer*>(self);
  int frames = len / static_cast<int>(sizeof(float) * static_cast<std::size_t>(mixer->format_.channels));
  mixer->Mix(reinterpret_cast<float*>(stream), frames);
}

AudioSourceId Mixer::CreateSource() {
  Lock lock(*this);
  AudioSourceId id = nextSource_++;
  sources_[id] = Source{};
  return id;
}

void Mixer::DestroySource(AudioSourceId id) {
  Lock lock(*this);
  // Takes the one-shots too, so destroying a source cuts off everything it is playing.
  std::erase_if(voices_, [&](const Voice& v) { return v.source == id; });
  sources_.erase(id);
}

void Mixer::SetClip(AudioSourceId id, std::shared_ptr<const AudioClip> clip) {
  Lock lock(*this);
  // Only the next Play uses the new clip; a running voice shares ownership of the one it started
  // with.
  if (auto it = sources_.find(id); it != sources_.end()) it->second.clip = std::move(clip);
}

void Mixer::SetVolume(AudioSourceId id, float volume) {
  Lock lock(*this);
  // Mix reads volume, loop and pitch from the source for each block, so a change reaches voices
  // that are already playing.
  if (auto it = sources_.find(id); it != sources_.end()) it->second.volume = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::SetLoop(AudioSourceId id, bool loop) {
  Lock lock(*this);
  if (auto it = sources_.find(id); it != sources_.end()) it->second.loop = loop;
}

void Mixer::SetPitch(AudioSourceId id, float pitch) {
  Lock lock(*this);
  // NaN would pass through clamp unchanged and spoil the phase arithmetic in Mix, so anything not
  // finite becomes normal speed.
  if (!std::isfinite(pitch)) pitch = 1.0f;
  if (auto it = sources_.find(id); it != sources_.end()) it->second.pitch = std::clamp(pitch, 0.25f, 4.0f);
}

float Mixer::Pitch(AudioSourceId id) const {
  auto it = sources_.find(id);
  return it != sources_.end() ? it->second.pitch : 1.0f;
}

void Mixer::SetPriority(AudioSourceId id, int priority) {
  Lock lock(*this);
  if (auto it = sources_.find(id); it != sources_.end()) it->second.priority = std::clamp(priority, 0, kLowestPriority);
}

float Mixer::Volume(AudioSourceId id) const {
  auto it = sources_.find(id);
  return it != sources_.end() ? it->second.volume : 0.0f;
}

bool Mixer::Loop(AudioSourceId id) const {
  auto it = sources_.find(id);
  return it != sources_.end() && it->second.loop;
}

int Mixer::Priority(AudioSourceId id) const {
  auto it = sources_.find(id);
  return it != sources_.end() ? it->second.priority : kLowestPriority;
}

// Callers hold the Lock. An empty clip is refused here, which lets the mixing code wrap to frame 0
// and take remainders by the clip length without checking for zero.
void Mixer::StartVoice(AudioSourceId id, const Source& source, std::shared_ptr<const AudioClip> clip, float scale,
                       bool oneShot) {
  if (!clip || clip->Frames() == 0) return;
  if (maxVoices_ <= 0) return;
  if (static_cast<int>(voices_.size()) >= maxVoices_) {
    // Drop the least important voice (largest number; the oldest among equals), unless the new
    // sound matters even less, in which case it is the one that stays silent.
    auto priorityOf = [&](const Voice& v) {
      auto it = sources_.find(v.source);
      return it != sources_.end() ? it->second.priority : kLowestPriority;
    };
    // Under this ordering the maximum is the largest priority number, then the smallest serial.
    // With voices (128, serial 3), (200, serial 5) and (200, serial 4), the last is the victim. A
    // new sound of priority 200 replaces it; one of 201 is not started.
    auto victim = std::max_element(voices_.begin(), voices_.end(), [&](const Voice& a, const Voice& b) {
      int pa = priorityOf(a), pb = priorityOf(b);
      return pa != pb ? pa < pb : a.serial > b.serial;
    });
    if (source.priority > priorityOf(*victim)) return;
    voices_.erase(victim);
  }
  voices_.push_back(Voice{id, std::move(clip), 0, scale, oneShot, nextSerial_++});
}

void Mixer::Play(AudioSourceId id) {
  Lock lock(*this);
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  // Removing the source's old main voice first makes Play a restart and frees its slot, so a
  // restart need not push out another sound. One-shots play on.
  std::erase_if(voices_, [&](const Voice& v) { return v.source == id && !v.oneShot; });
  it->second.paused = false;
  StartVoice(id, it->second, it->second.clip, 1.0f, false);
}

void Mixer::PlayOneShot(AudioSourceId id, std::shared_ptr<const AudioClip> clip, float volumeScale) {
  Lock lock(*this);
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  // The scale has no upper limit, so a one-shot can be louder than its source; Mix clamps the
  // final sum. A paused source stays paused, and its one-shot waits with it.
  StartVoice(id, it->second, std::move(clip), std::max(0.0f, volumeScale), true);
}

void Mixer::Stop(AudioSourceId id) {
  Lock lock(*this);
  // Unlike Play, this ends the one-shots as well.
  std::erase_if(voices_, [&](const Voice& v) { return v.source == id; });
  if (auto it = sources_.find(id); it != sources_.end()) it->second.paused = false;
}

void Mixer::Pause(AudioSourceId id) {
  Lock lock(*this);
  if (auto it = sources_.find(id); it != sources_.end()) it->second.paused = true;
}

void Mixer::UnPause(AudioSourceId id) {
  Lock lock(*this);
  if (auto it = sources_.find(id); it != sources_.end()) it->second.paused = false;
}

bool Mixer::IsPlaying(AudioSourceId id) const {
  Lock lock(*this);
  // Paused voices are still in the list and count as playing, as do one-shots.
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == id; });
}

double Mixer::Time(AudioSourceId id) const {
  Lock lock(*this);
  // Gives the position within the clip, not the time heard: frame 22050 at 44100 Hz is 0.5 s
  // whatever the pitch. One-shots are skipped, as a source may have several.
  for (const auto& v : voices_)
    if (v.source == id && !v.oneShot) return static_cast<double>(v.position) / v.clip->sampleRate;
  return 0.0;
}

void Mixer::SetPaused(bool paused) {
  Lock lock(*this);
  paused_ = paused;
}

void Mixer::SetMasterVolume(float volume) {
  Lock lock(*this);
  masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::SetMaxVoices(int count) {
  Lock lock(*this);
  maxVoices_ = std::max(0, count);
  if (static_cast<int>(voices_.size()) <= maxVoices_) return;
  // Keep the most important ones.
  auto priorityOf = [&](const Voice& v) {
    auto it = sources_.find(v.source);
    return it != sources_.end() ? it->second.priority : kLowestPriority;
  };
  // Most important first and, among equals, newest first, so the resize cuts the same voices that
  // StartVoice would drop.
  std::stable_sort(voices_.begin(), voices_.end(), [&](const Voice& a, const Voice& b) {
    int pa = priorityOf(a), pb = priorityOf(b);
    return pa != pb ? pa < pb : a.serial > b.serial;
  });
  voices_.resize(static_cast<std::size_t>(maxVoices_));
}

int Mixer::ActiveVoices() const {
  Lock lock(*this);
  return static_cast<int>(voices_.size());
}

// Moves voices on when no callback does so; in Device mode Mix already moves them, and doing both
// would count time twice.
void Mixer::Advance(double seconds) {
  if (mode_ == Mode::Device || seconds <= 0.0) return;
  pendingFrames_ += seconds * format_.sampleRate;
  long frames = static_cast<long>(pendingFrames_);
  // The fraction is carried to the next call so that short steps don't drift: 0.0101 s at 44100 Hz
  // is 445.41 frames, of which 445 are played now and 0.41 kept.
  pendingFrames_ -= static_cast<double>(frames);
  AdvanceLocked(frames);
}

// Does the position keeping of Mix without producing sound. While the mixer is paused the frames
// are discarded, so voices don't jump ahead on resuming.
void Mixer::AdvanceLocked(long frames) {
  if (paused_ || frames <= 0) return;
  std::erase_if(voices_, [&](Voice& v) {
    auto src = sources_.find(v.source);
    if (src == sources_.end()) return true;
    if (src->second.paused) return false;
    long length = v.clip->Frames();
    if (v.oneShot || src->second.pitch == 1.0f) {
      v.position += frames;
    } else {
      // Phase holds the part of a frame not yet played: 735 frames at pitch 1.5 make 1102.5, so
      // position gains 1102 and 0.5 waits for the next step.
      v.phase += static_cast<double>(frames) * src->second.pitch;
      const long whole = static_cast<long>(v.phase);
      v.phase -= static_cast<double>(whole);
      v.position += whole;
    }
    if (v.position < length) return false;
    if (!v.oneShot && src->second.loop) {
      // The remainder keeps the overshoot, even over several loops: position 2102 in a clip of
      // 1000 frames becomes 102.
      v.position %= length;
      return false;
    }
    return true;
  });
}

void Mixer::Mix(float* out, int frames) {
  const int channels = format_.channels;
  // Voices are added on top of each other, so the buffer must start at zero; this also gives
  // silence when paused or with no voices.
  std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  if (frames <= 0 || paused_) return;
  std::erase_if(voices_, [&](Voice& v) {
    auto src = sources_.find(v.source);
    if (src == sources_.end()) return true;
    const Source& s = src->second;
    if (s.paused) return false;
    const float gain = s.volume * v.volumeScale * masterVolume_;
    const AudioClip& clip = *v.clip;
    const long length = clip.Frames();
    const float* data = clip.samples.data();
    const bool loop = !v.oneShot && s.loop;
    const double step = v.oneShot ? 1.0 : static_cast<double>(s.pitch);
    for (int f = 0; f < frames; ++f) {
      // Checked before each read, since a pitch above 1 can step past the last frame. A voice that
      // doesn't loop ends here, and the rest of the block keeps what the other voices wrote.
      if (v.position >= length) {
        if (!loop) return true;
        v.position = 0;
      }
      const float* in = data + v.position * clip.channels;
      float* o = out + static_cast<std::size_t>(f) * static_cast<std::size_t>(channels);
      if (clip.channels == 1) {
        for (int c = 0; c < channels; ++c) o[c] += in[0] * gain;
      } else if (channels == 2) {
        o[0] += in[0] * gain;
        o[1] += in[1] * gain;
      } else {
        // Averages left and right for a mono output, so a stereo clip is no louder than its
        // channels.
        o[0] += 0.5f * (in[0] + in[1]) * gain;
      }
      // Nearest frame: the clips are low, rough sounds where that is heard as nothing.
      v.phase += step;
      const long whole = static_cast<long>(v.phase);
      v.phase -= static_cast<double>(whole);
      v.position += whole;
    }
    // Removes a voice that ended exactly with the block, so IsPlaying doesn't report it until the
    // next callback. A looping voice may stay past the end; the next block wraps it.
    return v.position >= length && !loop;
  });
  // Clamped after all voices are summed, not per voice: 0.8 and 0.5 together give 1.3, which is
  // written as 1.
  for (int i = 0; i < frames * channels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace engine
