// The ghost's pose track and the file that carries it: a bus's path comes back to the centimetre
// at every kept pose and in between, standing still costs nothing, a damaged track is refused
// (never a crash or an allocation its bytes cannot pay for), and format 1 files still read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/replay/pose_track.h"
#include "engine/replay/replay_file.h"

namespace {

namespace replay = engine::replay;

struct Sample {
  glm::vec3 p;
  glm::quat q;
};

// A drive of `steps` fixed steps: pulls away, sweeps a long bend (heading past 180 degrees, where a
// quaternion's sign flips), stands still, then is put back elsewhere (a recover) and moves on.
std::vector<Sample> Drive(uint32_t steps) {
  std::vector<Sample> out;
  glm::vec3 p(120.5f, 0.3f, -40.25f);
  float heading = 0, speed = 0;
  for (uint32_t i = 0; i < steps; ++i) {
    const float t = float(i) * 0.02f;
    if (t < 20) speed = std::min(12.0f, speed + 0.02f * 1.5f);
    else if (t < 30) speed = std::max(0.0f, speed - 0.02f * 4);  // braking to a stand
    else speed = std::min(8.0f, speed + 0.02f);
    if (t > 5 && t < 18) heading += 0.02f * 0.35f;
    if (i == uint32_t(32 / 0.02f)) p += glm::vec3(30, 0, -12);  // put back on the road
    p += glm::vec3(std::sin(heading), 0, std::cos(heading)) * speed * 0.02f;
    if (speed > 0) p.y = 0.3f + 0.02f * std::sin(t * 7);  // the body's bounce; at a stand, still
    const float pitch = speed > 0 ? 0.01f * std::sin(t * 5) : 0.0f;
    const glm::quat q = glm::angleAxis(heading, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0));
    out.push_back({p, q});
  }
  return out;
}

float Degrees(const glm::quat& a, const glm::quat& b) {
  return glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))))));
}

replay::PoseTrack Record(const std::vector<Sample>& drive, uint32_t firstStep, std::vector<uint32_t> stops, std::string* bytes = nullptr) {
  replay::TrackWriter w;
  w.Reset(0.02);
  for (uint32_t i = 0; i < drive.size(); ++i) {
    const uint32_t step = firstStep + i;
    w.OnStep(step, drive[i].p, drive[i].q);
    for (uint32_t s : stops)
      if (s == step) w.OnStop(step);
  }
  const std::string coded = w.Finish();
  if (bytes) *bytes = coded;
  replay::PoseTrack t;
  std::string error;
  EXPECT_TRUE(replay::DecodeTrack(coded, t, error)) << error;
  return t;
}

TEST(PoseTrack, ThePathComesBackToTheCentimetreAtEveryStepAndEveryKeptPose) {
  const std::vector<Sample> drive = Drive(3000);  // a minute
  std::string bytes;
  // The bus appears at step 3; the first kept pose is the first step after that on the grid.
  const replay::PoseTrack t = Record(drive, 3, {900, 2200}, &bytes);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.firstStep, 5u);
  EXPECT_EQ(t.poses.size(), (3000u + 3 - 5 + 4) / 5);
  EXPECT_EQ(t.stopSteps, (std::vector<uint32_t>{900, 2200}));
  EXPECT_DOUBLE_EQ(t.StopSeconds(1), 44.0);
  float worstKept = 0, worstBetween = 0, worstTurn = 0;
  for (uint32_t i = 0; i < drive.size(); ++i) {
    const uint32_t step = 3 + i;
    if (step < 5 || step > t.firstStep + (t.poses.size() - 1) * 5) continue;  // held at the ends
    // Around the put-back the straight line between two poses is no road at all.
    if (step >= 1600 && step <= 1610) continue;
    const replay::Pose p = t.At(step * 0.02);
    const float d = glm::distance(p.position, drive[i].p);
    (step % 5 == 0 ? worstKept : worstBetween) = std::max(step % 5 == 0 ? worstKept : worstBetween, d);
    worstTurn = std::max(worstTurn, Degrees(p.rotation, drive[i].q));
  }
  EXPECT_LE(worstKept, 0.01f);
  EXPECT_LE(worstBetween, 0.03f);
  EXPECT_LE(worstTurn, 0.6f);  // where a bend starts or ends, the turn between poses is cut short
  // Before its first pose and after its last the track holds still at them.
  EXPECT_EQ(t.At(0).position, t.poses.front().position);
  EXPECT_EQ(t.At(-5).position, t.poses.front().position);
  EXPECT_EQ(t.At(1e9).position, t.poses.back().position);
  // Ten poses a second of a moving bus: a few bytes a pose; the ten seconds standing cost nothing.
  EXPECT_LT(bytes.size(), 600u * 9);
  std::printf("a minute of track: %zu bytes for %zu poses\n", bytes.size(), t.poses.size());
}

