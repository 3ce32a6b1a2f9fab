// The save file as the player's device sees it: first start, digest, edits, damage, failed writes, crashes.
#include "game/core/zrk_save_load.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/sha256.h"
#include "game/boot.h"
#include "game/core/coins.h"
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

// Tests take this line as the sign of a reset and its absence as proof that progress was kept, so
// it must match the logged text exactly.
constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// Python's json.dumps(record, indent=4, ensure_ascii=False) of the default record, and its
// SHA-256 with "hashOfSaveData" empty, both worked out outside this code.
std::string DefaultFileText(const std::string& digest = "927cdb66abe23d98cd71b2b9a0c6e2a4fad067e2716b20354c3336de4a709464") {
  // Compared byte for byte, including the member order and the missing line end after the last
  // brace. A new member or a changed default alters this text and with it the default digest, so
  // both have to be worked out again.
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
  // Boots the world but loads no save: each test chooses when the bootstrap runs, after it has put
  // the file into the state it wants.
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
    // The order matters only in that both come before InitializeGame(), which does nothing once
    // the manager is marked initialized. Dropping the record makes sure that what is seen
    // afterwards came from the file.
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
    // The name holds a two-byte UTF-8 letter and quotes, so every test built on this record also
    // covers escaping and non-ASCII text.
    d.players = {{"B\xc3\xbcs \"1\"", false}, {"Bus 2", true}};
    // An ASSERT in a helper leaves only the helper; the calling test carries on.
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
  // The damaged files kept aside, oldest first.
  std::vector<std::filesystem::path> Kept() const {
    std::vector<std::pair<int, std::filesystem::path>> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      // The prefix is 23 characters long, so substr(23) is the running number. std::stoi throws if
      // something else follows the prefix.
      if (name.rfind("SavedGame.json.corrupt-", 0) == 0) found.emplace_back(std::stoi(name.substr(23)), e.path());
    }
    // Directory order is unspecified, and sorting by name would put corrupt-10 before corrupt-9,
    // so the files are ordered by number.
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> paths;
    for (auto& [n, p] : found) paths.push_back(p);
    return paths;
  }
  bool NoneKept() const { return Kept().empty(); }
  // ordered_json keeps the members in file order, so dump(4) gives back the text the digest
  // covers; plain json would sort them by name.
  OJson FileJson() const { return OJson::parse(ReadText(SavePath())); }

  // The reset leaves exactly a new game's file, and its lines in this order.
  void ExpectResetToNewGame(const LogCapture& log) {
    // File and memory must both equal a new game, digest included, so the reset has also been
    // saved.
    EXPECT_EQ(ReadText(SavePath()), DefaultFileText());
    EXPECT_EQ(SaveData::Instance()->ToText(), DefaultFileText());
    EXPECT_EQ(log.CountContaining(kResetWarning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, kResetWarning));
    const auto& e = log.Entries();
    auto warning = std::find_if(e.begin(), e.end(), [](auto& x) { return x.message == kResetWarning; });
    auto loaded = std::find_if(e.begin(), e.end(),
                               [](auto& x) { return x.message.rfind("Game Load Successful --> ", 0) == 0; });
    // If the warning were missing, its iterator would be the end and this would fail. If only the
    // load line were missing this would still pass, which is why the next line checks that one.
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
  // Having no file is the normal state of a first start, so it is logged as information and not as
  // a warning.
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
  EXPECT_EQ(ZRK_SaveLoad::GetSavePath(), SavePath().string());
  EXPECT_TRUE(GameManager::Instance().Initialized);

  OJson doc = FileJson();
  EXPECT_EQ(doc["CityLevel"], 1);
  EXPECT_EQ(doc["HighWayLevel"], 1);
  EXPECT_EQ(doc["OffRoadLevel"], 1);
  EXPECT_EQ(doc["Quality"], 1);
  // 64 hex digits for the 256 bits of a SHA-256.
  EXPECT_EQ(doc["hashOfSaveData"].get<std::string>().size(), 64u);
  EXPECT_NE(ReadText(SavePath()).find("\"players\": [],"), std::string::npos);
  EXPECT_EQ(ReadText(SavePath()), DefaultFileText());

  // The bootstrap runs once per process.
  LogCapture again;
  InitializeGame();
  // The manager is already initialized, so the second call returns without touching the file or
  // logging. This is why Restart() has to reset the manager first.
  EXPECT_TRUE(again.Entries().empty());
}

