// The replay's input stream and file: what a recorded Input saw, frame by frame, is what a played
// one sees; frame times of every kind come back bit for bit; a damaged file or stream is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/replay_stream.h"

namespace {

using engine::Input;
using engine::Touch;
namespace replay = engine::replay;

// One frame of a live device: what it queues, then the frame's time.
struct LiveFrame {
  double dt;
  void (*feed)(Input&);
};

// Records `frames` from a live Input, plays them into another; after each frame both must hold the
// same state and see the same presses.
void RoundTrip(const std::vector<LiveFrame>& frames) {
  Input live, played;
  replay::StreamWriter w;
  std::vector<uint64_t> hashes;
  for (const auto& f : frames) {
    if (f.feed) f.feed(live);
    w.OnFrame(live, f.dt);
    live.BeginFrame();
    hashes.push_back(live.StateHash());
  }
  EXPECT_EQ(w.frames(), frames.size());
  const std::string stream = w.Finish();
  replay::StreamReader r(stream);
  replay::Frame frame;
  std::string error;
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(r.Next(frame, error)) << "frame " << i + 1 << ": " << error;
    EXPECT_EQ(frame.dt, frames[i].dt) << "frame " << i + 1;
    ASSERT_TRUE(r.Apply(frame, played, error)) << error;
    played.BeginFrame();
    EXPECT_EQ(played.StateHash(), hashes[i]) << "frame " << i + 1;
  }
  EXPECT_FALSE(r.Next(frame, error));
  EXPECT_EQ(error, "");
}

TEST(ReplayStream, EveryKindOfInputComesBackFrameByFrame) {
  RoundTrip({
      {1.0 / 60, [](Input& in) { in.QueueKey("Up", true); }},
      {1.0 / 60, nullptr},
      {1.0 / 60, [](Input& in) { in.QueueKey("E", true), in.QueueKey("E", false); }},  // a tap within a frame
      {1.0 / 60, [](Input& in) { in.QueueMouseMove({12.5f, 700.25f}); }},
      {1.0 / 60, [](Input& in) { in.QueueMouseButton(0, true, {640, 360}); }},
      {1.0 / 60, [](Input& in) { in.QueueMouseButton(0, false, {641, 361}), in.QueueKey("Up", false); }},
      {1.0 / 60, [](Input& in) { in.SetTouches({{3, {100, 200}, Touch::Phase::Began}, {7, {5, 6}, Touch::Phase::Moved}}); }},
      {1.0 / 60, [](Input& in) { in.SetGamepadAxis("LeftX", -0.3f), in.SetGamepadAxis("RightTrigger", 1.0f); }},
      {1.0 / 60, nullptr},  // the axes stay as they were
      {1.0 / 60, [](Input& in) { in.ClearGamepadAxes(), in.SetGamepadAxis("LeftX", 0.25f); }},
      {1.0 / 60, [](Input& in) { in.SetAcceleration({0.1f, -0.2f, -0.97f}, true); }},
      {1.0 / 60, [](Input& in) { in.SetScreenSize({1920, 1080}); }},
      {1.0 / 60, [](Input& in) { in.QueueKey("Up", true), in.ReleaseAll(); }},
  });
}

TEST(ReplayStream, FrameTimesComeBackExactly) {
  // Headless fixed times, window times in quarter-milliseconds (small and large changes, alone and
  // with events), a time that is no whole number of them, and back.
  std::vector<LiveFrame> frames;
  for (int i = 0; i < 100; ++i) frames.push_back({0.02, nullptr});
  for (int u : {67, 66, 68, 67, 120, 1, 4000, 66})
    frames.push_back({u / 4000.0, nullptr});
  frames.push_back({67 / 4000.0, [](Input& in) { in.QueueKey("A", true); }});
  frames.push_back({1.0 / 3, nullptr});
  frames.push_back({0.1, [](Input& in) { in.QueueKey("A", false); }});
  frames.push_back({65 / 4000.0, nullptr});
  frames.push_back({66 / 4000.0, nullptr});
  RoundTrip(frames);
}

TEST(ReplayStream, ARunOfIdleFramesCostsAFewBytes) {
  Input in;
  replay::StreamWriter w;
  for (int i = 0; i < 36000; ++i) {
    w.OnFrame(in, 1.0 / 60);
    in.BeginFrame();
  }
  EXPECT_LT(w.Finish().size(), 16u);
}

TEST(ReplayStream, ActionsRideWithTheNextFrame) {
  Input in;
  replay::StreamWriter w;
  w.OnFrame(in, 0.02);
  w.AddAction(3, "Dashboard/StartOrKillEngine_Btn");
  w.AddAction(1, "0x1.ep+4 0 0");
  w.OnFrame(in, 0.02);
  w.OnFrame(in, 0.02);
  const std::string s = w.Finish();
  replay::StreamReader r(s);
  replay::Frame f;
  std::string e;
  ASSERT_TRUE(r.Next(f, e));
  EXPECT_TRUE(f.actions.empty());
  ASSERT_TRUE(r.Next(f, e));
  ASSERT_EQ(f.actions.size(), 2u);
  EXPECT_EQ(f.actions[0].id, 3);
  EXPECT_EQ(f.actions[0].arg, "Dashboard/StartOrKillEngine_Btn");
  EXPECT_EQ(f.actions[1].arg, "0x1.ep+4 0 0");
  ASSERT_TRUE(r.Next(f, e));
  EXPECT_TRUE(f.actions.empty());
}

TEST(ReplayStream, EveryCutOfAStreamIsRefusedOrEndsCleanly) {
  Input in;
  replay::StreamWriter w;
  for (int i = 0; i < 50; ++i) {
    if (i % 7 == 0) in.QueueKey("Key" + std::to_string(i), true);
    if (i % 5 == 0) in.QueueMouseButton(1, i % 10 == 0, {float(i), 2});
    w.OnFrame(in, (60 + i % 9) / 4000.0);
    in.BeginFrame();
  }
  const std::string s = w.Finish();
  for (size_t cut = 0; cut < s.size(); ++cut) {
    replay::StreamReader r(std::string_view(s).substr(0, cut));
    replay::Frame f;
    std::string e;
    Input out;
    int n = 0;
    while (r.Next(f, e) && n < 100) {
      ASSERT_TRUE(r.Apply(f, out, e)) << e;
      ++n;
    }
    EXPECT_LE(n, 50);
  }
}

TEST(ReplayFile, EncodesAndDecodesAndRefusesDamage) {
  replay::File f;
  f.header = {{"version", "0.1"}, {"level", 3}};
  f.frames = 3;
  f.stream = std::string("\x0c", 1);
  f.checksums = {1, 2, 3};
  f.finalDigest = std::string(64, 'a');
  const std::string bytes = replay::Encode(f);
  std::string error;
  auto back = replay::Decode(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->header["level"], 3);
  EXPECT_EQ(back->checksums, f.checksums);
  EXPECT_EQ(back->stream, f.stream);
  EXPECT_EQ(back->finalDigest, f.finalDigest);

  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  std::string flipped = bytes;
  flipped[20] ^= 0x40;
  const std::vector<Case> cases = {
      {"empty", "", "not a replay file"},
      {"another kind of file", std::string(200, 'x'), "not a replay file"},
      {"cut short", bytes.substr(0, bytes.size() - 5), "damaged or cut short"},
      {"a byte flipped", flipped, "damaged or cut short"},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(replay::Decode(c.bytes, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
