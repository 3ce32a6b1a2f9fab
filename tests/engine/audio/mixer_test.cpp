// The mix itself, driven without a device: levels, looping, one-shots, priorities and the pause.
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "tests/engine/audio/wav_writer.h"

namespace engine {
namespace {

// The loudest sample over both channels, whatever its sign, and 0 for an empty buffer. With sine
// clips it reads as the sum of the amplitudes that are playing in phase.
float Peak(const std::vector<float>& buffer) {
  float peak = 0.0f;
  for (float s : buffer) peak = std::max(peak, std::fabs(s));
  return peak;
}

// With the null device nothing pulls sound in the background, so a clip moves on only when a test
// calls Mix or Advance. That is what makes exact frame counts possible.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer.Open(Mixer::Mode::NullDevice);
    // 0.1 s at 22050 Hz: the load resamples it to the mixer's 44100 Hz.
    test::WriteSineWav(dir.path() / "sine.wav", 0.1, 440.0, 0.5);
    test::WriteSineWav(dir.path() / "quiet.wav", 0.1, 440.0, 0.1);
    sine = mixer.LoadClip((dir.path() / "sine.wav").string());
    quiet = mixer.LoadClip((dir.path() / "quiet.wav").string());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both clips
    // without checking them for null.
    ASSERT_TRUE(sine && quiet);
  }
  std::vector<float> MixFrames(int frames) {
    // Two samples a frame, left and right. The buffer starts at 123 so that Mix has to write every
    // sample: one left untouched would show as a peak far above full scale, even where silence is
    // expected.
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 123.0f);
    mixer.Mix(out.data(), frames);
    return out;
  }
  // A lower number is a more important sound: 0 is the most important and 256 the least. The
  // source is returned set up but not started.
  AudioSourceId SourceWith(std::shared_ptr<const AudioClip> clip, int priority = 128, bool loop = false) {
    AudioSourceId id = mixer.CreateSource();
    mixer.SetClip(id, std::move(clip));
    mixer.SetPriority(id, priority);
    mixer.SetLoop(id, loop);
    return id;
  }

  // Declared before the mixer and the clips so that it is destroyed after them: the folder
  // outlives whatever was loaded from it.
  test::TempDir dir;
  Mixer mixer;
  std::shared_ptr<const AudioClip> sine, quiet;
};

TEST_F(MixerTest, ClipsAreConvertedToTheOutputRateAndSharedByPath) {
  EXPECT_EQ(sine->sampleRate, 44100);
  EXPECT_EQ(sine->channels, 1);
  EXPECT_NEAR(sine->Length(), 0.1, 0.005);
  // Compares pointers, not contents: a second load of the same path has to return the very same
  // clip.
  EXPECT_EQ(mixer.LoadClip((dir.path() / "sine.wav").string()), sine);
}

TEST_F(MixerTest, AMissingFileLogsOnceAndGivesNoClip) {
  LogCapture log;
  EXPECT_EQ(mixer.LoadClip((dir.path() / "nope.wav").string()), nullptr);
  // The second try for the same path must still give null, but without logging again.
  EXPECT_EQ(mixer.LoadClip((dir.path() / "nope.wav").string()), nullptr);
  EXPECT_EQ(log.CountContaining("nope.wav"), 1);
}

TEST_F(MixerTest, SilenceWithNothingPlaying) {
  EXPECT_EQ(Peak(MixFrames(512)), 0.0f);
}

TEST_F(MixerTest, AMonoClipReachesBothChannelsAtItsVolume) {
  AudioSourceId s = SourceWith(sine);
  mixer.SetVolume(s, 0.5f);
  mixer.Play(s);
  // The clip is about 4410 frames long, so the two mixes of 2000 both fall inside it. The file's
  // amplitude of 0.5 at volume 0.5 gives a peak of 0.25, then 0.5 at full volume.
  auto out = MixFrames(2000);
  EXPECT_NEAR(Peak(out), 0.25f, 0.02f);
  for (std::size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]);
  mixer.SetVolume(s, 1.0f);  // applies to the sound already playing
  EXPECT_NEAR(Peak(MixFrames(2000)), 0.5f, 0.02f);
}

TEST_F(MixerTest, AClipEndsUnlessItLoops) {
  const int length = static_cast<int>(sine->Frames());
  AudioSourceId once = SourceWith(sine);
  AudioSourceId looped = SourceWith(quiet, 128, /*loop=*/true);
  mixer.Play(once);
  mixer.Play(looped);
  // Ten frames more than the clip holds: the first source ends, while the looped one has wrapped
  // to its start. From then on only the quiet clip sounds, so the next peak is 0.1.
  MixFrames(length + 10);
  EXPECT_FALSE(mixer.IsPlaying(once));
  EXPECT_TRUE(mixer.IsPlaying(looped));
  EXPECT_NEAR(Peak(MixFrames(length)), 0.1f, 0.01f) << "the loop wraps without a gap";
  mixer.Stop(looped);
  EXPECT_FALSE(mixer.IsPlaying(looped));
  EXPECT_EQ(Peak(MixFrames(256)), 0.0f);
}