TEST_F(SaveFileTest, DigestIsTheSha256OfTheFileWithItsDigestEmptied) {
  SaveSomeProgress();
  OJson doc = FileJson();
  const std::string stored = doc["hashOfSaveData"];
  // Assigning to an existing member of an ordered_json keeps its place, so only the digest's value
  // differs from the text on disk.
  doc["hashOfSaveData"] = "";
  EXPECT_EQ(engine::Sha256Hex(doc.dump(4)), stored);
  // Worked out with Python's json.dumps(indent=4, ensure_ascii=False) and hashlib.
  EXPECT_EQ(stored, "84cdbe11103c46bfc44bed081192e5eac0bca3b329cc1883e6dbac8339b8044b");
  // The published SHA-256 of empty input: the generator hashes exactly the text it is given and
  // adds nothing.
  EXPECT_EQ(ZRK_SaveLoad::HashGenerator(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Pins the layout of nested entries: eight and twelve spaces of indent, quotes escaped, the
  // non-ASCII letter written as it is.
  EXPECT_NE(ReadText(SavePath()).find("    \"players\": [\n        {\n            \"Name\": \"B\xc3\xbcs \\\"1\\\"\",\n"
                                      "            \"Locked\": false\n        },\n"),
            std::string::npos);
}

TEST_F(SaveFileTest, SavingTwiceWritesTheSameText) {
  SaveSomeProgress();
  const std::string first = ReadText(SavePath());
  // The digest of the first save must not go into the second one's hash, or the same values would
  // get a different digest each time.
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(SavePath()), first);
  Restart();
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(SavePath()), first);
}

// The digest belongs to the values, not to the bytes of the file: loading writes the record out
// again in the save's own layout and hashes that. Any layout that yields the same record is
// therefore accepted, as these cases show.
TEST_F(SaveFileTest, ReformattedFileKeepsProgress) {
  struct Case {
    const char* name;
    std::function<std::string(const OJson&)> rewrite;
  };
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    // Steps past the inserted text. "\r\n" contains "\n" itself, so searching again from the same
    // place would never end.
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
         // ordered_json dumps in order of insertion, so inserting the keys from last to first
         // turns the members round without changing a value.
         for (auto k = keys.rbegin(); k != keys.rend(); ++k) reversed[*k] = r[*k];
         return reversed.dump(4);
       }},
      {"unknown member added",
       [](const OJson& d) {
         OJson r = d;
         // A member the record does not know is ignored when read, so it is absent from the text
         // that is hashed.
         r["FavouriteRoute"] = {{"stops", {1, 2, 3}}};
         return r.dump(4);
       }},
      {"member holding its default left out",
       [](const OJson& d) {
         OJson r = d;
         // Works because Controls was saved as 0, which is also its default. Leaving out
         // CityLevel, saved as 3 with a default of 1, changes the record and counts as an edit in
         // the next test.
         r.erase("Controls");
         return r.dump(4);
       }},
      {"unknown member nested to the depth limit",
       [](const OJson& d) {
         OJson r = d;
         OJson deep = 1;
         // Each turn wraps the value in one more array, so the number 1 ends up inside 63 of them.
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
    EXPECT_TRUE(NoneKept());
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
    const std::string edited = ReadText(SavePath());
    LogCapture log;
    Restart();
    ExpectResetToNewGame(log);
    EXPECT_EQ(SaveData::Instance()->Coins, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // The reset stays, but the file that failed its digest is kept aside, not lost.
    ASSERT_FALSE(NoneKept());
    EXPECT_EQ(ReadText(Kept().back()), edited);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "does not match its digest; kept it as " + Kept().back().string()));
  }
}

