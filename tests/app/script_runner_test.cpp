// The script runner against a bare world: what a line is, and the bounds of its commands.
#include "app/script.h"

#include <sstream>

#include <gtest/gtest.h>

#include "app/monkey_commands.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"

namespace busway {
namespace {

// Runs script lines through a ScriptRunner and checks the exit code, the two output streams and
// the number of frames played. StepFrontend stands in for a display: it advances the world by a
// fixed dt and counts, which shows whether a refused line ran anything first. The fixture's Run
// makes a new runner each time but keeps the world, so a scene loaded by one call is still there
// for the next one in the same test.
class StepFrontend : public Frontend {
 public:
  bool Frame(engine::World& world) override {
    world.Step(dt);
    ++frames;
    return true;
  }
  double FrameSeconds() const override { return dt; }
  bool Screenshot(engine::World&, const std::string&, std::string& error) override {
    error = "no screenshots here";
    return false;
  }
  long frames = 0;
  double dt = 1.0 / 60;
};

class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest() {
    RegisterBuiltinCommands(commands_);
    RegisterMonkeyCommands(commands_);
    engine::RegisterUiTypes();
    world_.SetContentRoot(BUSWAY_TEST_DATA);
  }
  int Run(const std::vector<std::string>& lines, const std::string& startScene = "") {
    // Both streams are emptied first, so a check sees the output of the latest run alone.
    out_.str("");
    err_.str("");
    ScriptRunner runner(world_, frontend_, commands_, out_, err_);
    return runner.Run("test.script", lines, startScene);
  }
  bool Active(const std::string& path) {
    engine::GameObject* go = world_.FindPath(path);
    // A missing object and an inactive one both give false, so a false result does not prove that
    // the path exists.
    return go && go->activeInHierarchy();
  }

