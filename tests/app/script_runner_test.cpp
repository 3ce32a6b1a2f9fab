// The script runner against a bare world: what a line is, and the bounds of its commands.
#include "app/script.h"

#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace busway {
namespace {

class StepFrontend : public Frontend {
 public:
  bool Frame(engine::World& world) override {
    world.Step(1.0 / 60);
    ++frames;
    return true;
  }
  double FrameSeconds() const override { return 1.0 / 60; }
  bool Screenshot(engine::World&, const std::string&, std::string& error) override {
    error = "no screenshots here";
    return false;
  }
  long frames = 0;
};

class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest() { RegisterBuiltinCommands(commands_); }
  int Run(const std::vector<std::string>& lines) {
    out_.str("");
    err_.str("");
    ScriptRunner runner(world_, frontend_, commands_, out_, err_);
    return runner.Run("test.script", lines, "");
  }

  engine::LogCapture quiet_;
  engine::World world_;
  StepFrontend frontend_;
  ScriptCommands commands_;
  std::ostringstream out_, err_;
};

TEST_F(ScriptRunnerTest, LinesOfOnlyWhitespaceOfAnyKindAreBlank) {
  const std::vector<std::string> lines = {"\f", "\v", " \f\t\v ", "\r", "\f# a comment", "\v echo one \f", "echo two\v"};
  EXPECT_EQ(Run(lines), 0) << err_.str();
  EXPECT_EQ(out_.str(), "one\ntwo\n");
}

TEST_F(ScriptRunnerTest, WaitsAndFrameCountsPastTheirBoundsFailWithAClearError) {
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
    EXPECT_EQ(frontend_.frames, 0);
  }
  // Within the bounds they run.
  EXPECT_EQ(Run({"frames 3", "wait 0.5"}), 0) << err_.str();
  EXPECT_EQ(frontend_.frames, 3 + 30);
}

}  // namespace
}  // namespace busway
