// expect-field, print-field and wait-until through the script runner: what they print, how they
// fail, and how long wait-until lets the game run.
#include <gtest/gtest.h>

#include <sstream>

#include "app/script.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

// Done once `after` seconds of game time have passed; shows `reveal` then.
class Clock : public Component {
 public:
  float after = 1;
  bool done = false;
  Ref<GameObject> reveal;
  void Update() override {
    // The done flag latches, so reveal is activated once and this component does not turn it on
    // again if something else hides it. With after at 1 and steps of 1/60 s, that comes after
    // about 60 frames.
    if (done || time().time < after) return;
    done = true;
    if (reveal) reveal->SetActive(true);
  }
  static void Describe(TypeBuilder<Clock>& t) {
    t.Field("after", &Clock::after).Field("done", &Clock::done).Field("reveal", &Clock::reveal);
  }
};

// Advances the world by a fixed 1/60 s per frame, so the game time a script sees follows from the
// number of frames run and not from the speed of the machine. Screenshots report an error.
class StepFrontend : public busway::Frontend {
 public:
  bool Frame(World& world) override {
    world.Step(kDt);
    return true;
  }
  double FrameSeconds() const override { return kDt; }
  bool Screenshot(World&, const std::string&, std::string& error) override {
    error = "no screenshots here";
    return false;
  }
  static constexpr double kDt = 1.0 / 60;
};

// SetUp registers the component types and commands before a test can load the clock scene. Each
// Run builds a new runner over the same world and the same two streams, so text from earlier calls
// stays in out and err until a test clears it.
struct ScriptFields : ::testing::Test {
  void SetUp() override {
    RegisterUiTypes();
    RegisterComponent<Clock>("Clock");
    world.SetContentRoot(BUSWAY_TEST_DATA);
    busway::RegisterBuiltinCommands(commands);
  }
  // Loads the clock scene first, unless `startScene` says otherwise ("": keep the scene as it is).
  int Run(const std::vector<std::string>& lines, const std::string& startScene = "clock") {
    busway::ScriptRunner runner(world, frontend, commands, out, err);
    return runner.Run("t.script", lines, startScene);
  }
  double Now() { return world.time().time; }
  World world;
  StepFrontend frontend;
  busway::ScriptCommands commands;
  std::ostringstream out, err;
};

// Each row runs as a one-line script on a newly loaded clock scene. A null failure means the
// script must return 0; otherwise it must return 1 and print both the line with its position and
// the given text. The text is searched for as a substring, so a row can give just the beginning of
// a long message, as the one listing the fields of Text does.
TEST_F(ScriptFields, ExpectFieldFailuresNamePathTypeFieldExpectedAndActual) {
  // The tolerance rows compare with an actual value of 1.0: 1.05 is off by 0.05, within 0.1, and
  // passes, while 1.5 is off by 0.5 and fails. A negative tolerance is an error of its own, not a
  // mismatch.
  const struct {
    const char* line;
    const char* failure;  // null: the line passes
  } cases[] = {
      {"expect-field Canvas/Title Text text Busway", nullptr},
      {"expect-field Canvas/Title Text text \"Main menu\"",
       "failed: Canvas/Title Text.text: expected \"Main menu\", actual \"Busway\""},
      {"expect-field Canvas/Title Text color #FF0000", nullptr},
      {"expect-field Canvas/Title Text color [1,0,0,0.5]",
       "failed: Canvas/Title Text.color: expected [1,0,0,0.5], actual [1.0,0.0,0.0,1.0]"},
      {"expect-field Clock Clock after 1.05 0.1", nullptr},
      {"expect-field Clock Clock after 1.5 0.1", "failed: Clock Clock.after: expected 1.5 (within 0.1), actual 1.0"},
      {"expect-field Clock Clock reveal @Canvas/Panel", nullptr},
      {"expect-field Canvas/Panel Transform scale [0.8,0.8,0]", nullptr},
      {"expect-field Canvas/Panel GameObject active false", nullptr},
      {"expect-field Canvas/Nowhere Text text x", "failed: no object at Canvas/Nowhere"},
      {"expect-field Canvas/Title Image color #FFFFFF", "failed: Canvas/Title has no Image (it has RectTransform, Text)"},
      {"expect-field Canvas/Title Text txt x", "failed: Text has no field txt (its fields: text, color, fontSize,"},
      {"expect-field Clock Clock done maybe", "failed: Clock Clock.done: a bool field is true or false, not maybe"},
      {"expect-field Clock Clock after 1 -1", "failed: not a tolerance: -1"},
      {"expect-field Clock Clock after", "failed: usage: expect-field PATH TYPE FIELD VALUE [TOL]"},
  };
  for (const auto& c : cases) {
    // Without this, a message left by an earlier row could satisfy the searches below.
    err.str("");
    EXPECT_EQ(Run({c.line}), c.failure ? 1 : 0) << c.line << "\n" << err.str();
    if (c.failure) {
      EXPECT_NE(err.str().find(std::string("t.script:1: ") + c.line), std::string::npos) << err.str();
      EXPECT_NE(err.str().find(c.failure), std::string::npos) << err.str();
    }
  }
}

