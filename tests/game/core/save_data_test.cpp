// SaveData's constructors and how it reads members from JSON.
#include "game/core/save_data.h"

#include <limits>

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(SaveData, DefaultsAndFieldConstructorOrder) {
  SaveData d;
  // Compares the whole text because member order counts as well as the defaults: the save file's
  // digest is taken over this order, so moving a member would invalidate files already saved.
  EXPECT_EQ(d.ToJson().dump(),
            "{\"RemoveAds\":false,\"CityLevel\":1,\"HighWayLevel\":1,\"OffRoadLevel\":1,\"Cleared_CityLevel\":0,"
            "\"Cleared_HighWayLevel\":0,\"Cleared_OffRoadLevel\":0,\"Coins\":0,\"players\":[],\"hashOfSaveData\":\"\","
            "\"Sounds\":false,\"Musics\":false,\"Quality\":1,\"Controls\":0}");

  // Distinct values show any swapped argument.
  SaveData s(true, true, false, 2, 1, 3, 4, 5, 6, 7, 8, 900, {{"City", false}, {"Coach", true}});
  EXPECT_TRUE(s.RemoveAds);
  EXPECT_TRUE(s.Sounds);
  EXPECT_FALSE(s.Musics);
  EXPECT_EQ(s.Quality, 2);
  EXPECT_EQ(s.Controls, 1);
  EXPECT_EQ(s.CityLevel, 3);
  EXPECT_EQ(s.HighWayLevel, 4);
  EXPECT_EQ(s.OffRoadLevel, 5);
  EXPECT_EQ(s.Cleared_CityLevel, 6);
  EXPECT_EQ(s.Cleared_HighWayLevel, 7);
  EXPECT_EQ(s.Cleared_OffRoadLevel, 8);
  EXPECT_EQ(s.Coins, 900);
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.players[1].Name, "Coach");
  EXPECT_TRUE(s.players[1].Locked);
  // The constructor takes no digest; it stays empty until a save works it out.
  EXPECT_EQ(s.hashOfSaveData, "");

  // Sounds and Musics the other way round from the record above, so a swap of the two or a fixed
  // value fails in one of them.
  SaveData s2(false, false, true, 0, 0, 1, 1, 1, 0, 0, 0, 0, {});
  EXPECT_TRUE(s2.Musics);
  EXPECT_FALSE(s2.Sounds);
}

TEST(SaveData, ReadMatchesByNameKeepsMissingIgnoresUnknown) {
  SaveData d;
  // Values other than the defaults 0 and 1, so a member that is kept can be told from one that was
  // reset.
  d.Coins = 77;
  d.Quality = 2;
  std::string error;
  ASSERT_TRUE(d.ReadFrom(nlohmann::json::parse(R"({"Controls": 2, "CityLevel": 9, "Bonus": [1, {"x": 2}],
      "players": [{"Locked": true, "Name": "Coach", "Colour": "red"}, {}]})"),
                         &error))
      << error;
  EXPECT_EQ(d.Controls, 2);
  EXPECT_EQ(d.CityLevel, 9);
  EXPECT_EQ(d.Coins, 77);
  EXPECT_EQ(d.Quality, 2);
  ASSERT_EQ(d.players.size(), 2u);
  EXPECT_EQ(d.players[0].Name, "Coach");
  EXPECT_TRUE(d.players[0].Locked);
  // An empty object still makes an entry, unlocked and without a name; it is not skipped.
  EXPECT_EQ(d.players[1].Name, "");
  EXPECT_FALSE(d.players[1].Locked);
}

TEST(SaveData, WrongTypeChangesNothing) {
  const char* cases[] = {
      R"([])",
      R"("text")",
      R"({"CityLevel": 5, "Coins": "100"})",
      R"({"CityLevel": 5, "Coins": 1.5})",
      R"({"CityLevel": 5, "Coins": 2147483648})",
      R"({"CityLevel": 5, "Coins": -2147483649})",
      R"({"CityLevel": 5, "RemoveAds": 1})",
      R"({"CityLevel": 5, "Sounds": null})",
      R"({"CityLevel": 5, "hashOfSaveData": null})",
      R"({"CityLevel": 5, "players": {}})",
      R"({"CityLevel": 5, "players": [1]})",
      R"({"CityLevel": 5, "players": [{"Name": 3}]})",
      R"({"CityLevel": 5, "players": [{"Name": "A", "Locked": "yes"}]})",
  };
  // Every object case also carries a valid CityLevel of 5. A reader that stored members as it went
  // could leave that 5 behind when it met the bad one; comparing the full text with a new record
  // catches this. 2147483648 and -2147483649 each lie one past the int range.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    SaveData d;
    std::string error;
    EXPECT_FALSE(d.ReadFrom(nlohmann::json::parse(text), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(d.ToText(), SaveData().ToText());
  }
  SaveData edge;
  // The two ends of the int range are accepted, and the error pointer may be null.
  ASSERT_TRUE(edge.ReadFrom(nlohmann::json::parse(R"({"Coins": -2147483648, "Quality": 2147483647})"), nullptr));
  EXPECT_EQ(edge.Coins, -2147483648);
  EXPECT_EQ(edge.Quality, 2147483647);
}

TEST(SaveData, InvalidUtf8NameIsReplacedNotThrown) {
  SaveData d;
  // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on it unless told otherwise.
  // The three bytes expected below are U+FFFD, the replacement character.
  d.players = {{"Bus \xff", true}};
  std::string text;
  EXPECT_NO_THROW(text = d.ToText());
  EXPECT_NE(text.find("Bus \xef\xbf\xbd"), std::string::npos);
}

TEST(SaveData, ClampBringsEveryFieldIntoItsPlayableRange) {
  SaveData d;
  d.Coins = -5;
  d.CityLevel = 0;
  d.HighWayLevel = 21;
  d.OffRoadLevel = 7;  // in range: untouched
  d.Cleared_CityLevel = -1;
  d.Cleared_OffRoadLevel = 1000;
  d.Quality = 3;
  d.Controls = -2;
  // The order of the lines is part of the check, and fields already in range give none. Level
  // fields run from 1 to 20, cleared counts from 0 to 20, so 0 is raised for CityLevel but would
  // be valid for Cleared_CityLevel.
  const std::vector<std::string> expected = {
      "Coins -5 -> 0",        "CityLevel 0 -> 1",        "HighWayLevel 21 -> 20",
      "Cleared_CityLevel -1 -> 0", "Cleared_OffRoadLevel 1000 -> 20", "Quality 3 -> 2",
      "Controls -2 -> 0"};
  EXPECT_EQ(d.ClampToValidRanges(), expected);
  EXPECT_EQ(d.OffRoadLevel, 7);
  EXPECT_EQ(d.Cleared_OffRoadLevel, 20);
  EXPECT_TRUE(d.ClampToValidRanges().empty());  // in range now: nothing more to say
  EXPECT_TRUE(SaveData().ClampToValidRanges().empty());
}

}  // namespace
}  // namespace game
