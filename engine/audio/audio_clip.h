// Sound clips: WAV files decoded once into the mixer's float format and shared by path.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// What the mixer produces: interleaved 32-bit float frames.
struct AudioFormat {
  int sampleRate = 44100;
  int channels = 2;
  bool operator==(const AudioFormat&) const = default;
};

struct AudioClip {
  std::string path;
  int sampleRate = 0;
  int channels = 0;            // 1 or 2; mono clips are spread over both outputs when mixed
  std::vector<float> samples;  // interleaved, at sampleRate

  long Frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
  double Length() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
};

// Decodes a WAV (any format SDL reads) and converts it to float at `format.sampleRate`,
// keeping mono as mono. Null, with an error logged, when the file is missing or unreadable.
std::shared_ptr<const AudioClip> LoadWav(const std::string& path, const AudioFormat& format);

// One decoded copy per path, for the main thread. A failed path is remembered so its error is logged once.
class AudioClipCache {
 public:
  explicit AudioClipCache(AudioFormat format = {}) : format_(format) {}
  std::shared_ptr<const AudioClip> Get(const std::string& path);
  // A new output rate makes every cached clip stale.
  void SetFormat(const AudioFormat& format);
  std::size_t Size() const;
  void Clear();

 private:
  AudioFormat format_;
  std::unordered_map<std::string, std::shared_ptr<const AudioClip>> clips_;
};

}  // namespace engine
