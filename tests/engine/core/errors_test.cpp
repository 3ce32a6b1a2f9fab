// The two tiers of errors (check.h), and the frame's caps saying what tripped them.
#include <gtest/gtest.h>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

// Provokes errors and limits on purpose and checks both the log message and what happens
// afterwards. Two small functions carry the check macros: one logs and returns a fallback, the
// other does so only in release builds and stops a debug build. The remaining tests mix up objects
// of two worlds, or create more work than one step may do, and look at what is left for the next.
int Halve(int n) {
  ENGINE_CHECK_V(n >= 0, -1, "Halve: " + std::to_string(n) + " is negative");
  return n / 2;
}

int Slot(const std::vector<int>& slots, size_t i) {
  ENGINE_ASSERT_V(i < slots.size(), 0, "slot " + std::to_string(i) + " of " + std::to_string(slots.size()));
  return slots[i];
}

TEST(Errors, ACheckLogsAndReturnsItsFallback) {
  LogCapture log;
  EXPECT_EQ(Halve(8), 4);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  EXPECT_EQ(Halve(-3), -1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Halve: -3 is negative"));
}

TEST(ErrorsDeathTest, ABrokenInvariantStopsDebugBuildsAndFallsBackInRelease) {
  const std::vector<int> slots = {5, 6};
  EXPECT_EQ(Slot(slots, 1), 6);
#ifdef NDEBUG
  LogCapture log;
  EXPECT_EQ(Slot(slots, 9), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Engine invariant broken at"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "(i < slots.size()) slot 9 of 2"));
#else
  // The call runs in a child process, so the test itself survives the stop.
  EXPECT_DEATH(Slot(slots, 9), "Engine invariant broken");
#endif
}

TEST(Errors, AnObjectHandedToTheWrongWorldIsRefusedWithItsPath) {
  LogCapture log;
  World a, b;
  auto& bus = a.CreateGameObject("Bus");
  auto& stop = b.CreateGameObject("Stop");
  b.Destroy(&bus);
  // Destroyed objects go during a step, so the world is stepped before checking that the bus is
  // still there.
  b.Step(0.02);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Destroy: Bus belongs to another world"));
  EXPECT_EQ(a.FindPath("Bus"), &bus);
  bus.SetParent(&stop);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SetParent: Bus and Stop belong to different worlds"));
  EXPECT_EQ(bus.parent(), nullptr);
}

// Empty, because the test needs only its name in the message.
class Spinner : public Component {};

TEST(Caps, ARepeatingCallThatCannotCatchUpIsCutAtAThousandAndNamed) {
  LogCapture log;
  World world;
  auto& s = world.CreateGameObject("Wheel").AddComponent<Spinner>();
  int calls = 0;
  s.InvokeRepeating("Spin", [&] { ++calls; }, 0, 0.0001);
  world.Step(0.25);  // 2,500 due
  EXPECT_EQ(calls, 1000);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "InvokeRepeating \"Spin\" of Spinner on Wheel came due 1000 times in one frame"));
  // No time passes in this step, so its 1000 calls come out of the 1500 left over.
  world.Step(0.0);
  EXPECT_EQ(calls, 2000) << "the rest wait for the next frame";
}

// Each destroyed link creates the next and destroys it at once, which queues another round. The
// 40th creates none, so the chain ends.
class Chain : public Component {
 public:
  static inline int links = 0;
  void OnDestroy() override {
    if (++links >= 40) return;
    auto& next = world().CreateGameObject("Link" + std::to_string(links));
    next.AddComponent<Chain>();
    world().Destroy(&next);
  }
};

TEST(Caps, DestroysThatKeepQueuingMoreStopAfterSixteenRoundsAndSayWhat) {
  LogCapture log;
  World world;
  // The counter is static and would carry over if the test ran again in the same process.
  Chain::links = 0;
  auto& first = world.CreateGameObject("Link0");
  first.AddComponent<Chain>();
  world.Destroy(&first);
  world.Step(0.02);
  EXPECT_EQ(Chain::links, 16);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "OnDestroy kept destroying more for 16 rounds in one frame; 1 left for the next frame (Link16)"));
  world.Step(0.02);
  world.Step(0.02);
  // 16 rounds in each of the first two steps make 32, and the third does the last 8.
  EXPECT_EQ(Chain::links, 40) << "the chain goes on in the next frames";
}

}  // namespace
