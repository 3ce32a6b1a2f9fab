// expect-field, print-field and wait-until: what scripted tests use to name what a player would see
// and to wait for it instead of counting frames.
#include "app/field_commands.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/core/field_access.h"
#include "engine/core/world.h"

namespace busway {

namespace {

using Args = std::vector<std::string>;

// Longer waits are typing mistakes: an hour of game time is already 216,000 frames at 60 a second.
constexpr double kMaxWaitSeconds = 3600;

// The whole string must be a number: strtod stops at the "s" of "2.5s", short of the end, so that
// is refused. It does accept "inf" and "nan", which isfinite then turns down. Any non-empty input
// overwrites out, even when the result is false.
bool ParseFinite(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// Default stream formatting drops trailing zeros, so 3600.0 reads "3600" in a message.
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Needs at least three arguments; both callers have checked the count before they get here.
std::string Named(const Args& a) { return a[0] + " " + a[1] + "." + a[2]; }

// Finds PATH, then TYPE and FIELD on it; marks the context when no later frame can help.
bool ReadField(ScriptContext& ctx, const Args& a, engine::FieldValue& value, std::string& e) {
  // A missing object leaves noRetry alone, because a later frame may still create it and
  // wait-until should go on trying.
  engine::GameObject* go = ctx.world.FindPath(a[0]);
  if (!go) return (e = "no object at " + a[0], false);
  bool lasting = false;
  if (!engine::ReadFieldOf(*go, a[1], a[2], value, e, &lasting)) {
    ctx.noRetry = lasting;
    return false;
  }
  return true;
}

// The field is read before VALUE is parsed, since ParseExpectedValue takes the value read as its
// guide to the text. A bad tolerance or an unparsable VALUE sets noRetry, as waiting cannot mend
// either; a plain mismatch does not. The wrong-count error must keep its "usage: " prefix, by
// which WaitUntil knows to give up at once.
bool ExpectField(ScriptContext& ctx, const Args& a, std::string& e) {
  const std::string usage = "usage: expect-field PATH TYPE FIELD VALUE [TOL] (quote a VALUE with spaces)";
  if (a.size() != 4 && a.size() != 5) return (e = usage, false);
  std::optional<double> tolerance;
  if (a.size() == 5) {
    double t = 0;
    if (!ParseFinite(a[4], t) || t < 0) {
      ctx.noRetry = true;
      return (e = "not a tolerance: " + a[4], false);
    }
    tolerance = t;
  }
  engine::FieldValue actual;
  if (!ReadField(ctx, a, actual, e)) return false;
  engine::Json expected;
  if (!engine::ParseExpectedValue(actual, a[3], expected, e)) {
    ctx.noRetry = true;
    e = Named(a) + ": " + e;
    return false;
  }
  if (engine::FieldMatches(actual, expected, tolerance)) return true;
  e = Named(a) + ": expected " + engine::FieldJson(expected) +
      (tolerance ? " (within " + engine::FieldJson(*tolerance) + ")" : std::string()) + ", actual " +
      engine::FieldJson(actual.value);
  return false;
}

bool PrintField(ScriptContext& ctx, const Args& a, std::string& e) {
  if (!NeedArgs(a, 3, "print-field PATH TYPE FIELD", e)) return false;
  engine::FieldValue value;
  if (!ReadField(ctx, a, value, e)) return false;
  ctx.out << engine::FieldJson(value.value) << std::endl;
  return true;
}

bool WaitUntil(ScriptContext& ctx, const Args& a, std::string& e) {
  if (a.size() < 2) return (e = "usage: wait-until SECONDS COMMAND ARGS...", false);
  double seconds = 0;
  if (!ParseFinite(a[0], seconds) || seconds < 0) return (e = "not a duration: " + a[0], false);
  if (seconds > kMaxWaitSeconds)
    return (e = "wait-until waits at most " + Number(kMaxWaitSeconds) + " s of game time, not " + a[0], false);
  if (!ctx.WaitFits("wait-until " + a[0], seconds, e)) return false;
  // The prefix test also stops nesting: "wait-until" itself does not begin with "expect-".
  if (!a[1].starts_with("expect-")) return (e = "wait-until repeats an expect-* command, not " + a[1], false);
  const ScriptCommand* cmd = ctx.runner.commands().Find(a[1]);
  if (!cmd) return (e = "unknown command " + a[1] + " (see busway --help)", false);
  const Args args(a.begin() + 2, a.end());

  // Held by reference because the loop below needs the clock as RunFrames moves it, while start
  // and realStart are copies of where it stood. The real-time bound is a hundred times SECONDS but
  // at least 10 s: a wait of 2 gives 200 s, a wait of 0.05 gives 10 s.
  const engine::Time& time = ctx.world.time();
  const double start = time.time, realStart = time.unscaledTime;
  // At time scale 0 game time never gets there; real time bounds the wait as it does for `wait`.
  const double realLimit = std::max(seconds * 100, 10.0);
  // Each pass tries the command before it runs a frame, so an expectation that already holds costs
  // no frame, and SECONDS of 0 means exactly one try.
  for (int frames = 0;; ++frames) {
    // A new context for each try keeps a noRetry mark inside that try; the caller's ctx is never
    // marked here.
    ScriptContext check{ctx.world, ctx.out, ctx.runner, ctx.line, ctx.text};
    std::string last;
    if (cmd->run(check, args, last)) return true;
    if (check.noRetry || last.starts_with("usage: ")) return (e = last, false);
    // The small allowance absorbs rounding: sixty steps of 1/60 may add up to a hair under 1,
    // which would otherwise cost one more frame.
    if (time.time - start + 1e-9 >= seconds)
      return (e = "still failing after " + a[0] + " s of game time: " + last, false);
    if (time.unscaledTime - realStart > realLimit)
      return (e = "game time stood still (time scale " + Number(time.timeScale) + ") for " + Number(realLimit) +
                  " s of real time; still failing: " + last,
              false);
    if (frames >= kMaxScriptFrames)
      return (e = "still failing after " + std::to_string(kMaxScriptFrames) + " frames: " + last, false);
    if (!ctx.runner.RunFrames(1)) return (e = "the game quit while waiting; still failing: " + last, false);
  }
}

}  // namespace

// The names carry meaning: WaitUntil accepts a command only if its registered name begins with
// "expect-", so print-field cannot be waited on.
void RegisterFieldCommands(ScriptCommands& c) {
  c.Register("expect-field",
             {"expect-field PATH TYPE FIELD VALUE [TOL]",
              "a declared field (TYPE: a component type, or GameObject or Transform) holds VALUE, numbers within TOL; "
              "FIELD may step into records and arrays (Stops[1].Passengers)",
              false, ExpectField});
  c.Register("print-field", {"print-field PATH TYPE FIELD", "print a declared field's value as one line of JSON",
                             false, PrintField});
  c.Register("wait-until", {"wait-until SECONDS COMMAND ARGS...",
                            "repeat an expect-* command each frame until it holds; fail with its last mismatch "
                            "after SECONDS of game time",
                            false, WaitUntil});
}

}  // namespace busway
