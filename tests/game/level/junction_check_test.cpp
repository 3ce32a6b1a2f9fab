// The junctions check of --validate: the shipped levels pass, and each fault in city 1's Mill Lane
// junction is reported with its path.
#include "game/level/checks/junction_check.h"
#include "tests/game/level/level_test_support.h"

namespace level_test {
namespace {

struct JunctionFault {
  const char* name;
  Json fields;        // overrides of City_01's Scenery/Junctions/Junction_1 Junction
  const char* fault;  // text the report holds
};

// Serves the plain test and the parameterised one; GetParam may be called in the TEST_P alone,
// since a TEST_F has no parameter.
class JunctionCheck : public LevelTest, public ::testing::WithParamInterface<JunctionFault> {
 protected:
  // Returns the number of faults and collects their texts; an empty object leaves city 1 as
  // shipped.
  int Check(const Json& overrides, std::vector<std::string>& faults) {
    return CheckCityOneWith(overrides, faults, [](const game::ZRK_GameController& c, const auto& report) {
      return game::CheckJunctions(c, report);
    });
  }
};

TEST_F(JunctionCheck, TheShippedLevelsPass) {
  std::vector<std::string> faults;
  EXPECT_EQ(Check(Json::object(), faults), 0) << (faults.empty() ? "" : faults[0]);
}

TEST_P(JunctionCheck, AFaultIsReportedWithItsJunction) {
  std::vector<std::string> faults;
  // The key is the object's path, a colon and the component. Exactly one fault is expected, so an
  // override must not upset a second rule.
  EXPECT_EQ(Check(Json{{"Scenery/Junctions/Junction_1:Junction", GetParam().fields}}, faults), 1);
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("City_01/Scenery/Junctions/Junction_1"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find(GetParam().fault), std::string::npos) << faults[0];
}

// In the two stop line cases, x = 40 has the right direction but lies off the road, while x = 3
// lies on it and fails by its direction. The names become part of the test names, so they must be
// unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, JunctionCheck,
    ::testing::Values(
        JunctionFault{"NoStreetName", {{"street", ""}}, "names no street"},
        JunctionFault{"ShortAmber", {{"amber", 1}}, "amber under 3 s"},
        JunctionFault{"NeverRed", {{"red", 0}}, "never show green or never red"},
        JunctionFault{"LineOffTheRoad",
                      {{"stopLines", {{{"point", {40, 0, 53.8}}, {"direction", {0, 0, 1}}, {"halfWidth", 3.5}}}}},
                      "crossed by no traffic lane"},
        JunctionFault{"LineFacingTheWrongWay",
                      {{"stopLines", {{{"point", {3, 0, 53.8}}, {"direction", {0, 0, -1}}, {"halfWidth", 3.5}}}}},
                      "crossed by no traffic lane"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace level_test