TEST_F(SaveFileTest, DamagedFileIsMovedAsideAndTheGameStartsAnew) {
  struct Case {
    const char* name;
    std::string text;
  };
  // 64 arrays inside the record make 65 levels, one more than the limit that the reformatting test
  // reaches exactly.
  std::string deep = "{\"Coins\": 5, \"Deep\": " + std::string(64, '[') + std::string(64, ']') + "}";
  // The binary case states its length of 4 because a C string would end at its leading zero byte.
  // 4294967296 is 2^32 and would become a harmless-looking 0 if cut to 32 bits. The last case is
  // valid JSON followed by spaces, so its size alone makes it damaged.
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
  std::string previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts a sound file back before each case. The files kept aside by earlier cases stay in the
    // folder, so the rounds also exercise the limit on how many are kept.
    SaveSomeProgress();
    WriteText(SavePath(), c.text);
    LogCapture log;
    Restart();
    ExpectResetToNewGame(log);
    // Each damaged file is kept beside the last few, newest last; the oldest go.
    const auto kept = Kept();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), size_t(ZRK_SaveLoad::kKeptDamagedSaves));
    EXPECT_EQ(ReadText(kept.back()), c.text);
    // The first round has no earlier file to compare. From then on the last but one must hold the
    // previous round's text, which shows that files are dropped from the old end.
    if (kept.size() > 1) {
      EXPECT_EQ(ReadText(kept[kept.size() - 2]), previous);
    }
    previous = c.text;
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "moved it aside to " + kept.back().string()));
  }
  EXPECT_EQ(Kept().size(), size_t(ZRK_SaveLoad::kKeptDamagedSaves));
  // Numbers keep rising and are not reused when old files go: the 13 cases end at corrupt-13 even
  // though fewer files remain.
  EXPECT_EQ(Kept().back().filename().string(), "SavedGame.json.corrupt-" + std::to_string(std::size(cases)));
}

TEST_F(SaveFileTest, AFileThatCannotBeReadIsKeptAndThisRunsSavesAreHeldBack) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  {
    LogCapture log;
    {
      // Leaves the process no free file descriptor, so the file exists but cannot be opened. The
      // scope ends right after Restart() because ReadText below needs a descriptor too.
      engine::testing::OpenFilesExhausted full;
      Restart();
    }
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot read the save file"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, SavePath().string()));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Too many open files"));
    EXPECT_FALSE(log.Contains(kResetWarning));
    EXPECT_TRUE(GameManager::Instance().Initialized);
    // A failed read says nothing about the content, so the file is neither reset nor moved aside.
    // Instead the run plays on a blank record and must not save it over the player's progress.
    EXPECT_TRUE(ZRK_SaveLoad::SavesHeldBack());
    // A new game in memory; the file on disk is the player's and stays so.
    EXPECT_EQ(SaveData::Instance()->Coins, 0);
    EXPECT_EQ(ReadText(SavePath()), before);
    EXPECT_TRUE(NoneKept());

    // Every save and delete of this run logs that it was held back and leaves the file.
    AddCoins(*SaveData::Instance(), 1000);
    EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
    ZRK_SaveLoad::DeleteProgress();
    // One line for the save and one for the delete; adding coins changes only the record in memory
    // and logs nothing here.
    EXPECT_EQ(log.CountContaining("held back: " + SavePath().string()), 2);
    EXPECT_EQ(ReadText(SavePath()), before);
  }
  // The next run that can read it has the progress back.
  LogCapture log;
  Restart();
  ExpectSomeProgress();
  // The hold ends with a start that can read the file; it is not a lasting state.
  EXPECT_FALSE(ZRK_SaveLoad::SavesHeldBack());
  EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0);
}

TEST_F(SaveFileTest, AFileWithoutReadPermissionIsKept) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  std::filesystem::permissions(SavePath(), std::filesystem::perms::none);
  // Root reads through mode 000: then the case runs in a child that has become a normal user.
  const std::string problems = engine::testing::AsNormalUser(dir_.path(), [&]() -> std::string {
    std::string found;
    LogCapture log;
    Restart();
    if (!log.Contains(LogLevel::Error, "Permission denied")) found += "no permission error logged; ";
    if (ZRK_SaveLoad::SaveProgress()) found += "a save went over the unreadable file; ";
    if (!NoneKept()) found += "the file was moved aside; ";
    return found;
  });
  if (problems.rfind("skip: ", 0) == 0) GTEST_SKIP() << problems.substr(6);
  EXPECT_EQ(problems, "");
  std::filesystem::permissions(SavePath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadText(SavePath()), before);
  EXPECT_TRUE(NoneKept());
  Restart();
  ExpectSomeProgress();
}

