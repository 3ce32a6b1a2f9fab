// The save file as the player's device sees it: first start, digest, edits, damage, failed writes, crashes.
#include "game/core/zrk_save_load.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/sha256.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "tests/engine/platform/platform_test_support.h"

namespace game {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::testing::FileSizeLimit;
using engine::testing::ReadText;
using engine::testing::TempDir;
using engine::testing::WriteText;
using OJson = nlohmann::ordered_json;

constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// Python's json.dumps(record, indent=4, ensure_ascii=False) of the default record, and its
// SHA-256 with "hashOfSaveData" empty, both worked out outside this code.
std::string DefaultFileText(const std::string& digest = "927cdb66abe23d98cd71b2b9a0c6e2a4fad067e2716b20354c3336de4a709464") {
  return "{\n"
         "    \"RemoveAds\": false,\n"
         "    \"CityLevel\": 1,\n"
         "    \"HighWayLevel\": 1,\n"
         "    \"OffRoadLevel\": 1,\n"
         "    \"Cleared_CityLevel\": 0,\n"
         "    \"Cleared_HighWayLevel\": 0,\n"
         "    \"Cleared_OffRoadLevel\": 0,\n"
         "    \"Coins\": 0,\n"
         "    \"players\": [],\n"
         "    \"hashOfSaveData\": \"" + digest + "\",\n"
         "    \"Sounds\": false,\n"
         "    \"Musics\": false,\n"
         "    \"Quality\": 1,\n"
         "    \"Controls\": 0\n"
         "}";
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    game::BootOptions boot;  // the save file's folder and nothing else
    boot.dataFolder = dir_.path();
    boot.services = false;
    game::BootWorld(world_, boot);
  }
  void TearDown() override { game::ResetProcessState(); }

  // As a new process would: nothing in memory, then the bootstrap.
  void Restart() {
    GameManager::ResetForTests();
    SaveData::SetInstance(nullptr);
    InitializeGame();
  }

  // A game with some progress saved: 1500 coins, city level 3, two buses.
  void SaveSomeProgress() {
    Restart();
    SaveData& d = *SaveData::Instance();
    d.Coins = 1500;
    d.CityLevel = 3;
    d.players = {{"B\xc3\xbcs \"1\"", false}, {"Bus 2", true}};
    ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  }
  void ExpectSomeProgress() {
    const SaveData& d = *SaveData::Instance();
    EXPECT_EQ(d.Coins, 1500);
    EXPECT_EQ(d.CityLevel, 3);
    ASSERT_EQ(d.players.size(), 2u);
    EXPECT_EQ(d.players[0].Name, "B\xc3\xbcs \"1\"");
    EXPECT_TRUE(d.players[1].Locked);
  }

  std::filesystem::path SavePath() const { return dir_ / "SavedGame.json"; }
  std::filesystem::path CorruptPath() const { return dir_ / "SavedGame.json.corrupt"; }
  OJson FileJson() const { return OJson::parse(ReadText(SavePath())); }

  // The reset leaves exactly a new game's file, and its lines in this order.
  void ExpectResetToNewGame(const LogCapture& log) {
    EXPECT_EQ(ReadText(SavePath()), DefaultFileText());
    EXPECT_EQ(SaveData::Instance()->ToText(), DefaultFileText());
    EXPECT_EQ(log.CountContaining(kResetWarning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, kResetWarning));
    const auto& e = log.Entries();
    auto warning = std::find_if(e.begin(), e.end(), [](auto& x) { return x.message == kResetWarning; });
    auto loaded = std::find_if(e.begin(), e.end(),
                               [](auto& x) { return x.message.rfind("Game Load Successful --> ", 0) == 0; });
    EXPECT_LT(warning, loaded);
    EXPECT_NE(loaded, e.end());
    EXPECT_TRUE(GameManager::Instance().Initialized);
  }

  TempDir dir_;
  engine::World world_;  // after dir_: the run ends before its folder goes
  LogCapture quiet_;  // keeps the expected lines of the set-up steps off stderr
};

TEST_F(SaveFileTest, FirstStartWritesTheDefaultRecord) {
  LogCapture log;
  InitializeGame();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "New Game Creation Successful --> " + SavePath().string()));
  EXPECT_FALSE(log.Contains("Game Load Successful"));
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
  EXPECT_EQ(ZRK_SaveLoad::GetSavePath(), SavePath().string());
  EXPECT_TRUE(GameManager::Instance().Initialized);

  OJson doc = FileJson();
  EXPECT_EQ(doc["CityLevel"], 1);
  EXPECT_EQ(doc["HighWayLevel"], 1);
  EXPECT_EQ(doc["OffRoadLevel"], 1);
  EXPECT_EQ(doc["Quality"], 1);
  EXPECT_EQ(doc["hashOfSaveData"].get<std::string>().size(), 64u);
  EXPECT_NE(ReadText(SavePath()).find("\"players\": [],"), std::string::npos);
  EXPECT_EQ(ReadText(SavePath()), DefaultFileText());

  // The bootstrap runs once per process.
  LogCapture again;
  InitializeGame();
  EXPECT_TRUE(again.Entries().empty());
}

