// The ghost's figure at a stop: the time the player reached it after the ghost (positive) or
// before it, to a tenth, with its caption; what rounds to nothing is level.
#include <gtest/gtest.h>

#include <cmath>

#include "game/replay/ghost_race.h"

namespace {

TEST(GhostRaceFigure, AheadBehindAndLevelToATenth) {
  struct Case {
    double delta;
    const char* text;
    const char* caption;
  } cases[] = {
      {3.2, "+3.2 s", "behind your best"},      {-1.5, "-1.5 s", "ahead of your best"},
      {0.04, "0.0 s", "level with your best"},  {-0.04, "0.0 s", "level with your best"},
      {0.05, "+0.1 s", "behind your best"},     {-0.06, "-0.1 s", "ahead of your best"},
      {61.28, "+61.3 s", "behind your best"},   {-0.02 * 40, "-0.8 s", "ahead of your best"},
      {NAN, "0.0 s", "level with your best"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::GhostRace::AheadBehindText(c.delta), c.text) << c.delta;
    EXPECT_STREQ(game::GhostRace::AheadBehindCaption(c.delta), c.caption) << c.delta;
  }
}

}  // namespace