TEST_F(SaveFileTest, SaveFileThatIsAFolderIsMovedAside) {
  // A folder under the save's name can never be read as a save, so it is treated as damage and
  // moved aside whole, which frees the name for a new file.
  std::filesystem::create_directory(SavePath());
  LogCapture log;
  Restart();
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(Kept()[0]));
  ExpectResetToNewGame(log);
}

TEST_F(SaveFileTest, FailedSaveKeepsTheOldFileAndTheGameGoesOn) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  // Differs from the 1500 on disk, so a save that got through in spite of the failure would show
  // in the file.
  SaveData::Instance()->Coins = 2500;
  LogCapture log;
  bool saved;
  {
    // The record's text is several hundred bytes long, so a limit of 64 makes the write fail part
    // way. The inner scope lifts the limit before the next start.
    FileSizeLimit limit(64);
    saved = ZRK_SaveLoad::SaveProgress();
  }
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file " + SavePath().string()));
  EXPECT_EQ(ReadText(SavePath()), before);
  EXPECT_EQ(SaveData::Instance()->Coins, 2500);
  // The partly written temporary file must be removed by the failed save itself, not left for the
  // next start.
  EXPECT_EQ(engine::testing::Entries(dir_.path()), std::vector<std::string>{"SavedGame.json"});

  // The next start finds the last good save intact.
  Restart();
  ExpectSomeProgress();
}

// The outcome's save is queued on the frame and written off it: a failure is said when the write
// finished (the frame after, or at the flush), in the same words, and the old file stays.
TEST_F(SaveFileTest, AFailedSaveOffTheFrameIsSaidWhenItFinishesAndKeepsTheOldFile) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  SaveData::Instance()->Coins = 2500;
  LogCapture log;
  {
    FileSizeLimit limit(64);
    EXPECT_TRUE(ZRK_SaveLoad::SaveProgressInBackground());  // queued
    EXPECT_FALSE(log.Contains("Cannot write the save file"));
    engine::BackgroundWriter::Flush();
  }
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file " + SavePath().string()));
  EXPECT_EQ(ReadText(SavePath()), before);
  EXPECT_EQ(engine::testing::Entries(dir_.path()), std::vector<std::string>{"SavedGame.json"});

  // Queued and then read back in the same run: the read sees the newest write.
  SaveData::Instance()->Coins = 3000;
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgressInBackground());
  Restart();
  EXPECT_EQ(SaveData::Instance()->Coins, 3000);
  EXPECT_EQ(FileJson()["Coins"], 3000);
}

TEST_F(SaveFileTest, DataFolderThatIsAFileStillGivesAGame) {
  WriteText(dir_ / "blocked", "not a folder");
  // The folder's path now names a regular file, so no save file can be created below it, whatever
  // the permissions; this works for root as well.
  engine::DataFolder::SetOverride(dir_ / "blocked");
  LogCapture log;
  Restart();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file"));
  EXPECT_TRUE(GameManager::Instance().Initialized);
  ASSERT_NE(SaveData::Instance(), nullptr);
  SaveData::Instance()->Coins = 10;
  // The save reports failure but the record stays usable, so the player can go on without a
  // working disk.
  EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
  EXPECT_EQ(ReadText(dir_ / "blocked"), "not a folder");
}

TEST_F(SaveFileTest, ReadOnlyFolderKeepsTheOldFile) {
  if (engine::testing::RunningAsRoot()) GTEST_SKIP() << "root writes into read-only folders; the size-limit test covers this";
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  // Reading and entering the folder still work, but no file can be created in it, so the save
  // already fails at its temporary file.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  SaveData::Instance()->Coins = 2500;
  LogCapture log;
  EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the save file"));
  EXPECT_EQ(ReadText(SavePath()), before);
}

