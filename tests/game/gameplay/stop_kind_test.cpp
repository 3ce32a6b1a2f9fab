// The stop kind table: one row per kind the scene files name, the walker legs in ride order, and
// the JSON the tools read.
#include "game/stops/stop_kind.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/reflection.h"

namespace game {
namespace {

TEST(StopKinds, OneRowPerKindInKindOrder) {
  const auto entries = EnumEntries(PassengerPoints{});
  ASSERT_EQ(StopKinds().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(StopKinds()[i].kind, entries[i].first);
    EXPECT_STREQ(StopKinds()[i].name, entries[i].second);
    EXPECT_EQ(&StopKindOf(entries[i].first), &StopKinds()[i]);
  }
  // A kind that walks opens the doors; one that opens nothing walks nobody.
  for (const StopKindInfo& k : StopKinds()) EXPECT_EQ(k.opensDoors, k.legHere != WalkerLeg::None) << k.name;
}

TEST(StopKinds, ARideWalksItsLegsInOrder) {
  struct Case {
    bool stayLevel;
    std::vector<WalkerLeg> legs;
  };
  for (const Case& c : {Case{false, {WalkerLeg::In, WalkerLeg::Out}},
                        Case{true, {WalkerLeg::In, WalkerLeg::StayOut, WalkerLeg::StayIn, WalkerLeg::Out}}}) {
    SCOPED_TRACE(c.stayLevel);
    std::vector<WalkerLeg> walked{WalkerLeg::In};
    while (walked.size() < 8 && NextLeg(walked.back(), c.stayLevel) != WalkerLeg::None)
      walked.push_back(NextLeg(walked.back(), c.stayLevel));
    EXPECT_EQ(walked, c.legs);
  }
  // The leg due at a later stop is the one the next kind of the ride starts.
  EXPECT_EQ(LegDueAfter(PassengerPoints::isPassengerPick, true), StopKindOf(PassengerPoints::isPassengerStay).legHere);
  EXPECT_EQ(LegDueAfter(PassengerPoints::isPassengerPick, false), StopKindOf(PassengerPoints::isPassengerDrop).legHere);
  EXPECT_EQ(LegDueAfter(PassengerPoints::isPassengerStay, true), StopKindOf(PassengerPoints::isPassengerDrop).legHere);
  EXPECT_EQ(LegDueAfter(PassengerPoints::isPassengerDrop, false), WalkerLeg::None);
}

TEST(StopKinds, JsonNamesEveryRow) {
  const auto doc = nlohmann::json::parse(StopKindsJson());
  ASSERT_EQ(doc["kinds"].size(), StopKinds().size());
  for (size_t i = 0; i < StopKinds().size(); ++i) {
    const auto& row = doc["kinds"][i];
    EXPECT_EQ(row["name"], StopKinds()[i].name);
    EXPECT_EQ(row["value"], int(i));
    EXPECT_EQ(row["showsPassengerList"], StopKinds()[i].showsPassengerList);
    EXPECT_EQ(row["legHere"], NameOf(StopKinds()[i].legHere));
  }
}

}  // namespace
}  // namespace game
