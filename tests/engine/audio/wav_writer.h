// Writes small PCM WAV files for the audio tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace engine::test {

// Produces 16-bit PCM WAV files and scratch folders to keep them in. The sine writer computes
// samples and passes them to the general writer, which puts a 44-byte header in front of them.
// Numbers are written as they lie in memory, so the host must be little-endian, as the format is.
inline void WriteWav16(const std::filesystem::path& path, int sampleRate, int channels,
                       const std::vector<std::int16_t>& samples) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data chunk's header make 36.
  u32(36 + dataBytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(sampleRate));
  u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  f.write("data", 4);
  u32(dataBytes);
  f.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// A mono sine of `amplitude` (0..1 of full scale).
inline void WriteSineWav(const std::filesystem::path& path, double seconds, double hz, double amplitude,
                         int sampleRate = 22050) {
  // A fraction of a sample is cut off: 0.25 s at 22050 Hz is 5512.5, giving 5512 samples.
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * sampleRate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / sampleRate)));
  WriteWav16(path, sampleRate, 1, s);
}

// A unique scratch folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // The process id separates test runs going on at once, the counter separates folders within
    // one process.
    path_ = std::filesystem::temp_directory_path() /
            ("busway_audio_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace engine::test