TEST_F(SaveFileTest, MainMenuResetStartsANewGame) {
  SaveSomeProgress();
  // Deleting has to work with no record in memory, since it concerns only the file.
  SaveData::SetInstance(nullptr);
  ZRK_SaveLoad::DeleteProgress();
  EXPECT_FALSE(std::filesystem::exists(SavePath()));
  ZRK_SaveLoad::DeleteProgress();  // nothing there: nothing to do
  // LoadProgress() is called here without the bootstrap, so the test supplies the record it fills.
  SaveData::SetInstance(std::make_unique<SaveData>());
  LogCapture log;
  ZRK_SaveLoad::LoadProgress();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "New Game Creation Successful --> " + SavePath().string()));
  EXPECT_EQ(ReadText(SavePath()), DefaultFileText());
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A child process that saves Coins = from, from + 1, ... until it is killed. It dies with the test
// whatever happens (a failed check, a crash or a kill of the test), so nothing keeps saving.
class SavingChild {
 public:
  explicit SavingChild(int from) {
    int done[2];
    // On failure pid_ stays -1, which the test's check of pid() reports.
    if (pipe(done) != 0) return;
    // Read before the fork so that the child has a value to compare its parent with.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      close(done[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may die between fork() and prctl(), and then the death signal would never come.
      // A changed parent id reveals that case.
      if (getppid() != parent) _exit(1);
      for (int coins = from;; ++coins) {
        SaveData::Instance()->Coins = coins;
        ZRK_SaveLoad::SaveProgress();
        // The byte is sent once, after the first save has returned, so a parent that receives it
        // knows that save is over. _exit() ends the child without running the exit handlers it
        // copied from the test process.
        if (coins == from && write(done[1], "s", 1) != 1) _exit(1);
      }
    }
    // With the parent's copy of the write end closed, a child that dies early closes the pipe, and
    // the wait below ends at once instead of running to its bound.
    close(done[1]);
    firstSave_ = done[0];
  }
  // Covers tests that leave early on a failed ASSERT. After an explicit Kill() the second call
  // finds pid_ at -1 and does nothing.
  ~SavingChild() {
    Kill();
    if (firstSave_ >= 0) close(firstSave_);
  }
  pid_t pid() const { return pid_; }

  // Whether its first save was done within the bound (never a fixed sleep: a busy machine outruns it).
  bool WaitForFirstSave(int timeoutMs) {
    pollfd p{firstSave_, POLLIN, 0};
    char c;
    // poll() also returns 1 when the pipe is closed at the other end; only a read of one byte
    // proves that the save was done.
    return poll(&p, 1, timeoutMs) == 1 && read(firstSave_, &c, 1) == 1;
  }
  // SIGKILL and reap; whether the kill is what ended it.
  bool Kill() {
    // Must come before kill(): a pid of -1 would signal every process this user may signal, and 0
    // the whole process group.
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left as a zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it must not be used again.
    pid_ = -1;
    // False if the child had already ended by itself, for example through _exit(1), so the test
    // does not mistake that for a kill.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int firstSave_ = -1;
};

// Waits until `count` files whose names start with `prefix` have been created in the watched
// folder; false past the bound.
bool WaitForCreated(int watch, const std::string& prefix, int count, int timeoutMs) {
  // One deadline for the whole wait: events for other files wake the loop but do not extend it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The bytes are read as inotify_event structures, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[16384];
  for (int seen = 0; seen < count;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) return false;
    const ssize_t n = read(watch, buffer, sizeof buffer);
    // A single read can return several events. The test on n skips the loop when the non-blocking
    // read fails with -1.
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_CREATE) && e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) ++seen;
      // Events vary in length: len counts the name with its padding, so this lands on the start of
      // the next one.
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

