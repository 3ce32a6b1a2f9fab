// The log writes every message as one line: outside text cannot forge lines or garble a terminal.
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Puts each raw text through EscapeLogText and then through Log::Error, and expects the same
// result from both, so the function and the log cannot drift apart.
TEST(Log, ControlCharactersAndInvalidUtf8AreEscaped) {
  struct Case {
    const char* name;
    // A std::string can carry a NUL byte, given an explicit length; a char pointer would end
    // there.
    std::string raw;
    // Bad input is escaped byte by byte, so the cut-off sequence e2 82 gives two escapes, while a
    // complete, valid sequence passes unchanged.
    std::string logged;
  } cases[] = {
      {"plain text", "Game Load Successful --> /tmp/a b/SavedGame.json", "Game Load Successful --> /tmp/a b/SavedGame.json"},
      {"a forged line", "key\n[error] Save file modification detected", "key\\n[error] Save file modification detected"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"terminal escape", "\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"valid UTF-8 kept", "B\xc3\xbcs \xe2\x82\xac \xf0\x9f\x9a\x8c", "B\xc3\xbcs \xe2\x82\xac \xf0\x9f\x9a\x8c"},
      {"C1 control", "a\xc2\x85z", "a\\xc2\\x85z"},
      {"stray continuation", "a\x80z", "a\\x80z"},
      {"truncated sequence", "a\xe2\x82", "a\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"not a lead byte", "\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeLogText(c.raw), c.logged);
    // A new capture for each row, so exactly one entry is expected.
    LogCapture log;
    Log::Error(c.raw);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, c.logged);
  }
}

}  // namespace
}  // namespace engine
