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

}  // namespace
}  // namespace busway