TEST_F(SaveFileTest, KilledMidSaveLeavesAWholeFile) {
  SaveSomeProgress();
  int lastCoins = SaveData::Instance()->Coins;
  const std::filesystem::path folder = SavePath().parent_path();
  int leftMidWrite = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // The kill follows the child's own progress, not the clock: it comes as the temporary file of
    // its save 2 + round % 4 appears, while that save is being written.
    struct Watch {
      // A new watch for every round starts with an empty queue, so creations from earlier rounds
      // or from Restart() are not counted.
      int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ~Watch() { close(fd); }
    } watch;
    ASSERT_GE(watch.fd, 0);
    // Set before the child starts, so the files of its first save are counted too. The final
    // rename raises a move event, not IN_CREATE, and so adds nothing.
    ASSERT_GE(inotify_add_watch(watch.fd, folder.c_str(), IN_CREATE), 0);
    {
      // Starts above the last loaded value, so any save by this child can be told from the state
      // before the round.
      SavingChild child(lastCoins + 1);
      ASSERT_GT(child.pid(), 0);
      ASSERT_TRUE(child.WaitForFirstSave(60000)) << "the child did not save within a minute";
      // The child's pid is part of the name, which keeps this process's own temporary files out of
      // the count.
      const std::string temp = ".SavedGame.json.tmp-" + std::to_string(child.pid()) + "-";
      // The wait is for file 2, 3, 4 or 5 in turn. The first save has already made one, so round 0
      // strikes during the second.
      const bool reached = WaitForCreated(watch.fd, temp, 2 + round % 4, 60000);
      // Killed before `reached` is checked and before the folder is listed, so no write can still
      // be changing what the listing sees.
      ASSERT_TRUE(child.Kill());
      ASSERT_TRUE(reached) << "the child's later saves did not start within a minute";
      for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(temp, 0) == 0) {
          // Counts rounds, not files. A kill may also land just after the rename, so a single
          // round proves nothing; the check after the loop asks for at least one hit in 25.
          ++leftMidWrite;
          break;
        }
    }

    LogCapture log;
    Restart();
    EXPECT_FALSE(log.Contains(kResetWarning));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // A half-written save may exist only under the temporary name; under the real name it would
    // have been moved aside as damaged.
    EXPECT_TRUE(NoneKept());
    // The killed writer's temporary file is cleared away on the next start.
    for (const auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find(".SavedGame.json.tmp-"), std::string::npos) << e.path();
    const SaveData& d = *SaveData::Instance();
    EXPECT_EQ(d.CityLevel, 3);
    EXPECT_EQ(d.players.size(), 2u);
    EXPECT_GT(d.Coins, lastCoins);  // the first save of the round was done before the kill
    // Raises the bar for the next round, so falling back to an older save would be noticed.
    lastCoins = d.Coins;
  }
  // The kills did land inside writes: their half-written temporary files were there to clear.
  EXPECT_GT(leftMidWrite, 0);
}

// A digest-valid file as another tool (or an older build) could write it: the values given,
// the digest worked out over them.
void WriteValidSave(const std::filesystem::path& path, const std::function<void(SaveData&)>& change) {
  SaveData d;
  change(d);
  // Cleared after the change and before hashing, as the digest is defined over the text with this
  // member empty. It is filled in afterwards, so the second ToText() differs from the hashed text
  // only there.
  d.hashOfSaveData = "";
  d.hashOfSaveData = ZRK_SaveLoad::HashGenerator(d.ToText());
  WriteText(path, d.ToText());
}

TEST_F(SaveFileTest, OutOfRangeValuesOfAValidFileAreClampedLoggedAndSaved) {
  WriteValidSave(SavePath(), [](SaveData& d) {
    d.Coins = -2147483000;
    d.CityLevel = 0;
    d.HighWayLevel = 99;
    d.Cleared_CityLevel = 25;
    d.Quality = 7;
    d.Controls = -1;
  });
  LogCapture log;
  Restart();
  // The digest is checked against the values as stored, and clamping comes after. The other way
  // round, the clamped values would not match the digest and the player would lose everything.
  EXPECT_FALSE(log.Contains(kResetWarning));
  for (const char* line : {"Coins -2147483000 -> 0", "CityLevel 0 -> 1", "HighWayLevel 99 -> 20",
                           "Cleared_CityLevel 25 -> 20", "Quality 7 -> 2", "Controls -1 -> 0"})
    EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("Save file value out of range, clamped: ") + line)) << line;
  const OJson file = FileJson();
  // Clamping alone would last only for this run; the same start also writes the corrected record
  // with a new digest.
  EXPECT_EQ(file["Coins"], 0);
  EXPECT_EQ(file["CityLevel"], 1);
  EXPECT_EQ(file["HighWayLevel"], 20);
  EXPECT_EQ(file["Quality"], 2);
  // The rewritten file is a sound save: the next start neither clamps nor resets.
  LogCapture again;
  Restart();
  EXPECT_EQ(again.Count(LogLevel::Warning) + again.Count(LogLevel::Error), 0);
  EXPECT_EQ(SaveData::Instance()->HighWayLevel, 20);
}

