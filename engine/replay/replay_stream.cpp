/*
 * Turns the input of successive frames into a compact byte stream and back. OnFrame compares the
 * input with the state last written and either counts an idle frame, appends a time-only frame, or
 * appends a full one with its actions and events. On reading, Next validates a frame and finds its
 * end, and Apply then decodes the event bytes Next kept and queues them into an Input. Both sides
 * carry the last frame time, its unit count and a name table from frame to frame, so frames must
 * be read from the start, in order, and a change to one side's updates needs the same change on
 * the other.
 */
#include "engine/replay/replay_stream.h"

#include <cmath>
#include <cstring>

namespace engine::replay {

namespace {

// Event kinds inside a frame.
enum : uint8_t { kKey = 0, kMouseMove, kMouseButton, kTouches, kAxesReset, kAxis, kTilt, kScreen };
constexpr size_t kMaxName = 64;
constexpr size_t kMaxNames = 512;
constexpr uint64_t kMaxEvents = 4096;
// The writer cuts touches to this bound and drops surplus actions, while the reader refuses a
// larger count, so lowering either limit makes older streams unreadable.
constexpr uint64_t kMaxTouches = 16;
constexpr uint64_t kMaxActions = 64;

// Seven bits a byte, lowest first, with the top bit saying that more follow: 300 becomes AC 02,
// and anything below 128 takes one byte.
void PutVar(std::string& o, uint64_t v) {
  while (v >= 0x80) {
    o.push_back(char((v & 0x7f) | 0x80));
    v >>= 7;
  }
  o.push_back(char(v));
}
// Copies the float's own bytes, so the value comes back bit for bit, in the byte order of the
// machine.
void PutF(std::string& o, float f) {
  char b[4];
  std::memcpy(b, &f, 4);
  o.append(b, 4);
}
void PutD(std::string& o, double d) {
  char b[8];
  std::memcpy(b, &d, 8);
  o.append(b, 8);
}
void PutStr(std::string& o, std::string_view s) {
  PutVar(o, s.size());
  o.append(s);
}

// Frame times in whole quarter-milliseconds (the window steps such times) code as a small change
// from the frame before; any other time as its 8 bytes.
constexpr double kUnitsPerSecond = 4000.0;
// Gives the unit count only if dividing it back yields exactly the same double, since replay must
// step by the identical time. 0.01675 s gives 67; 1.0/60 rounds to 67 too, but 67/4000 differs
// from it, so the result is -1 and the time goes out raw.
int64_t Units(double dt) {
  const double u = std::round(dt * kUnitsPerSecond);
  return (u >= 1 && u <= kUnitsPerSecond && double(int64_t(u)) / kUnitsPerSecond == dt) ? int64_t(u) : -1;
}
// Folds the sign into the lowest bit so that small changes either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t UnZigZag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

// A bounds-checked cursor over coded bytes. It advances the caller's position through a reference,
// and no read moves it past the end, which keeps the subtractions from size() from wrapping.
class In {
 public:
  In(std::string_view s, size_t& at) : s_(s), at_(at) {}
  bool Var(uint64_t& v) {
    v = 0;
    // Ten bytes at most, shifts 0 to 63; a tenth byte that still asks for more is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= s_.size()) return false;
      const uint8_t b = uint8_t(s_[at_++]);
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Byte(uint8_t& b) {
    if (at_ >= s_.size()) return false;
    b = uint8_t(s_[at_++]);
    return true;
  }
  bool F(float& f) {
    if (s_.size() - at_ < 4) return false;
    std::memcpy(&f, s_.data() + at_, 4);
    at_ += 4;
    // NaN and infinity are refused here, so they never reach Input through a checked frame.
    return std::isfinite(f);
  }
  bool D(double& d) {
    if (s_.size() - at_ < 8) return false;
    std::memcpy(&d, s_.data() + at_, 8);
    at_ += 8;
    return std::isfinite(d);
  }
  bool Str(std::string& out, size_t max) {
    uint64_t n = 0;
    // The length is held to max and to the bytes left before anything is copied, so a forged
    // length cannot cause a large allocation.
    if (!Var(n) || n > max || s_.size() - at_ < n) return false;
    out.assign(s_.data() + at_, size_t(n));
    at_ += size_t(n);
    return true;
  }

 private:
  std::string_view s_;
  size_t& at_;
};

}  // namespace

uint32_t StreamWriter::KeyIndex(const std::string& name, std::string& out) {
  auto it = names_.find(name);
  if (it != names_.end()) {
    // Known names go out as index + 1, because 0 is taken as the mark for a new one. The first
    // name seen is spelled out once and is 1 from then on; keys and gamepad axes share the table.
    PutVar(out, it->second + 1);
    return it->second;
  }
  // 0 brings a new name in; it takes the next index.
  const uint32_t index = uint32_t(names_.size());
  names_.emplace(name, index);
  PutVar(out, 0);
  PutStr(out, std::string_view(name).substr(0, kMaxName));
  return index;
}

void StreamWriter::AddAction(uint8_t id, std::string_view arg) {
  // Actions past the limit are dropped and long arguments cut, which keeps the frame within what
  // Next accepts.
  if (actions_.size() >= kMaxActions) return;
  actions_.push_back({id, std::string(arg.substr(0, kMaxActionArg))});
}

void StreamWriter::OnFrame(const Input& in, double dt) {
  ++frames_;
  const auto& keys = in.QueuedKeys();
  const auto& mouse = in.QueuedMouse();
  const glm::vec2* move = in.QueuedMouseMove();
  const auto* touches = in.QueuedTouches();
  const auto& axes = in.GamepadAxes();
  const bool axesChanged = axes != axes_;
  const bool tiltChanged = in.Acceleration() != accel_ || in.HasTiltSensor() != tilt_;
  const bool screenChanged = in.ScreenSize() != screen_;
  // Waiting actions make a frame not quiet, so they are written with this frame and not delayed
  // until some input arrives.
  const bool quiet = keys.empty() && mouse.empty() && !move && !touches && !axesChanged && !tiltChanged &&
                     !screenChanged && actions_.empty();
  // The common frame: nothing happened. One counter, no allocation.
  if (quiet && dt == dt_) {
    ++idle_;
    return;
  }
  // The pending run must go out before this frame's bytes, or the idle frames would replay after
  // it.
  FlushIdle(out_);
  idle_ = 0;
  // A window's frame: only its time changed, by a little. One byte, mostly.
  const int64_t units = Units(dt);
  // Needs a previous time in whole units to step from, so the first frame never takes this path.
  // Going from 67 to 68 units writes 2 | (2 << 2) = 10; changes from -16 to 15 fit in one byte.
  if (quiet && units > 0 && units_ > 0) {
    PutVar(out_, 2 | (ZigZag(units - units_) << 2));
    dt_ = dt;
    units_ = units;
    return;
  }
  // Events are gathered in a scratch buffer because their count belongs in the header, which comes
  // first in the stream.
  frame_.clear();
  uint64_t events = 0;
  for (const auto& k : keys) {
    frame_.push_back(char(kKey));
    KeyIndex(k.key, frame_);
    frame_.push_back(char(k.down));
    ++events;
  }
  if (move) {
    frame_.push_back(char(kMouseMove));
    PutF(frame_, move->x);
    PutF(frame_, move->y);
    ++events;
  }
  for (const auto& m : mouse) {
    frame_.push_back(char(kMouseButton));
    // Bits 0 and 1 hold the button and bit 2 its state, so button 1 pressed is 5.
    frame_.push_back(char((m.button & 3) | (m.down ? 4 : 0)));
    PutF(frame_, m.position.x);
    PutF(frame_, m.position.y);
    ++events;
  }
  if (touches) {
    frame_.push_back(char(kTouches));
    const size_t n = std::min<size_t>(touches->size(), kMaxTouches);
    PutVar(frame_, n);
    for (size_t i = 0; i < n; ++i) {
      const Touch& t = (*touches)[i];
      // Going through uint32_t keeps a negative id to five bytes; Apply reverses the cast.
      PutVar(frame_, uint32_t(t.fingerId));
      PutF(frame_, t.position.x);
      PutF(frame_, t.position.y);
      frame_.push_back(char(t.phase));
    }
    ++events;
  }
  if (axesChanged) {
    // A change in one axis rewrites the whole set after a reset, so that axes that have gone also
    // vanish on replay.
    frame_.push_back(char(kAxesReset));
    ++events;
    for (const auto& [name, v] : axes) {
      frame_.push_back(char(kAxis));
      KeyIndex(name, frame_);
      PutF(frame_, v);
      ++events;
    }
    axes_ = axes;
  }
  if (tiltChanged) {
    frame_.push_back(char(kTilt));
    PutF(frame_, in.Acceleration().x);
    PutF(frame_, in.Acceleration().y);
    PutF(frame_, in.Acceleration().z);
    frame_.push_back(char(in.HasTiltSensor()));
    accel_ = in.Acceleration();
    tilt_ = in.HasTiltSensor();
    ++events;
  }
  if (screenChanged) {
    frame_.push_back(char(kScreen));
    PutF(frame_, in.ScreenSize().x);
    PutF(frame_, in.ScreenSize().y);
    screen_ = in.ScreenSize();
    ++events;
  }
  // Frame header: bit 0 set (not an idle run), bit 1 a new dt, bit 2 actions; then the event count.
  const bool newDt = dt != dt_;
  // For example, two events with a new dt and no actions give 1 | 2 | (2 << 3) = 19.
  PutVar(out_, 1 | (newDt ? 2 : 0) | (actions_.empty() ? 0 : 4) | (events << 3));
  if (newDt) {
    if (units > 0 && units_ > 0) {
      // Shifted up by one so that 0 can announce a raw 8-byte time.
      PutVar(out_, 1 + ZigZag(units - units_));
    } else {
      PutVar(out_, 0);
      PutD(out_, dt);
    }
  }
  dt_ = dt;
  units_ = units;
  if (!actions_.empty()) {
    PutVar(out_, actions_.size());
    for (const auto& a : actions_) {
      out_.push_back(char(a.id));
      PutStr(out_, a.arg);
    }
    actions_.clear();
  }
  out_ += frame_;
}

// The count sits above two clear bits, which tell a run from the other frame kinds; five idle
// frames give 20.
void StreamWriter::FlushIdle(std::string& out) const {
  if (idle_ > 0) PutVar(out, uint64_t(idle_) << 2);
}

std::string StreamWriter::Finish() const {
  // Works on a copy and leaves the open run counted, so recording can go on after a call.
  std::string out = out_;
  FlushIdle(out);
  return out;
}

// Hands out a pending idle run first, then parses one coded frame. The frame's fields are only
// good when this returns true.
bool StreamReader::Next(Frame& f, std::string& error) {
  f.actions.clear();
  f.events.clear();
  error.clear();
  if (idle_ > 0) {
    --idle_;
    f.dt = dt_;
    return true;
  }
  if (at_ >= s_.size()) return false;
  // Errors name the byte where the frame begins, not the one where reading failed.
  const size_t start = at_;
  In in(s_, at_);
  uint64_t head = 0;
  auto bad = [&](const char* what) {
    error = std::string("damaged input stream at byte ") + std::to_string(start) + ": " + what;
    return false;
  };
  if (!in.Var(head)) return bad("a cut frame");
  auto stepUnits = [&](uint64_t zz) {
    // A step needs an earlier time in whole units; without one the stream is refused.
    if (units_ <= 0) return false;
    const int64_t u = units_ + UnZigZag(zz);
    if (u < 1 || u > int64_t(kUnitsPerSecond)) return false;
    units_ = u;
    dt_ = double(u) / kUnitsPerSecond;
    return true;
  };
  if (!(head & 1)) {
    if (head & 2) {  // a frame whose time alone changed
      if (!stepUnits(head >> 2)) return bad("a frame time out of range");
      f.dt = dt_;
      return true;
    }
    idle_ = head >> 2;
    if (idle_ == 0) return bad("an empty run");
    // Recurses once only: idle_ is now above zero, so the inner call takes the first frame of the
    // run and returns.
    return Next(f, error);
  }
  if (head & 2) {
    uint64_t how = 0;
    if (!in.Var(how)) return bad("a cut frame time");
    if (how == 0) {
      if (!in.D(dt_) || !(dt_ > 0 && dt_ <= 1)) return bad("a frame time out of range");
      // Mirrors the writer, so that a later step starts from the same units, or is refused if this
      // time has none.
      units_ = Units(dt_);
    } else if (!stepUnits(how - 1)) {
      return bad("a frame time out of range");
    }
  }
  f.dt = dt_;
  if (head & 4) {
    uint64_t n = 0;
    if (!in.Var(n) || n == 0 || n > kMaxActions) return bad("an action count out of range");
    for (uint64_t i = 0; i < n; ++i) {
      Action a;
      if (!in.Byte(a.id) || !in.Str(a.arg, kMaxActionArg)) return bad("a cut action");
      f.actions.push_back(std::move(a));
    }
  }
  const uint64_t events = head >> 3;
  if (events > kMaxEvents) return bad("an event count out of range");
  // Walk the events once to find where the frame ends (and that it is whole); Apply decodes them.
  const size_t eventsAt = at_;
  // New names go into a copy that replaces names_ only once the whole frame has passed, so a
  // damaged frame adds none.
  std::vector<std::string> names = names_;
  for (uint64_t e = 0; e < events; ++e) {
    uint8_t kind = 0;
    float x;
    uint64_t v = 0;
    std::string name;
    auto readName = [&]() {
      if (!in.Var(v)) return false;
      if (v == 0) {
        if (!in.Str(name, kMaxName) || names.size() >= kMaxNames) return false;
        names.push_back(name);
        return true;
      }
      // Indexes are 1-based here, so the highest valid value equals the table size.
      return v <= names.size();
    };
    if (!in.Byte(kind)) return bad("a cut event");
    switch (kind) {
      case kKey: {
        uint8_t d;
        if (!readName() || !in.Byte(d)) return bad("a cut key");
        break;
      }
      case kMouseMove:
        if (!in.F(x) || !in.F(x)) return bad("a cut pointer move");
        break;
      case kMouseButton: {
        uint8_t b;
        if (!in.Byte(b) || !in.F(x) || !in.F(x)) return bad("a cut pointer button");
        break;
      }
      case kTouches: {
        uint64_t n;
        if (!in.Var(n) || n > kMaxTouches) return bad("a touch count out of range");
        for (uint64_t i = 0; i < n; ++i) {
          uint8_t p;
          // The phase limit matters because Apply casts this byte straight to the enum.
          if (!in.Var(v) || !in.F(x) || !in.F(x) || !in.Byte(p) || p > 3) return bad("a cut touch");
        }
        break;
      }
      case kAxesReset: break;
      case kAxis:
        if (!readName() || !in.F(x)) return bad("a cut gamepad axis");
        break;
      case kTilt: {
        uint8_t h;
        if (!in.F(x) || !in.F(x) || !in.F(x) || !in.Byte(h)) return bad("a cut tilt");
        break;
      }
      case kScreen:
        if (!in.F(x) || !in.F(x)) return bad("a cut window size");
        break;
      default: return bad("an unknown event");
    }
  }
  f.events = std::string(s_.substr(eventsAt, at_ - eventsAt));
  // Names the frame brought in stay known; the event count rides in the first bytes of `events`.
  f.events.insert(0, std::to_string(events) + ":");
  names_ = std::move(names);
  return true;
}

// Takes a frame that this reader's Next has returned, since name indexes are looked up in names_
// without a check. The table only grows, so an older frame still resolves.
bool StreamReader::Apply(const Frame& f, Input& input, std::string& error) {
  input.ClearQueued();
  // Idle and time-only frames have no event text at all; a full frame without events still carries
  // "0:".
  if (f.events.empty()) return true;
  const size_t colon = f.events.find(':');
  const uint64_t events = std::stoull(f.events.substr(0, colon));
  size_t at = colon + 1;
  In in(f.events, at);
  // Next() has checked the frame whole; the names it brought in are known by now.
  auto name = [&](std::string& out) {
    uint64_t v = 0;
    in.Var(v);
    if (v == 0) {
      in.Str(out, kMaxName);
      return;
    }
    out = names_[size_t(v - 1)];
  };
  for (uint64_t e = 0; e < events; ++e) {
    uint8_t kind = 0;
    in.Byte(kind);
    switch (kind) {
      case kKey: {
        std::string k;
        uint8_t d = 0;
        name(k);
        in.Byte(d);
        input.QueueKey(k, d != 0);
        break;
      }
      case kMouseMove: {
        glm::vec2 p;
        in.F(p.x), in.F(p.y);
        input.QueueMouseMove(p);
        break;
      }
      case kMouseButton: {
        uint8_t b = 0;
        glm::vec2 p;
        in.Byte(b), in.F(p.x), in.F(p.y);
        input.QueueMouseButton(b & 3, (b & 4) != 0, p);
        break;
      }
      case kTouches: {
        uint64_t n = 0;
        in.Var(n);
        std::vector<Touch> ts;
        for (uint64_t i = 0; i < n; ++i) {
          Touch t;
          uint64_t id = 0;
          uint8_t p = 0;
          in.Var(id), in.F(t.position.x), in.F(t.position.y), in.Byte(p);
          t.fingerId = int(uint32_t(id));
          t.phase = Touch::Phase(p);
          ts.push_back(t);
        }
        input.SetTouches(std::move(ts));
        break;
      }
      case kAxesReset: input.ClearGamepadAxes(); break;
      case kAxis: {
        std::string k;
        float v = 0;
        name(k);
        in.F(v);
        input.SetGamepadAxis(k, v);
        break;
      }
      case kTilt: {
        glm::vec3 a(0.0f);
        uint8_t h = 0;
        in.F(a.x), in.F(a.y), in.F(a.z), in.Byte(h);
        input.SetAcceleration(a, h != 0);
        break;
      }
      case kScreen: {
        glm::vec2 s(0.0f);
        in.F(s.x), in.F(s.y);
        input.SetScreenSize(s);
        break;
      }
      default: error = "an unknown event"; return false;
    }
  }
  return true;
}

}  // namespace engine::replay