  // Declared before the world, so it is built first and destroyed last, and is there for the
  // world's whole life.
  engine::LogCapture quiet_;
  engine::World world_;
  StepFrontend frontend_;
  ScriptCommands commands_;
  std::ostringstream out_, err_;
};

TEST_F(ScriptRunnerTest, LinesOfOnlyWhitespaceOfAnyKindAreBlank) {
  // Only the two echo lines print. The comment is still a comment behind a form feed, and the
  // whitespace after an echoed word is dropped.
  const std::vector<std::string> lines = {"\f", "\v", " \f\t\v ", "\r", "\f# a comment", "\v echo one \f", "echo two\v"};
  EXPECT_EQ(Run(lines), 0) << err_.str();
  EXPECT_EQ(out_.str(), "one\ntwo\n");
}

TEST_F(ScriptRunnerTest, WaitsAndFrameCountsPastTheirBoundsFailWithAClearError) {
  // The rows sit just past a limit (3600.5, 1000001), past what a 32-bit int holds (2147483648 is
  // 2^31), or are no usable amount at all.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"wait 1e9", "wait 1e9 is longer than the longest wait, 3600 seconds"},
      {"wait 3600.5", "longer than the longest wait"},
      {"frames 1e10", "frames 1e10 is more than the most frames one line runs, 1000000"},
      {"frames 2147483648", "more than the most frames"},
      {"frames 1000001", "more than the most frames"},
      {"wait inf", "not a duration"},
      {"frames nan", "not a frame count"},
      {"frames -1", "not a frame count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    frontend_.frames = 0;
    EXPECT_EQ(Run({c.line}), 1);
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    // A refused line must fail before its first frame, not after running part of the way.
    EXPECT_EQ(frontend_.frames, 0);
  }
  // Within the bounds they run.
  EXPECT_EQ(Run({"frames 3", "wait 0.5"}), 0) << err_.str();
  // Half a second at 1/60 s a frame is 30 frames, on top of the 3 asked for by count.
  EXPECT_EQ(frontend_.frames, 3 + 30);
}

// A wait is bounded in frames as well as in seconds: at the smallest step an hour is 36 million.
TEST_F(ScriptRunnerTest, WaitsThatWouldRunTooManyFramesAtTheStepFailBeforeAnyFrame) {
  frontend_.dt = 1e-4;
  // 101 seconds is far below the 3600 second limit, yet at 0.0001 s a frame it needs 1010000
  // frames. A wait-until is held to the same bound through its time limit.
  for (const char* line : {"wait 3600", "wait 101", "wait-until 3600 expect-scene Nowhere"}) {
    SCOPED_TRACE(line);
    frontend_.frames = 0;
    EXPECT_EQ(Run({line}), 1);
    EXPECT_NE(err_.str().find("at 0.0001 s a frame is"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("frames, more than the most frames one line runs, 1000000"), std::string::npos);
    EXPECT_EQ(frontend_.frames, 0);
  }
  frontend_.frames = 0;
  EXPECT_EQ(Run({"wait 0.01"}), 0) << err_.str();
  // 0.01 / 0.0001 is 100, and rounding in the division must not add or lose a frame.
  EXPECT_EQ(frontend_.frames, 100);
}

TEST_F(ScriptRunnerTest, KeyNamesNoDeviceSendsAndNumbersWithAnythingLeftOverAreRefused) {
  for (const char* line : {"key NoSuchKey tap", "key \"\" down", "key Spacebar up", "key GamepadZ tap"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run({line}), 1);
    EXPECT_NE(err_.str().find("unknown key name"), std::string::npos) << err_.str();
  }
  // The quotes keep the leading space inside the argument, so the number itself is what gets
  // refused.
  for (const char* line : {"click-at \" 10\" 10", "click-at 10 0x10", "click-at +10 10"}) EXPECT_EQ(Run({line}), 1) << line;
  EXPECT_EQ(Run({"key Space tap", "key e tap", "key F11 down", "key Return up", "key GamepadY tap", "key 8 tap",
                 "key \"Left Shift\" tap", "key Tab tap"}),
            0)
      << err_.str();
}

TEST_F(ScriptRunnerTest, ClickAtPressesWhatIsOnTopAtThatPoint) {
  // Loads the scene that the later runs, which name none, go on using; hence the ASSERT.
  ASSERT_EQ(Run({"click-at 10 10"}, "buttons"), 0) << err_.str();  // nothing there
  EXPECT_FALSE(Active("Canvas/Middle/Mark"));
  EXPECT_EQ(Run({"click-at 640 360"}), 0) << err_.str();
  EXPECT_TRUE(Active("Canvas/Middle/Mark"));
  EXPECT_EQ(Run({"click-at 340 360"}), 0) << err_.str();  // the cover takes it
  EXPECT_FALSE(Active("Canvas/Left/Mark"));
  // Too few arguments, a word, NaN, and a finite number far too large for a screen position.
  for (const char* bad : {"click-at 1", "click-at x 3", "click-at nan 3", "click-at 1e30 3"}) {
    EXPECT_EQ(Run({bad}), 1) << bad;
    EXPECT_FALSE(err_.str().empty());
  }
}

// Leaves time stopped in a scene that is not the gameplay scene.
class Freezer : public engine::Component {
 public:
  void Update() override {
    // Set again on each update after frame 3, so a time scale restored by something else does not
    // last.
    if (time().frameCount > 3) world().time().timeScale = 0;
  }
};

TEST_F(ScriptRunnerTest, MonkeyRunsSeededAndReportsAMenuLeftFrozen) {
  // The clean run comes first: the same command must pass here and fail in the frozen scene below,
  // so the failure comes from the scene.
  ASSERT_EQ(Run({"monkey 300 5"}, "buttons"), 0) << err_.str();
  EXPECT_NE(out_.str().find("monkey: 300 of 300 events sent (seed 5), no state left behind; scenes: buttons"),
            std::string::npos)
      << out_.str();

  engine::RegisterComponent<Freezer>("Freezer");
  world_.RegisterScene("Frozen", [](engine::World& w) { w.CreateGameObject("F").AddComponent<Freezer>(); });
  EXPECT_EQ(Run({"monkey 50 5"}, "Frozen"), 1);
  EXPECT_NE(err_.str().find("Frozen runs with time scale 0"), std::string::npos) << err_.str();
  // No count, a negative count, a seed that is not a number, and a count too large for 32 bits.
  for (const char* bad : {"monkey", "monkey -1", "monkey 10 x", "monkey 99999999999"}) EXPECT_EQ(Run({bad}), 1) << bad;
}

}  // namespace
}  // namespace busway