TEST_F(MixerTest, PlayRestartsButOneShotsOverlapAndStopEndsBoth) {
  AudioSourceId s = SourceWith(sine);
  mixer.Play(s);
  MixFrames(1000);
  mixer.Play(s);
  EXPECT_EQ(mixer.ActiveVoices(), 1);
  EXPECT_DOUBLE_EQ(mixer.Time(s), 0.0);
  // Nothing is mixed between the restart and these calls, so all three voices start on the same
  // frame and their peaks add up. Each one-shot contributes 0.5 of the clip's 0.5, which is 0.25.
  mixer.PlayOneShot(s, sine, 0.5f);
  mixer.PlayOneShot(s, sine, 0.5f);
  EXPECT_EQ(mixer.ActiveVoices(), 3);
  EXPECT_NEAR(Peak(MixFrames(2000)), 1.0f, 0.03f) << "0.5 + 2 x 0.25, all in phase";
  mixer.Stop(s);
  EXPECT_FALSE(mixer.IsPlaying(s));
  EXPECT_EQ(mixer.ActiveVoices(), 0);
}

TEST_F(MixerTest, TheMixIsClampedToFullScale) {
  // Four sines of 0.5 in phase would sum to 2.0 without the limit.
  for (int i = 0; i < 4; ++i) mixer.Play(SourceWith(sine));
  EXPECT_LE(Peak(MixFrames(2000)), 1.0f);
}