TEST_F(SaveFileTest, DigestIsTheSha256OfTheFileWithItsDigestEmptied) {
  SaveSomeProgress();
  OJson doc = FileJson();
  const std::string stored = doc["hashOfSaveData"];
  doc["hashOfSaveData"] = "";
  EXPECT_EQ(engine::Sha256Hex(doc.dump(4)), stored);
  // Worked out with Python's json.dumps(indent=4, ensure_ascii=False) and hashlib.
  EXPECT_EQ(stored, "84cdbe11103c46bfc44bed081192e5eac0bca3b329cc1883e6dbac8339b8044b");
  EXPECT_EQ(ZRK_SaveLoad::HashGenerator(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_NE(ReadText(SavePath()).find("    \"players\": [\n        {\n            \"Name\": \"B\xc3\xbcs \\\"1\\\"\",\n"
                                      "            \"Locked\": false\n        },\n"),
            std::string::npos);
}

TEST_F(SaveFileTest, SavingTwiceWritesTheSameText) {
  SaveSomeProgress();
  const std::string first = ReadText(SavePath());
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(SavePath()), first);
  Restart();
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(SavePath()), first);
}

TEST_F(SaveFileTest, ReformattedFileKeepsProgress) {
  struct Case {
    const char* name;
    std::function<std::string(const OJson&)> rewrite;
  };
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  };
  const Case cases[] = {
      {"sorted, indent 2", [](const OJson& d) { return nlohmann::json::parse(d.dump()).dump(2); }},
      {"one line", [](const OJson& d) { return d.dump(); }},
      {"tabs", [](const OJson& d) { return d.dump(1, '\t'); }},
      {"CRLF line ends", [&](const OJson& d) { return replaceAll(d.dump(4), "\n", "\r\n"); }},
      {"members reversed",
       [](const OJson& d) {
         OJson r;
         for (auto it = d.items().begin(); it != d.items().end(); ++it) r[it.key()] = it.value();
         OJson reversed;
         std::vector<std::string> keys;
         for (auto& [k, v] : r.items()) keys.push_back(k);
         for (auto k = keys.rbegin(); k != keys.rend(); ++k) reversed[*k] = r[*k];
         return reversed.dump(4);
       }},
      {"unknown member added",
       [](const OJson& d) {
         OJson r = d;
         r["FavouriteRoute"] = {{"stops", {1, 2, 3}}};
         return r.dump(4);
       }},
      {"member holding its default left out",
       [](const OJson& d) {
         OJson r = d;
         r.erase("Controls");
         return r.dump(4);
       }},
      {"unknown member nested to the depth limit",
       [](const OJson& d) {
         OJson r = d;
         OJson deep = 1;
         for (int i = 0; i < 63; ++i) deep = OJson::array({deep});
         r["Deep"] = deep;  // 1 (the record) + 63 = 64 levels
         return r.dump();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSomeProgress();
    const std::string text = c.rewrite(FileJson());
    WriteText(SavePath(), text);
    LogCapture log;
    Restart();
    ExpectSomeProgress();
    EXPECT_FALSE(log.Contains(kResetWarning));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Game Load Successful --> " + SavePath().string()));
    EXPECT_EQ(ReadText(SavePath()), text);  // loading does not rewrite a sound file
    EXPECT_FALSE(std::filesystem::exists(CorruptPath()));
  }
}

TEST_F(SaveFileTest, EditedFileResetsToANewGame) {
  struct Case {
    const char* name;
    std::function<void(OJson&)> edit;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const Case cases[] = {
      {"coins raised", [](OJson& d) { d["Coins"] = 999999; }},
      {"bus unlocked", [](OJson& d) { d["players"][1]["Locked"] = false; }},
      {"bus removed", [](OJson& d) { d["players"].erase(1); }},
      {"level unlocked by leaving a member out", [](OJson& d) { d.erase("CityLevel"); }},
      {"digest in upper case", [&](OJson& d) { d["hashOfSaveData"] = upper(d["hashOfSaveData"]); }},
      {"digest removed", [](OJson& d) { d.erase("hashOfSaveData"); }},
      {"digest emptied", [](OJson& d) { d["hashOfSaveData"] = ""; }},
      {"digest of the edited values in another layout",
       [](OJson& d) {
         d["Coins"] = 999999;
         d["hashOfSaveData"] = "";
         d["hashOfSaveData"] = engine::Sha256Hex(d.dump(2));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSomeProgress();
    OJson doc = FileJson();
    c.edit(doc);
    WriteText(SavePath(), doc.dump(4));
    LogCapture log;
    Restart();
    ExpectResetToNewGame(log);
    EXPECT_EQ(SaveData::Instance()->Coins, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(std::filesystem::exists(CorruptPath()));
  }
}

TEST_F(SaveFileTest, DamagedFileIsMovedAsideAndTheGameStartsAnew) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string deep = "{\"Coins\": 5, \"Deep\": " + std::string(64, '[') + std::string(64, ']') + "}";
  const Case cases[] = {
      {"not JSON", "{\"Coins\": 5"},
      {"empty", ""},
      {"binary", std::string("\x00\x01\xff\xfe", 4)},
      {"not an object", "[1, 2, 3]"},
      {"coins as text", "{\"Coins\": \"5\"}"},
      {"coins as a fraction", "{\"Coins\": 5.5}"},
      {"coins beyond 32 bits", "{\"Coins\": 4294967296}"},
      {"flag as a number", "{\"RemoveAds\": 1}"},
      {"digest as null", "{\"hashOfSaveData\": null}"},
      {"buses as an object", "{\"players\": {\"Name\": \"Bus\"}}"},
      {"bus name as a number", "{\"players\": [{\"Name\": 7, \"Locked\": true}]}"},
      {"deeper than 64", deep},
      {"over 1 MiB", "{\"Coins\": 5}" + std::string(ZRK_SaveLoad::kMaxSaveBytes, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSomeProgress();
    WriteText(CorruptPath(), "an older damaged file");
    WriteText(SavePath(), c.text);
    LogCapture log;
    Restart();
    ExpectResetToNewGame(log);
    EXPECT_EQ(ReadText(CorruptPath()), c.text);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, CorruptPath().string()));
  }
}

TEST_F(SaveFileTest, SaveFileThatIsAFolderIsMovedAside) {
  std::filesystem::create_directory(SavePath());
  LogCapture log;
  Restart();
  EXPECT_TRUE(std::filesystem::is_directory(CorruptPath()));
  ExpectResetToNewGame(log);
}

TEST_F(SaveFileTest, FailedSaveKeepsTheOldFileAndTheGameGoesOn) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  SaveData::Instance()->Coins = 2500;
  LogCapture log;
  bool saved;
  {
    FileSizeLimit limit(64);
    saved = ZRK_SaveLoad::SaveProgress();
  }
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file " + SavePath().string()));
  EXPECT_EQ(ReadText(SavePath()), before);
  EXPECT_EQ(SaveData::Instance()->Coins, 2500);
  EXPECT_EQ(engine::testing::Entries(dir_.path()), std::vector<std::string>{"SavedGame.json"});

  // The next start finds the last good save intact.
  Restart();
  ExpectSomeProgress();
}

TEST_F(SaveFileTest, DataFolderThatIsAFileStillGivesAGame) {
  WriteText(dir_ / "blocked", "not a folder");
  engine::DataFolder::SetOverride(dir_ / "blocked");
  LogCapture log;
  Restart();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file"));
  EXPECT_TRUE(GameManager::Instance().Initialized);
  ASSERT_NE(SaveData::Instance(), nullptr);
  SaveData::Instance()->Coins = 10;
  EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(dir_ / "blocked"), "not a folder");
}

TEST_F(SaveFileTest, ReadOnlyFolderKeepsTheOldFile) {
  if (engine::testing::RunningAsRoot()) GTEST_SKIP() << "root writes into read-only folders; the size-limit test covers this";
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  SaveData::Instance()->Coins = 2500;
  LogCapture log;
  EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file"));
  EXPECT_EQ(ReadText(SavePath()), before);
}

TEST_F(SaveFileTest, MainMenuResetStartsANewGame) {
  SaveSomeProgress();
  SaveData::SetInstance(nullptr);
  ZRK_SaveLoad::DeleteProgress();
  EXPECT_FALSE(std::filesystem::exists(SavePath()));
  ZRK_SaveLoad::DeleteProgress();  // nothing there: nothing to do
  SaveData::SetInstance(std::make_unique<SaveData>());
  LogCapture log;
  ZRK_SaveLoad::LoadProgress();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "New Game Creation Successful --> " + SavePath().string()));
  EXPECT_EQ(ReadText(SavePath()), DefaultFileText());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SaveFileTest, KilledMidSaveLeavesAWholeFile) {
  SaveSomeProgress();
  int lastCoins = SaveData::Instance()->Coins;
  int advanced = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int coins = lastCoins + 1;; ++coins) {
        SaveData::Instance()->Coins = coins;
        ZRK_SaveLoad::SaveProgress();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + 300 * (round % 10)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    LogCapture log;
    Restart();
    EXPECT_FALSE(log.Contains(kResetWarning));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(std::filesystem::exists(CorruptPath()));
    // The killed writer's temporary file is cleared away on the next start.
    for (const auto& e : std::filesystem::directory_iterator(SavePath().parent_path()))
      EXPECT_EQ(e.path().filename().string().find(".SavedGame.json.tmp-"), std::string::npos) << e.path();
    const SaveData& d = *SaveData::Instance();
    EXPECT_GE(d.Coins, lastCoins);
    EXPECT_EQ(d.CityLevel, 3);
    EXPECT_EQ(d.players.size(), 2u);
    advanced += d.Coins > lastCoins;
    lastCoins = d.Coins;
  }
  // The children did get saves done before they were killed.
  EXPECT_GT(advanced, 0);
}

}  // namespace
}  // namespace game
