// WAV decoding and the clip cache.
#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

// Turns a WAV file into interleaved float samples at the mixer's rate and keeps the result by
// path, so a repeated request costs one map lookup. The cache calls the loader on a miss and
// stores whatever comes back, null included. Callers share the samples through shared_ptr, so
// emptying the cache leaves clips in use alive.
std::shared_ptr<const AudioClip> LoadWav(const std::string& path, const AudioFormat& format) {
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) {
    Log::Error("Audio clip could not be loaded: " + path + " (" + SDL_GetError() + ")");
    return nullptr;
  }
  // Only the rate is taken from `format`. The channel count follows the file: mono stays 1 and a
  // 6-channel WAV is folded to 2.
  const int channels = spec.channels >= 2 ? 2 : 1;
  // SDL_AudioCVT converts the whole buffer at once; an SDL_AudioStream, flushed, drops the
  // resampler's last block (23 ms of every clip).
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, static_cast<Uint8>(channels),
                        format.sampleRate) < 0) {
    Log::Error("Audio clip could not be converted: " + path + " (" + SDL_GetError() + ")");
    SDL_FreeWAV(buffer);
    return nullptr;
  }
  // The conversion runs in place, so the buffer needs room for its largest intermediate size,
  // len_mult times the input.
  std::vector<Uint8> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(work.data(), buffer, length);
  SDL_FreeWAV(buffer);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    Log::Error("Audio clip could not be converted: " + path + " (" + SDL_GetError() + ")");
    return nullptr;
  }
  // A file already in float at this rate is not converted and keeps its loaded length.
  const int bytes = cvt.needed ? cvt.len_cvt : cvt.len;

  auto clip = std::make_shared<AudioClip>();
  clip->path = path;
  clip->sampleRate = format.sampleRate;
  clip->channels = channels;
  clip->samples.resize(static_cast<std::size_t>(bytes) / sizeof(float));
  std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * sizeof(float));
  // A partial frame at the end would misalign stereo.
  clip->samples.resize(clip->samples.size() - clip->samples.size() % static_cast<std::size_t>(channels));
  return clip;
}

std::shared_ptr<const AudioClip> AudioClipCache::Get(const std::string& path) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  auto clip = LoadWav(path, format_);
  clips_[path] = clip;
  return clip;
}

void AudioClipCache::SetFormat(const AudioFormat& format) {
  // Decoded clips depend on the rate alone, so going from 2 output channels to 1 at 44100 keeps
  // them.
  if (format.sampleRate == format_.sampleRate) {
    format_ = format;
    return;
  }
  format_ = format;
  clips_.clear();
}

std::size_t AudioClipCache::Size() const {
  return clips_.size();
}

void AudioClipCache::Clear() {
  clips_.clear();
}

}  // namespace engine
