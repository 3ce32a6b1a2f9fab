// The mix through a real SDL audio device: the disk driver writes what the callback produced.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/audio/mixer.h"
#include "engine/core/log.h"
#include "tests/engine/audio/wav_writer.h"

namespace engine {
namespace {

// Records what the mixer hands to an SDL device and measures the recording. SetUp points SDL's
// disk driver at a file in a scratch folder, which must happen before the mixer opens its device.
// Each test then plays a looping tone in real time, closes the mixer and reads the file back as
// floats to check peak, RMS and silence.
std::vector<float> ReadFloats(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The division drops an incomplete float at the end of the file, and memcpy then copies whole
  // floats only.
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

float PeakOf(const std::vector<float>& s, std::size_t from, std::size_t to) {
  float peak = 0.0f;
  for (std::size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

class DeviceCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = dir.path() / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    test::WriteSineWav(dir.path() / "tone.wav", 0.25, 440.0, 0.6);
  }
  void TearDown() override {
    // The variables belong to the whole process, so they are removed before later tests open a
    // device.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  // Returns false when the mixer opened in another mode than asked. The skip itself stays in the
  // test body, because GTEST_SKIP only returns from the function it stands in.
  bool OpenOrSkip() {
    if (mixer.Open(Mixer::Mode::Device) != Mixer::Mode::Device) return false;
    source = mixer.CreateSource();
    mixer.SetClip(source, mixer.LoadClip((dir.path() / "tone.wav").string()));
    mixer.SetLoop(source, true);
    return true;
  }
  // Declared before the mixer and so destroyed after it: the folder outlives the mixer that uses
  // its files.
  test::TempDir dir;
  std::filesystem::path capture;
  Mixer mixer;
  AudioSourceId source = 0;
};

TEST_F(DeviceCaptureTest, ThePlayingToneReachesTheDevice) {
  if (!OpenOrSkip()) GTEST_SKIP() << "SDL's disk audio driver is not available";
  EXPECT_EQ(mixer.Format(), AudioFormat{});
  mixer.Play(source);
  SDL_Delay(300);
  mixer.Close();

  auto samples = ReadFloats(capture);
  ASSERT_GT(samples.size(), 44100u / 10) << "the callback ran for at least a tenth of a second";
  const float peak = PeakOf(samples, 0, samples.size());
  EXPECT_NEAR(peak, 0.6f, 0.05f);
  // A sine's RMS is peak / sqrt(2): over the part that holds the tone it must read close to that.
  double sum = 0;
  std::size_t n = 0;
  // Silence before the tone would pull the average down, so zero samples are left out. The
  // expected value is 0.6 / 1.414 = 0.424.
  for (float s : samples)
    if (s != 0.0f) sum += double(s) * s, ++n;
  ASSERT_GT(n, 0u);
  EXPECT_NEAR(std::sqrt(sum / n), 0.6 / std::sqrt(2.0), 0.05);
}

TEST_F(DeviceCaptureTest, ThePauseIsSilentAndResumes) {
  if (!OpenOrSkip()) GTEST_SKIP() << "SDL's disk audio driver is not available";
  mixer.SetPaused(true);
  mixer.Play(source);
  SDL_Delay(250);
  // The size is taken before the pause is lifted, so what the file holds up to here was produced
  // during the pause.
  const auto silentBytes = std::filesystem::file_size(capture);
  mixer.SetPaused(false);
  SDL_Delay(250);
  mixer.Close();

  auto samples = ReadFloats(capture);
  const std::size_t split = silentBytes / sizeof(float);
  ASSERT_GT(split, 0u);
  ASSERT_GT(samples.size(), split + 2048);
  EXPECT_EQ(PeakOf(samples, 0, split), 0.0f) << "nothing may sound while paused";
  EXPECT_GT(PeakOf(samples, split, samples.size()), 0.5f) << "the tone resumes after the pause";
}

}  // namespace
}  // namespace engine
