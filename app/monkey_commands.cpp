// click-at and monkey: pointer and key events sent the way a player's would arrive.
#include "app/monkey_commands.h"

#include <cmath>
#include <random>
#include <sstream>

#include "engine/audio/audio_source.h"
#include "engine/core/system.h"
#include "engine/core/world.h"
#include "engine/render/window_backend.h"
#include "engine/ui/widgets.h"

#include "app/whole_value.h"

namespace busway {
namespace {

using Args = std::vector<std::string>;

// Headless nothing sends the pointer through the hit test (in a window its own system does):
// this does, once a script first uses the pointer.
class ScriptPointerSystem final : public engine::System {
 public:
  std::string_view Name() const override { return "ScriptPointer"; }
  // Running at the start of the frame lets the events queued before RunFrames be hit-tested in
  // that same frame.
  void OnCreated() override { world().RunIn(*this, engine::Phase::FrameStart); }
  void Run(engine::Phase, double) override { pointer_.Process(world(), engine::Canvas::kReference); }

 private:
  engine::PointerInput pointer_;
};

// With a window its own pointer system already does the hit test; a second one beside it would
// process the same input again. Both commands call this before they send anything.
void EnsurePointer(ScriptContext& ctx) {
  if (!ctx.world.GetSystem<engine::WindowPointerSystem>()) ctx.world.AddSystem<ScriptPointerSystem>();
}

// Canvas units (the 1280x720 reference) to the pixels the frontend's pointer uses.
glm::vec2 ToScreen(ScriptContext& ctx, glm::vec2 canvas) {
  return canvas * engine::Canvas::Scale(ctx.runner.frontend().ScreenSize());
}

// One half of a click, press or release according to `down`. The move is queued first so that the
// pointer is already at the point when the button changes, and the frame run at the end keeps a
// press and its release in separate frames.
void Press(ScriptContext& ctx, glm::vec2 at, bool down) {
  auto& in = ctx.world.input();
  in.QueueMouseMove(ToScreen(ctx, at));
  in.QueueMouseButton(0, down, ToScreen(ctx, at));
  ctx.RunFrames(1);
}

bool ParseFloat(const std::string& s, float& out) {
  double v = 0;
  // The size is checked on the double, before it is narrowed to float: 100000 passes, 100001 does
  // not.
  if (!ParseWholeNumber(s, v) || std::fabs(v) > 100000) return false;
  out = float(v);
  return true;
}

bool ParseCount(const std::string& s, unsigned long long limit, unsigned long long& out) {
  // Digits only, because stoull would accept "-1" and wrap it to a huge number. The 19-digit cap
  // keeps stoull from throwing: nineteen nines still fit in 64 bits, while some 20-digit numbers
  // do not.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 19) return false;
  out = std::stoull(s);
  return out <= limit;
}

// What a careless player does: mostly taps, some drags and keys, the odd pause.
class Monkey {
 public:
  // Only a reference to the context is kept, so the context must outlive the monkey.
  Monkey(ScriptContext& ctx, unsigned long long seed) : ctx_(ctx), rng_(seed) {}

  // One draw from 0 to 99 picks the kind by rising limits: 50 in 100 are taps, 10 drags, 15 key
  // taps, 10 held keys, 7 pointer moves and 8 pauses. A draw of 62, for example, is a key tap.
  // Every choice comes from the one generator, so adding, dropping or reordering a draw changes
  // what an existing seed plays from there on.
  void Event() {
    const glm::vec2 size = engine::Canvas::kReference;
    const int kind = Uniform(0, 99);
    if (kind < 50) {  // a tap
      const glm::vec2 at = Point(size);
      Press(ctx_, at, true);
      Press(ctx_, at, false);
    } else if (kind < 60) {  // a drag, as on a slider or a steering wheel
      glm::vec2 at = Point(size);
      Press(ctx_, at, true);
      // The number of moves is drawn once, from 1 to 6. Each move gets its own frame, and the
      // release then falls at the last point.
      for (int i = Uniform(1, 6); i > 0; --i) {
        at = Point(size);
        ctx_.world.input().QueueMouseMove(ToScreen(ctx_, at));
        ctx_.RunFrames(1);
      }
      Press(ctx_, at, false);
    } else if (kind < 75) {  // a key tap
      // Uniform includes both ends, hence the minus one: the ten keys give indexes 0 to 9.
      const char* key = kKeys[size_t(Uniform(0, int(std::size(kKeys)) - 1))];
      ctx_.world.input().QueueKey(key, true);
      ctx_.RunFrames(1);
      ctx_.world.input().QueueKey(key, false);
      ctx_.RunFrames(1);
    } else if (kind < 85) {  // a driving key held a while
      const char* key = kDrive[size_t(Uniform(0, int(std::size(kDrive)) - 1))];
      ctx_.world.input().QueueKey(key, true);
      // The key goes down once and stays down for 5 to 60 frames until its release is queued, so
      // each branch ends with nothing held.
      ctx_.RunFrames(Uniform(5, 60));
      ctx_.world.input().QueueKey(key, false);
      ctx_.RunFrames(1);
    } else if (kind < 92) {  // the pointer wanders
      ctx_.world.input().QueueMouseMove(ToScreen(ctx_, Point(size)));
      ctx_.RunFrames(1);
    } else {  // a pause: scenes load, routines run on
      ctx_.RunFrames(Uniform(10, 120));
    }
    // Up to three more frames vary the gap between one event and the next.
    ctx_.RunFrames(Uniform(0, 3));
  }