TEST_F(SaveFileTest, CoinsNearTheTopSaturateAndStaySaturatedAcrossARestart) {
  WriteValidSave(SavePath(), [](SaveData& d) { d.Coins = 2147483000; });
  Restart();
  ASSERT_EQ(SaveData::Instance()->Coins, 2147483000);
  // 2147483000 + 1000 is 2147484000, beyond the int maximum of 2147483647. Wrapped to 32 bits it
  // would be -2147483296, which the next start would clamp to 0 coins.
  AddCoins(*SaveData::Instance(), 1000);  // a rewarded video
  ASSERT_TRUE(ZRK_SaveLoad::SaveProgress());
  LogCapture log;
  Restart();
  EXPECT_EQ(SaveData::Instance()->Coins, 2147483647);
  EXPECT_FALSE(log.Contains(kResetWarning));
}

TEST_F(SaveFileTest, ASmallFileOfManyBusesIsCutToTheBoundAndStaysLoadable) {
  // 100,000 empty entries: a 300 KB file that, written back in the save's layout, would be
  // 7 MB and refused at the next start.
  WriteValidSave(SavePath(), [](SaveData& d) {
    d.Coins = 1500;
    d.players.assign(100000, PlayerSaveableAttributes{});
  });
  // Members left out keep their defaults, so "{}" stands for a bus and the digest still holds.
  OJson compact = FileJson();
  // Keeps the digest worked out over the full entries and replaces only the entries, so the small
  // file describes the same record as the large one.
  compact["players"] = OJson::array();
  for (int i = 0; i < 100000; ++i) compact["players"].push_back(OJson::object());
  WriteText(SavePath(), compact.dump());
  // The file must be within the size limit, or it would be refused as damaged before its entries
  // were ever counted.
  ASSERT_LT(std::filesystem::file_size(SavePath()), ZRK_SaveLoad::kMaxSaveBytes);
  LogCapture log;
  Restart();
  EXPECT_FALSE(log.Contains(kResetWarning));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Save file value out of range, clamped: players 100000 entries -> 64"));
  EXPECT_EQ(SaveData::Instance()->players.size(), SaveData::kMaxBuses);
  // 64 empty entries at some 70 bytes each come to about 5 KB, so the file written back stays far
  // below the limit.
  EXPECT_LT(std::filesystem::file_size(SavePath()), 16u * 1024);
  LogCapture again;
  Restart();
  EXPECT_EQ(again.Count(LogLevel::Warning) + again.Count(LogLevel::Error), 0);
  // Only the list was cut; the coins came through both starts.
  EXPECT_EQ(SaveData::Instance()->Coins, 1500);
}

TEST_F(SaveFileTest, ARecordTooBigToLoadAgainIsNeverWritten) {
  SaveSomeProgress();
  const std::string before = ReadText(SavePath());
  // The name alone uses up the whole limit, so the record's text must exceed it once the other
  // members are added.
  SaveData::Instance()->players[0].Name = std::string(ZRK_SaveLoad::kMaxSaveBytes, 'x');
  LogCapture log;
  // Refused before the old file is replaced. Written out, the record would be over the limit at
  // the next start, moved aside as damaged, and the progress reset.
  EXPECT_FALSE(ZRK_SaveLoad::SaveProgress());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "more than the 1048576 a save file may hold"));
  EXPECT_EQ(ReadText(SavePath()), before);
  Restart();
  ExpectSomeProgress();
}

}  // namespace
}  // namespace game