// Pins the printed form by kind of value: text is quoted, colours and vectors become arrays, and
// an object reference becomes its path behind an @ sign. The lines come out in script order.
TEST_F(ScriptFields, PrintFieldWritesOneLineOfJsonPerValue) {
  ASSERT_EQ(Run({"print-field Canvas/Title Text text", "print-field Canvas/Title Text color",
                 "print-field Canvas/Panel Transform scale", "print-field Clock Clock reveal",
                 "print-field Canvas/Title RectTransform sizeDelta"}),
            0)
      << err.str();
  EXPECT_EQ(out.str(), "\"Busway\"\n[1.0,0.0,0.0,1.0]\n[0.8,0.8,0.0]\n\"@Canvas/Panel\"\n[100.0,100.0]\n");
  // Empties the stream so that the last check sees only what the failing command printed.
  out.str("");
  EXPECT_EQ(Run({"print-field Clock Clock nope"}), 1);
  EXPECT_EQ(out.str(), "") << "nothing printed for a field that isn't there";
}

// The first line pins the starting state, so the wait really has something to wait for. The clock
// sets done and shows the panel in the same update, which is why the closing wait-until can pass
// with a limit of 0 seconds.
TEST_F(ScriptFields, WaitUntilReturnsOnTheFrameTheExpectationHolds) {
  // Any expect-* command repeats, here the panel the clock shows.
  ASSERT_EQ(Run({"expect-field Clock Clock done false", "wait-until 3 expect-field Clock Clock done true",
                 "echo held", "wait-until 0 expect-active Canvas/Panel true"}),
            0)
      << err.str();
  EXPECT_GE(Now(), 1.0);
  // Two frames past 1.0 is about 1.033, which leaves room for rounding in the summed steps;
  // running on to the 3-second limit would fail here.
  EXPECT_LT(Now(), 1.0 + 2 * StepFrontend::kDt) << "no frames run after it held";
  EXPECT_EQ(out.str(), "held\n");
}

// The first Run loads the scene so that the title can be changed by hand; the second keeps that
// scene, since loading it again would undo the change. A zero on the x axis alone is enough: the
// width vanishes while the height stays.
TEST_F(ScriptFields, ClickSaysWhenAButtonIsScaledToNothing) {
  ASSERT_EQ(Run({"frames 1"}), 0);
  GameObject* title = world.FindPath("Canvas/Title");
  title->AddComponent<Button>();
  title->transform().SetLocalScale({0, 1, 1});
  EXPECT_EQ(Run({"click Canvas/Title"}, ""), 1);
  EXPECT_NE(err.str().find("failed: Canvas/Title has no area on screen (a zero size or scale)"), std::string::npos)
      << err.str();
}

// The clock needs a full second, so half a second cannot be enough. The error has to carry the
// script line, the limit and the last mismatch, and game time has to stop within one frame, 1/60
// s, of the limit.
TEST_F(ScriptFields, WaitUntilTimesOutAfterItsGameTimeWithTheLastMismatch) {
  EXPECT_EQ(Run({"wait-until 0.5 expect-field Clock Clock done true"}), 1);
  EXPECT_NE(err.str().find("t.script:1: wait-until 0.5 expect-field Clock Clock done true\n  failed: still failing "
                           "after 0.5 s of game time: Clock Clock.done: expected true, actual false"),
            std::string::npos)
      << err.str();
  EXPECT_NEAR(Now(), 0.5, StepFrontend::kDt);
}

// These are mistakes that more frames cannot mend: an unknown field, a missing value, a malformed
// value, a command that cannot be repeated or does not exist, and a bad time limit. Each must fail
// straight away instead of using up its wait.
TEST_F(ScriptFields, WaitUntilFailsAtOnceWhenNoFrameCanHelp) {
  const struct {
    const char* line;
    const char* failure;
  } cases[] = {
      {"wait-until 5 expect-field Clock Clock dnoe true", "Clock has no field dnoe"},
      {"wait-until 5 expect-field Clock Clock", "usage: expect-field"},
      {"wait-until 5 expect-field Clock Clock done sure", "a bool field is true or false, not sure"},
      {"wait-until 5 wait 1", "wait-until repeats an expect-* command, not wait"},
      {"wait-until 5 expect-nothing", "unknown command expect-nothing"},
      {"wait-until 1e9 expect-scene clock", "wait-until waits at most 3600 s of game time, not 1e9"},
      {"wait-until soon expect-scene clock", "not a duration: soon"},
      {"wait-until 5", "usage: wait-until SECONDS COMMAND ARGS..."},
  };
  for (const auto& c : cases) {
    err.str("");
    const double before = Now();
    EXPECT_EQ(Run({c.line}), 1) << c.line;
    EXPECT_NE(err.str().find(c.failure), std::string::npos) << c.line << "\n" << err.str();
    // A tenth of a second is about six frames, far less than the 5 seconds most rows ask for.
    EXPECT_LT(Now() - before, 0.1) << c.line << " waited";
  }
}

// With the time scale at 0 the 0.05 s limit is never reached in game time, so the command needs a
// second limit in real time to end at all. The scale set by hand has to outlast the reload of the
// clock scene in the second Run.
TEST_F(ScriptFields, WaitUntilAtTimeScaleZeroGivesUpAfterRealTime) {
  ASSERT_EQ(Run({"frames 1"}), 0);
  world.time().timeScale = 0;
  EXPECT_EQ(Run({"wait-until 0.05 expect-field Clock Clock done true"}), 1);
  EXPECT_NE(err.str().find("game time stood still (time scale 0) for 10 s of real time; still failing: Clock "
                           "Clock.done: expected true, actual false"),
            std::string::npos)
      << err.str();
}

}  // namespace