 private:
  static constexpr const char* kKeys[] = {"Escape", "Space", "Return", "F1", "Tab", "Up", "Down", "Left", "Right", "H"};
  static constexpr const char* kDrive[] = {"Up", "Down", "Left", "Right", "W", "A", "S", "D", "Space"};

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // For the 1280x720 reference, x runs from -10 to 1290 and y from -10 to 730. The braces fix the
  // order of the draws, x before y, which plain function arguments would not.
  glm::vec2 Point(glm::vec2 size) {
    // A little past the edges too: a finger does not stop at them.
    return {std::uniform_real_distribution<float>(-10, size.x + 10)(rng_),
            std::uniform_real_distribution<float>(-10, size.y + 10)(rng_)};
  }

  ScriptContext& ctx_;
  // The engine's number sequence is set by the C++ standard, but the distributions' results are
  // not, so a seed may play differently with another standard library.
  std::mt19937_64 rng_;
};

}  // namespace

void RegisterMonkeyCommands(ScriptCommands& c) {
  c.Register("click-at", {"click-at X Y",
                          "a pointer press and release at canvas point X Y (1280x720 reference), a frame each; "
                          "whatever is on top there gets it",
                          false, [](ScriptContext& ctx, const Args& a, std::string& e) {
                            if (!NeedArgs(a, 2, "click-at X Y", e)) return false;
                            glm::vec2 at;
                            if (!ParseFloat(a[0], at.x) || !ParseFloat(a[1], at.y))
                              return (e = "not a canvas point: " + a[0] + " " + a[1], false);
                            EnsurePointer(ctx);
                            Press(ctx, at, true);
                            Press(ctx, at, false);
                            return true;
                          }});
  c.Register("monkey", {"monkey N [SEED]",
                        "N random taps, drags, keys and pauses over the canvas (seeded, so a run repeats); fails "
                        "if a menu is left with time scale other than 1 or audio paused",
                        false, [](ScriptContext& ctx, const Args& a, std::string& e) {
                          if (a.empty() || a.size() > 2) return (e = "usage: monkey N [SEED]", false);
                          unsigned long long n = 0, seed = 1;
                          if (!ParseCount(a[0], 10000000, n)) return (e = "not an event count up to 10000000: " + a[0], false);
                          // The limit here is the largest 64-bit value, so only ParseCount's 19
                          // digits bound the seed.
                          if (a.size() == 2 && !ParseCount(a[1], ~0ull, seed)) return (e = "not a seed: " + a[1], false);
                          EnsurePointer(ctx);
                          Monkey monkey(ctx, seed);
                          std::string scene = ctx.world.ActiveSceneName();
                          std::string visited = scene;
                          // Captures by reference, so the scene list and counts are those at the
                          // time of the call, not of this definition.
                          auto report = [&](unsigned long long sent, const char* how) {
                            ctx.out << "monkey: " << sent << " of " << n << " events sent (seed " << seed << "), "
                                    << how << "; scenes: " << visited << std::endl;
                          };
                          for (unsigned long long i = 1; i <= n; ++i) {
                            monkey.Event();
                            // Checked right after each event: once the game is quitting there is
                            // nothing left to play, and a quit counts as a pass, not a failure.
                            if (ctx.runner.Quitting()) {
                              report(i, "then the game quit");
                              return true;
                            }
                            // A menu's start puts time and sound back; a scene that has started once
                            // must show them so (the gameplay scene pauses and slows on purpose).
                            const std::string now = ctx.world.ActiveSceneName();
                            // The event that brings a new scene is not judged, since that scene
                            // may not have started yet; checking resumes with the next event if
                            // the scene is still the same.
                            if (now != scene) {
                              scene = now;
                              visited += " > " + now;
                              continue;
                            }
                            if (now == "GamePlay") continue;
                            const float scale = ctx.world.time().timeScale;
                            // An exact comparison, so any other scale fails, 0.5 as much as 0. The
                            // pause is tested separately because sound can stay paused while time
                            // runs at 1.
                            if (scale != 1 || engine::AudioListener::Paused()) {
                              std::ostringstream why;
                              why << "after event " << i << " (seed " << seed << ") " << now << " runs with time scale "
                                  << scale << (engine::AudioListener::Paused() ? " and audio paused" : "");
                              // The message carries the event number and the seed, so the same run
                              // can be played again up to the failure.
                              return (e = why.str(), false);
                            }
                          }
                          // Reached only when no check failed and the game did not quit; N of 0
                          // comes straight here and passes.
                          report(n, "no state left behind");
                          return true;
                        }});
}

}  // namespace busway