TEST_F(MixerTest, WhenVoicesRunOutTheLeastImportantIsDropped) {
  struct Case {
    const char* name;
    std::vector<int> playing;  // priorities, started in this order
    int incoming;
    std::vector<bool> survives;  // per playing source
    bool incomingPlays;
  };
  const Case cases[] = {
      {"a more important sound takes the place of the least", {10, 200}, 50, {true, false}, true},
      {"a less important sound stays silent", {10, 20}, 100, {true, true}, false},
      {"on a tie the oldest gives way", {30, 30}, 30, {false, true}, true},
      {"0 is the most important", {0, 256}, 0, {true, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m;
    m.Open(Mixer::Mode::NullDevice);
    // The limit equals the number of sounds already playing, so the incoming one is always one too
    // many and some sound has to give way. In the first case that is 200, the highest number among
    // 10, 200 and 50; in the second it is the incoming 100 itself.
    m.SetMaxVoices(static_cast<int>(c.playing.size()));
    std::vector<AudioSourceId> ids;
    for (int p : c.playing) {
      AudioSourceId id = m.CreateSource();
      m.SetClip(id, sine);
      m.SetPriority(id, p);
      m.Play(id);
      ids.push_back(id);
    }
    AudioSourceId incoming = m.CreateSource();
    m.SetClip(incoming, sine);
    m.SetPriority(incoming, c.incoming);
    m.Play(incoming);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(m.IsPlaying(ids[i]), c.survives[i]) << "source " << i;
    EXPECT_EQ(m.IsPlaying(incoming), c.incomingPlays);
    // Whoever loses, the number of voices stays at the limit: a sound is replaced or refused,
    // never added on top.
    EXPECT_EQ(m.ActiveVoices(), static_cast<int>(c.playing.size()));
  }
}

TEST_F(MixerTest, TheGlobalPauseSilencesEverythingAndResumesWhereItWas) {
  AudioSourceId s = SourceWith(sine);
  mixer.Play(s);
  MixFrames(1000);
  const double before = mixer.Time(s);
  mixer.SetPaused(true);
  AudioSourceId late = SourceWith(quiet);
  mixer.Play(late);  // started during the pause: waits too
  EXPECT_EQ(Peak(MixFrames(3000)), 0.0f);
  // One second is ten times the clip's length, so a clock that ran during the pause would have
  // ended both sounds.
  mixer.Advance(1.0);
  EXPECT_DOUBLE_EQ(mixer.Time(s), before) << "a paused sound keeps its place";
  EXPECT_TRUE(mixer.IsPlaying(s));
  EXPECT_TRUE(mixer.IsPlaying(late));
  mixer.SetPaused(false);
  // The sine alone peaks at 0.5. Going above that takes the quiet clip as well, which shows that
  // the sound started during the pause has come in too.
  EXPECT_GT(Peak(MixFrames(1000)), 0.5f);
  EXPECT_GT(mixer.Time(s), before);
}

TEST_F(MixerTest, APausedSourceWaitsWhileOthersPlay) {
  AudioSourceId a = SourceWith(sine);
  AudioSourceId b = SourceWith(quiet);
  mixer.Play(a);
  mixer.Play(b);
  mixer.Pause(a);
  // Only the quiet clip's 0.1 is left. A paused source still counts as playing, so IsPlaying can't
  // tell it from one that is heard.
  EXPECT_NEAR(Peak(MixFrames(2000)), 0.1f, 0.01f);
  EXPECT_TRUE(mixer.IsPlaying(a));
  mixer.UnPause(a);
  EXPECT_GT(Peak(MixFrames(2000)), 0.5f);
}

TEST_F(MixerTest, WithoutADeviceGameTimeMovesSoundsOn) {
  AudioSourceId s = SourceWith(sine);
  mixer.Play(s);
  mixer.Advance(0.05);
  EXPECT_TRUE(mixer.IsPlaying(s));
  EXPECT_NEAR(mixer.Time(s), 0.05, 1e-3);
  // 0.05 + 0.06 = 0.11 s, just past the end of the 0.1 s clip.
  mixer.Advance(0.06);
  EXPECT_FALSE(mixer.IsPlaying(s));
  // Many small steps add up exactly: no frame fractions lost.
  AudioSourceId looped = SourceWith(sine, 128, true);
  mixer.Play(looped);
  // A step of 1/60 s is 735 frames at 44100 Hz and three make 2205, or 0.05 s. The tolerance below
  // is less than five frames.
  for (int i = 0; i < 3; ++i) mixer.Advance(1.0 / 60.0);
  EXPECT_NEAR(mixer.Time(looped), 0.05, 1e-4);
}

// Pitch plays the clip faster or slower, in the mix and without a device alike; one-shots keep
// their own rate; nonsense is clamped.
TEST_F(MixerTest, PitchChangesHowFastTheClipPlays) {
  const long length = sine->Frames();
  struct Case {
    float pitch;
    double secondsToEnd;  // of a 0.1 s clip
  };
  for (Case c : {Case{2.0f, 0.05}, Case{0.5f, 0.2}, Case{1.0f, 0.1}}) {
    AudioSourceId id = SourceWith(sine);
    mixer.SetPitch(id, c.pitch);
    mixer.Play(id);
    // The end is bracketed at 95% and 105% of the expected time. At pitch 2 the 0.1 s clip should
    // last 0.05 s, so it must still play at 0.0475 s and be over at 0.0525 s.
    mixer.Advance(c.secondsToEnd * 0.95);
    EXPECT_TRUE(mixer.IsPlaying(id)) << c.pitch;
    mixer.Advance(c.secondsToEnd * 0.1);
    EXPECT_FALSE(mixer.IsPlaying(id)) << c.pitch;

    mixer.Play(id);
    MixFrames(static_cast<int>(static_cast<double>(length) / c.pitch * 0.95));
    EXPECT_TRUE(mixer.IsPlaying(id)) << c.pitch << " in the mix";
    MixFrames(static_cast<int>(static_cast<double>(length) / c.pitch * 0.1));
    EXPECT_FALSE(mixer.IsPlaying(id)) << c.pitch << " in the mix";
  }
  AudioSourceId shot = SourceWith(nullptr);
  mixer.SetPitch(shot, 2.0f);
  mixer.PlayOneShot(shot, sine);
  // At pitch 2 the clip would end after half its frames, so a voice still alive at 90% is running
  // at its own rate.
  MixFrames(static_cast<int>(length * 0.9));
  EXPECT_TRUE(mixer.IsPlaying(shot)) << "a one-shot is not pitched";
  mixer.SetPitch(shot, 100.0f);
  EXPECT_EQ(mixer.Pitch(shot), 4.0f);
  // A NaN compares false with both limits, so a plain clamp would let it through. It has to fall
  // back to the normal pitch of 1.
  mixer.SetPitch(shot, std::nanf(""));
  EXPECT_EQ(mixer.Pitch(shot), 1.0f);
}

TEST_F(MixerTest, ADestroyedSourceFallsSilent) {
  // Looped, so the sound can't end by itself and the silence below can only come from destroying
  // the source.
  AudioSourceId s = SourceWith(sine, 128, true);
  mixer.Play(s);
  mixer.DestroySource(s);
  EXPECT_FALSE(mixer.IsPlaying(s));
  EXPECT_EQ(Peak(MixFrames(512)), 0.0f);
  mixer.Play(s);  // a stale id does nothing
  EXPECT_EQ(mixer.ActiveVoices(), 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(ContentSounds, EveryShippedSoundLoadsAndIsNotSilent) {
  const std::filesystem::path dir = std::filesystem::path(BUSWAY_CONTENT_DIR) / "sounds";
  // Checked first because directory_iterator throws on a missing folder. Each file is then loaded
  // through the clip cache alone, with no mixer.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  AudioClipCache cache;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto clip = cache.Get(entry.path().string());
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->Length(), 0.02);
    EXPECT_GT(Peak(clip->samples), 0.5f);
    ++count;
  }
  // The loop checks nothing when it finds no sounds, so this keeps an empty or nearly empty folder
  // from passing.
  EXPECT_GE(count, 8);
}

}  // namespace
}  // namespace engine