TEST(PoseTrack, StandingStillIsOneRunHoweverLong) {
  std::vector<Sample> still(50'000, Sample{{10, 0.5f, 20}, glm::quat(1, 0, 0, 0)});
  std::string bytes;
  const replay::PoseTrack t = Record(still, 0, {}, &bytes);
  EXPECT_EQ(t.poses.size(), 10'000u);
  EXPECT_LT(bytes.size(), 40u);
  EXPECT_EQ(t.At(123.4).position, glm::vec3(10, 0.5f, 20));
}

TEST(PoseTrack, ADamagedTrackIsRefusedWhole) {
  std::string bytes;
  Record(Drive(1000), 0, {400}, &bytes);
  replay::PoseTrack t;
  std::string error;
  // Every cut is refused (an empty track is a run without one, not damage).
  for (size_t n = 1; n < bytes.size(); ++n) {
    EXPECT_FALSE(replay::DecodeTrack(std::string_view(bytes).substr(0, n), t, error)) << "cut at " << n;
    EXPECT_TRUE(t.empty());
  }
  EXPECT_TRUE(replay::DecodeTrack("", t, error));
  EXPECT_TRUE(t.empty());
  // Any byte changed: read or refused, never more poses than it says.
  for (size_t i = 0; i < bytes.size(); ++i)
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::string bad = bytes;
      bad[i] = char(uint8_t(bad[i]) ^ flip);
      if (replay::DecodeTrack(bad, t, error)) {
        EXPECT_LE(t.poses.size(), size_t(replay::kMaxPoses));
      }
    }
  // A count past the bound is refused before anything that size is made.
  std::string huge = bytes.substr(0, 9);
  huge += std::string("\x05\x00\xff\xff\xff\xff\x0f\x00", 8);
  EXPECT_FALSE(replay::DecodeTrack(huge, t, error));
  EXPECT_NE(error.find("pose count"), std::string::npos) << error;
}

TEST(ReplayFileFormats, Format2CarriesTheTrackAndFormat1StillReadsWithout) {
  replay::File f;
  f.header["level"] = 1;
  f.frames = 2;
  f.stream = std::string("\x08", 1);
  f.checksums = {7, 9};
  f.finalDigest = std::string(64, 'a');
  f.track = "TRACK";
  std::string error;
  const std::string v2 = replay::Encode(f);
  auto back = replay::Decode(v2, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->track, "TRACK");

  // Format 1: no track section; its own CRC.
  std::string v1 = v2.substr(0, v2.size() - 4 - 5 - 4);
  v1[8] = 1, v1[9] = 0;
  auto putCrc = [](std::string& s) {
    const uint32_t c = replay::Crc32(s);
    for (int i = 0; i < 4; ++i) s.push_back(char((c >> (8 * i)) & 0xff));
  };
  putCrc(v1);
  back = replay::Decode(v1, error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(back->track.empty());
  EXPECT_EQ(back->checksums, (std::vector<uint8_t>{7, 9}));

  // A format from a later game is refused with what this one reads.
  std::string v3 = v2.substr(0, v2.size() - 4);
  v3[8] = 3;
  putCrc(v3);
  EXPECT_FALSE(replay::Decode(v3, error));
  EXPECT_NE(error.find("replay format 3, this game reads formats 1 to 2"), std::string::npos) << error;
}

}  // namespace
