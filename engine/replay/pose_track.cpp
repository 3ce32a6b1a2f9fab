/*
 * Codes a run's poses into a compact byte string as they arrive, decodes that string and samples
 * the result by time. The writer rounds seven channels to integers, predicts each from its last
 * two values and stores only the misses; exact predictions wait in a counter until the next miss
 * or the finish. The decoder repeats the prediction on the same integers, so rounding errors don't
 * build up, but both sides must change together. Poses carry no step number: their times follow
 * from the first step and their index, so steps must arrive in order without gaps.
 */
#include "engine/replay/pose_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::replay {

namespace {

constexpr uint8_t kTrackCoding = 1;
constexpr double kPositionScale = 100.0;    // centimetres
constexpr double kRotationScale = 32767.0;  // quaternion components
constexpr int64_t kMaxValue = int64_t(1) << 40;  // far past any world's bounds, in centimetres

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 goes out as 0xAC
// 0x02.
void PutVar(std::string& o, uint64_t v) {
  while (v >= 0x80) {
    o.push_back(char((v & 0x7f) | 0x80));
    v >>= 7;
  }
  o.push_back(char(v));
}
// Folds the sign into the lowest bit so small values of either sign stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t UnZigZag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

bool GetVar(std::string_view s, size_t& at, uint64_t& v) {
  v = 0;
  // Reads ten bytes at most, so an endless chain of continuation bits fails instead of shifting
  // past 64 bits.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= s.size()) return false;
    const uint8_t b = uint8_t(s[at++]);
    v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

int64_t Quantise(float v, double scale) {
  const double q = std::round(double(v) * scale);
  // NaN and infinity become 0, since converting them to an integer is undefined.
  return std::isfinite(q) ? int64_t(std::clamp(q, -double(kMaxValue), double(kMaxValue))) : 0;
}

}  // namespace

void TrackWriter::Reset(double stepSeconds) {
  *this = {};
  stepSeconds_ = stepSeconds;
  // Room for a long run up front, so a played frame never waits on the string growing.
  out_.reserve(32u << 10);
  stopSteps_.reserve(64);
}

void TrackWriter::OnStep(uint32_t step, const glm::vec3& position, const glm::quat& rotation) {
  // Poses past the cap are dropped, because DecodeTrack refuses a larger count.
  if (step % kStepsPerPose != 0 || poses_ >= kMaxPoses) return;
  if (poses_ == 0) firstStep_ = step;
  // q and -q are the same turn: keep the one nearer the last, so the components change smoothly.
  glm::quat q = rotation;
  if (poses_ > 0 && glm::dot(q, lastQ_) < 0) q = -q;
  lastQ_ = q;
  const int64_t v[7] = {Quantise(position.x, kPositionScale), Quantise(position.y, kPositionScale),
                        Quantise(position.z, kPositionScale), Quantise(q.w, kRotationScale),
                        Quantise(q.x, kRotationScale),       Quantise(q.y, kRotationScale),
                        Quantise(q.z, kRotationScale)};
  int64_t r[7];
  bool still = true;
  for (int c = 0; c < 7; ++c) {
    // The first pose is stored whole, the second as its change from the first, later ones against
    // a straight-line guess. An x of 1.00, 1.50, 2.00 m is 100, 150, 200 and leaves 100, 50, 0.
    const int64_t predicted = poses_ == 0 ? 0 : poses_ == 1 ? last_[c] : 2 * last_[c] - before_[c];
    r[c] = v[c] - predicted;
    still = still && r[c] == 0;
    before_[c] = last_[c];
    last_[c] = v[c];
  }
  ++poses_;
  if (still) {
    ++still_;
    return;
  }
  // A token byte: 1, a run of still poses (its count follows); else the mask (<< 1) of the
  // channels whose residual is not zero, and those residuals.
  FlushStill(out_);
  // FlushStill is const and can't clear the count; left standing, the same run would be written
  // again.
  still_ = 0;
  uint8_t mask = 0;
  for (int c = 0; c < 7; ++c)
    if (r[c] != 0) mask = uint8_t(mask | (1u << c));
  // The shift leaves bit 0 clear, so a mask is never mistaken for the run token 1. A change in x
  // alone gives 2, in x and z 10.
  out_.push_back(char(mask << 1));
  for (int c = 0; c < 7; ++c)
    if (r[c] != 0) PutVar(out_, ZigZag(r[c]));
}

void TrackWriter::FlushStill(std::string& out) const {
  if (still_ == 0) return;
  out.push_back(char(1));
  PutVar(out, still_);
}

// Builds a separate string and adds the pending still run only there, so the writer's state is
// untouched and more steps may follow.
std::string TrackWriter::Finish() const {
  std::string out;
  out.push_back(char(kTrackCoding));
  char d[8];
  std::memcpy(d, &stepSeconds_, 8);
  out.append(d, 8);
  PutVar(out, kStepsPerPose);
  PutVar(out, firstStep_);
  PutVar(out, poses_);
  PutVar(out, stopSteps_.size());
  uint32_t prev = 0;
  for (uint32_t s : stopSteps_) {
    // Stops go out as gaps from the largest step so far, and one that runs backwards becomes a gap
    // of 0: 100, 250, 240 is stored as 100, 150, 0 and reads back as 100, 250, 250.
    PutVar(out, s - std::min(s, prev));
    prev = std::max(prev, s);
  }
  out += out_;
  FlushStill(out);
  return out;
}

bool DecodeTrack(std::string_view s, PoseTrack& t, std::string& error) {
  t = {};
  size_t at = 0;
  // Each failure also empties the track, so a caller never sees one half decoded.
  auto bad = [&](const char* what) {
    error = std::string("its ghost track is damaged (") + what + ")";
    t = {};
    return false;
  };
  if (s.empty()) return true;  // a run recorded without a track
  if (uint8_t(s[0]) != kTrackCoding) return bad("an unknown coding");
  at = 1;
  if (s.size() - at < 8) return bad("cut short");
  std::memcpy(&t.stepSeconds, s.data() + at, 8);
  at += 8;
  if (!std::isfinite(t.stepSeconds) || !(t.stepSeconds > 0 && t.stepSeconds <= 1)) return bad("a step out of range");
  uint64_t per = 0, first = 0, poses = 0, stops = 0;
  if (!GetVar(s, at, per) || per == 0 || per > 1000) return bad("poses per step out of range");
  if (!GetVar(s, at, first) || first > 0xffffffffu) return bad("a first step out of range");
  if (!GetVar(s, at, poses) || poses > kMaxPoses) return bad("a pose count out of range");
  if (!GetVar(s, at, stops) || stops > kMaxStops) return bad("a stop count out of range");
  t.stepsPerPose = uint32_t(per);
  t.firstStep = uint32_t(first);
  uint64_t step = 0;
  for (uint64_t i = 0; i < stops; ++i) {
    uint64_t d = 0;
    if (!GetVar(s, at, d) || (step += d) > 0xffffffffu) return bad("a stop out of range");
    t.stopSteps.push_back(uint32_t(step));
  }
  t.poses.reserve(size_t(poses));
  int64_t last[7]{}, before[7]{};
  uint64_t made = 0;
  auto emit = [&](const int64_t* r) {
    int64_t v[7];
    for (int c = 0; c < 7; ++c) {
      // Must match the prediction in OnStep exactly, or every later pose drifts.
      const int64_t predicted = made == 0 ? 0 : made == 1 ? last[c] : 2 * last[c] - before[c];
      v[c] = predicted + r[c];
      if (v[c] > kMaxValue || v[c] < -kMaxValue) return false;
      before[c] = last[c];
      last[c] = v[c];
    }
    Pose p;
    p.position = glm::vec3(float(double(v[0]) / kPositionScale), float(double(v[1]) / kPositionScale),
                           float(double(v[2]) / kPositionScale));
    glm::quat q(float(double(v[3]) / kRotationScale), float(double(v[4]) / kRotationScale),
                float(double(v[5]) / kRotationScale), float(double(v[6]) / kRotationScale));
    const float len = glm::length(q);
    // Rounding leaves the length slightly off 1, so it is restored here. A near-zero quaternion,
    // such as one stored from NaN components, has no direction to restore and becomes no rotation.
    p.rotation = len > 0.5f ? q / len : glm::quat(1, 0, 0, 0);
    t.poses.push_back(p);
    ++made;
    return true;
  };
  const int64_t zero[7]{};
  while (made < poses) {
    if (at >= s.size()) return bad("cut short in its poses");
    const uint8_t token = uint8_t(s[at++]);
    if (token == 1) {
      uint64_t run = 0;
      // A run of 0 is refused, as the writer never makes one, and a run may not pass the announced
      // pose count.
      if (!GetVar(s, at, run) || run == 0 || run > poses - made) return bad("a still run out of range");
      for (uint64_t i = 0; i < run; ++i)
        if (!emit(zero)) return bad("a pose out of range");
    } else {
      if (token & 1 || token == 0) return bad("an unknown token");
      int64_t r[7]{};
      for (int c = 0; c < 7; ++c) {
        if (!(token & (2u << c))) continue;
        uint64_t z = 0;
        if (!GetVar(s, at, z)) return bad("cut short in a pose");
        r[c] = UnZigZag(z);
        // Values lie within kMaxValue and a prediction within three times that, so an honest miss
        // is at most four times it. Checking before emit also keeps its sum from overflowing.
        if (r[c] > 4 * kMaxValue || r[c] < -4 * kMaxValue) return bad("a pose out of range");
      }
      if (!emit(r)) return bad("a pose out of range");
    }
  }
  if (at != s.size()) return bad("bytes after its end");
  return true;
}

Pose PoseTrack::At(double seconds) const {
  if (poses.empty()) return {};
  // Seconds to steps to a fractional pose index: with 0.02 s steps, first step 5 and 5 steps a
  // pose, 0.25 s is step 12.5 and index 1.5, halfway between poses 1 and 2.
  const double f = (seconds / stepSeconds - double(firstStep)) / double(stepsPerPose);
  // Written as a negation so that NaN lands here too.
  if (!(f > 0)) return poses.front();
  const double whole = std::floor(f);
  // Keeps i + 1 inside the list, also when there is just one pose.
  if (whole >= double(poses.size() - 1)) return poses.back();
  const size_t i = size_t(whole);
  const float a = float(f - whole);
  Pose p;
  p.position = glm::mix(poses[i].position, poses[i + 1].position, a);
  p.rotation = glm::slerp(poses[i].rotation, poses[i + 1].rotation, a);
  return p;
}

}  // namespace engine::replay
