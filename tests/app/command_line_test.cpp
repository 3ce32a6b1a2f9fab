// The command line read whole and bounded, and the script file read only from a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_app.h"

namespace busway {
namespace {

// Feeds ParseOptions argument lists built in memory, and gives ReadScriptFile and CheckOptions
// real files in a temporary folder. Parse takes its arguments by value and puts the program name
// in front before it collects pointers, since a later insert would leave them dangling. The
// refusal tests walk tables that pair an input with a fragment of the expected message, and the
// others pin the values taken at the limits.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "busway");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return ParseOptions(int(argv.size()), argv.data(), error);
}

TEST(CommandLineTest, NumbersWithAnythingLeftOverOrOutOfRangeAreRefused) {
  // Many rows are texts the C number functions would let through: strtol skips the space in " 5"
  // and takes "+5", and strtoull turns "-1" into the largest seed. 0x1p-4 is 0.0625, within range
  // but refused for its notation. NaN fails every comparison, so a range check has to be written
  // to catch it. 18446744073709551616 is 2^64, one past the largest seed.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames", "1e6"}, "--frames wants a count from 0 to 2147483647, not 1e6"},
      {{"--frames", "5x"}, "not 5x"},
      {{"--frames", " 5"}, "not  5"},
      {{"--frames", "+5"}, "not +5"},
      {{"--frames", "-1"}, "not -1"},
      {{"--frames", "10000000000"}, "--frames wants a count"},
      {{"--dt", "1/30"}, "--dt wants seconds from 0.0001 to 1, not 1/30"},
      {{"--dt", "1e-9"}, "not 1e-9"},
      {{"--dt", "0"}, "not 0"},
      {{"--dt", "2"}, "not 2"},
      {{"--dt", "nan"}, "not nan"},
      {{"--dt", "inf"}, "not inf"},
      {{"--dt", "0x1p-4"}, "not 0x1p-4"},
      {{"--seed", "-1"}, "--seed wants a whole number from 0 to 18446744073709551615, not -1"},
      {{"--seed", "18446744073709551616"}, "not 18446744073709551616"},
      {{"--seed", "7 "}, "not 7 "},
      {{"--memory-mb", "512MB"}, "--memory-mb wants a size in MiB, not 512MB"},
      {{"--memory-mb", "0"}, "not 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::string error;
    EXPECT_FALSE(Parse(c.args, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(CommandLineTest, WholeNumbersWithinRangeAreTaken) {
  std::string error;
  // The limits themselves are allowed: the largest frame count and seed with the smallest step
  // here, the opposite ends below.
  auto o = Parse({"--frames", "2147483647", "--dt", "0.0001", "--seed", "18446744073709551615", "--memory-mb", "512"},
                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->frames, 2147483647);
  EXPECT_DOUBLE_EQ(o->dt, 1e-4);
  EXPECT_EQ(o->seed, 18446744073709551615ull);
  EXPECT_EQ(o->memoryMB, 512);
  o = Parse({"--dt", "1", "--frames", "0", "--seed", "0"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_DOUBLE_EQ(o->dt, 1);
  // An exponent is fine for --dt, though --frames refuses 1e6.
  o = Parse({"--dt", "1.5e-2"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_DOUBLE_EQ(o->dt, 0.015);
}

class ScriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "busway-script-XXXXXX").string();
    // mkdtemp writes the real name over the XXXXXX in place, so pattern holds the folder's path
    // only after this call.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(ScriptFileTest, OnlyARegularFileOfBoundedSizeIsReadAndNothingBlocks) {
  // The blank line in the middle and the missing newline at the end are both deliberate; the last
  // check depends on them.
  std::ofstream(dir_ / "ok.script") << "echo one\n\necho two";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder");
  {
    // One byte over the limit. The inner scope closes the stream, so the whole size is on disk
    // before the file is tried.
    std::ofstream big(dir_ / "big.script");
    big << std::string(size_t(kMaxScriptBytes) + 1, '#');
  }
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {(dir_ / "fifo").string(), "is not a regular file"},   // no writer: a blocking open never returns
      {"/dev/zero", "is not a regular file"},                // reads without end
      {(dir_ / "folder").string(), "is a folder, not a script file"},
      {(dir_ / "nothing").string(), "cannot be read: No such file or directory"},
      {(dir_ / "big.script").string(), "is 1048577 bytes, more than a script's 1048576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> lines;
    std::string error;
    EXPECT_FALSE(ReadScriptFile(c.path, lines, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The same path given as an option must fail in CheckOptions with the same reason, now led by
    // the option's name and the path.
    Options o;
    o.script = c.path;
    EXPECT_FALSE(CheckOptions(o, error));
    EXPECT_NE(error.find("--script " + c.path + " " + c.error), std::string::npos) << error;
  }
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(ReadScriptFile((dir_ / "ok.script").string(), lines, error)) << error;
  // A blank line comes back as an empty string, so each line keeps its place in the list.
  EXPECT_EQ(lines, (std::vector<std::string>{"echo one", "", "echo two"}));
}

}  // namespace
}  // namespace busway
