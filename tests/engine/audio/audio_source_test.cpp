// The AudioSource component over a mixer without a device: play, loop, stop, the listener's pause.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

// Plays clips through AudioSource components in a stepped world and checks when they count as
// playing. No device pulls the sound, so the world's steps move it on: 120 steps of 1/60 s are two
// seconds, longer than the click. The same two seconds are run paused, unpaused and looping, and
// only the unpaused, unlooped run ends the sound.
TEST(AudioSource, PlaysThroughTheWorldsMixerAndFollowsTheGlobalPause) {
  World world;
  world.SetContentRoot(BUSWAY_CONTENT_DIR);
  world.AddSystem<AudioSystem>(Mixer::Mode::NullDevice);

  auto& go = world.CreateGameObject("Music");
  auto& src = go.AddComponent<AudioSource>();
  src.SetClip({"sounds/click.wav"});
  src.Play();
  EXPECT_TRUE(src.isPlaying());
  AudioListener::SetPause(true);
  for (int i = 0; i < 120; ++i) world.Step(1.0 / 60);
  EXPECT_TRUE(src.isPlaying()) << "paused sounds keep their place";
  AudioListener::SetPause(false);
  for (int i = 0; i < 120; ++i) world.Step(1.0 / 60);
  EXPECT_FALSE(src.isPlaying()) << "a short clip ends";
  src.SetLoop(true);
  src.Play();
  for (int i = 0; i < 120; ++i) world.Step(1.0 / 60);
  EXPECT_TRUE(src.isPlaying());
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
}

TEST(AudioSource, WithoutAMixerItIsSilentAndSafe) {
  // This world gets no AudioSystem, so both calls have to return without a mixer to play on.
  World world;
  auto& src = world.CreateGameObject("S").AddComponent<AudioSource>();
  src.Play();
  src.PlayOneShot(AssetPath{"sounds/horn.wav"});
  EXPECT_FALSE(src.isPlaying());
}

}  // namespace
