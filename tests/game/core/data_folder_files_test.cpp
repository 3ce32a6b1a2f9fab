// Every file the game keeps in its data folder, against what an unpacked shared folder can hold:
// links to files elsewhere, FIFOs, files it cannot read, another game on the same folder, the
// folder deleted while the game runs, and kills inside each write.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/daily/daily_reward.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/player_prefs.h"
#include "engine/sdk/analytics/analytics.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "tests/engine/platform/platform_test_support.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using engine::testing::ReadText;
using engine::testing::TempDir;
using engine::testing::FinishesWithin;
using engine::testing::WriteText;

constexpr const char* kPrivate = "private text of a file outside the data folder";

class DataFolderFilesTest : public ::testing::Test {
 public:  // the cases of a table reach the fixture's helpers
  void SetUp() override {
    game::ResetProcessState();
    game::BootOptions boot;
    boot.dataFolder = dir_.path();
    boot.services = false;
    game::BootWorld(world_, boot);
    WriteText(Secret(), kPrivate);
  }
  void TearDown() override {
    engine::Log::SetFile({});
    engine::DataFolderLock::Release();
    game::ResetProcessState();
  }
  fs::path Secret() const { return outside_ / "private.txt"; }
  void Link(const std::string& name) { fs::create_symlink(Secret(), dir_ / name); }
  void StartGame() {
    GameManager::ResetForTests();
    SaveData::SetInstance(nullptr);
    InitializeGame();
  }
  // Nothing was written, copied or read through a link: the outside file is as it was, and no
  // file of the data folder holds its text.
  void ExpectNothingThroughALink() {
    EXPECT_EQ(ReadText(Secret()), kPrivate);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Secret())));
    for (auto it = fs::recursive_directory_iterator(dir_.path()); it != fs::recursive_directory_iterator(); ++it)
      if (fs::is_regular_file(it->symlink_status())) {
        EXPECT_EQ(ReadText(it->path()).find(kPrivate), std::string::npos) << it->path();
      }
  }
  bool IsLink(const std::string& name) const { return fs::is_symlink(fs::symlink_status(dir_ / name)); }
  bool IsFile(const std::string& name) const { return fs::is_regular_file(fs::symlink_status(dir_ / name)); }

  TempDir dir_;
  TempDir outside_;
  engine::World world_;
  LogCapture quiet_;
};

// One case per file the game writes: a link planted where it stands is moved aside (kept as the
// link it is) or replaced as a name, never followed.
TEST_F(DataFolderFilesTest, ALinkInPlaceOfAnyFileIsMovedAsideNeverFollowed) {
  struct Case {
    const char* name;
    std::function<void(DataFolderFilesTest&)> plant;
    std::function<void(DataFolderFilesTest&)> act;
    std::function<void(DataFolderFilesTest&)> check;
  };
  const fs::path dir = dir_.path();
  const Case cases[] = {
      {"SavedGame.json", [](auto& t) { t.Link("SavedGame.json"); }, [](auto& t) { t.StartGame(); },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("SavedGame.json.corrupt-1"));
         EXPECT_TRUE(t.IsFile("SavedGame.json"));
       }},
      {"SavedGame.json.corrupt-N copies",
       [](auto& t) {
         for (const char* n : {"SavedGame.json.corrupt-1", "SavedGame.json.corrupt-2", "SavedGame.json.corrupt-3"})
           t.Link(n);
         WriteText(t.dir_ / "SavedGame.json", "{damaged");
       },
       [](auto& t) { t.StartGame(); },
       [](auto& t) {
         EXPECT_EQ(ReadText(t.dir_ / "SavedGame.json.corrupt-4"), "{damaged");
         EXPECT_FALSE(fs::exists(fs::symlink_status(t.dir_ / "SavedGame.json.corrupt-1")));  // the oldest: unlinked
       }},
      {"prefs.json",
       [](auto& t) { t.Link("prefs.json"); },
       [](auto&) {
         engine::PlayerPrefs::Reload();
         engine::PlayerPrefs::SetInt("IsFirsttime", 1);
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("prefs.json.corrupt-1"));
         EXPECT_TRUE(t.IsFile("prefs.json"));
         EXPECT_NE(ReadText(t.dir_ / "prefs.json").find("IsFirsttime"), std::string::npos);
       }},
      {"prefs.json.corrupt-N numbered past nine digits",
       [](auto& t) {
         WriteText(t.dir_ / "prefs.json.corrupt-999999999", "{\"old\": 1");
         t.Link("prefs.json.corrupt-1000000000");
         WriteText(t.dir_ / "prefs.json", "{\"IsFirsttime\": 1, \"SHOW_GARAGE\": \"x\"}");
       },
       [](auto&) { engine::PlayerPrefs::Reload(); },
       [](auto& t) {
         EXPECT_EQ(ReadText(t.dir_ / "prefs.json.corrupt-1000000001"), "{\"IsFirsttime\": 1, \"SHOW_GARAGE\": \"x\"}");
         EXPECT_EQ(engine::PlayerPrefs::GetInt("IsFirsttime"), 1);
       }},
      {"daily_reward.json",
       [](auto& t) { t.Link("daily_reward.json"); },
       [](auto& t) {
         engine::daily::DailyReward r(t.dir_ / "daily_reward.json", {100, 200});
         r.Load();
         EXPECT_EQ(r.Claim(std::chrono::system_clock::now()), 100);
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("daily_reward.json.corrupt-1"));
         EXPECT_TRUE(t.IsFile("daily_reward.json"));
       }},
      {"busway.log",
       [](auto& t) { t.Link("busway.log"); },
       [](auto&) {
         engine::OpenDataFolderLog();
         engine::Log::Info("a line of this run");
         engine::Log::SetFile({});
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("busway.log.corrupt-1"));
         EXPECT_NE(ReadText(t.dir_ / "busway.log").find("a line of this run"), std::string::npos);
       }},
      {"busway.log.3 at rotation",
       [](auto& t) { t.Link("busway.log.3"); },
       [](auto& t) {
         engine::Log::SetFile(t.dir_ / "busway.log", 200);
         for (int i = 0; i < 40; ++i) engine::Log::Info("line " + std::to_string(i) + " of a long run");
         engine::Log::SetFile({});
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsFile("busway.log.3"));  // replaced as a name
         EXPECT_FALSE(fs::exists(t.dir_ / "busway.log.4"));
       }},
      {"analytics.db",
       [](auto& t) { t.Link("analytics.db"); },
       [](auto& t) {
         engine::analytics::Analytics::Start(t.dir_ / "analytics.db");
         EXPECT_TRUE(engine::analytics::Analytics::IsRecording());
         engine::analytics::Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
         engine::analytics::Analytics::Stop();
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("analytics.db.corrupt-1"));
         EXPECT_TRUE(t.IsFile("analytics.db"));
       }},
      {"analytics.db-wal",
       [](auto& t) { t.Link("analytics.db-wal"); },
       [](auto& t) {
         engine::analytics::Analytics::Start(t.dir_ / "analytics.db");
         EXPECT_TRUE(engine::analytics::Analytics::IsRecording());
         engine::analytics::Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
         engine::analytics::Analytics::Stop();
       },
       [](auto& t) { EXPECT_TRUE(t.IsLink("analytics.db-wal.corrupt-1")); }},
      {"busway.lock",
       [](auto& t) { t.Link("busway.lock"); },
       [](auto& t) {
         std::string error;
         EXPECT_TRUE(engine::DataFolderLock::Acquire(t.dir_.path(), error)) << error;
         engine::DataFolderLock::Release();
       },
       [](auto& t) {
         EXPECT_TRUE(t.IsLink("busway.lock.corrupt-1"));
         EXPECT_TRUE(t.IsFile("busway.lock"));
       }},
      {"a killed writer's temporary",
       [](auto& t) {
         t.Link(".prefs.json.tmp-4194399-0-1");
         t.Link(".busway-write-check-4194399-abcdef");
       },
       [](auto& t) { EXPECT_EQ(engine::RemoveStaleTemporariesIn(t.dir_.path()), 2); },
       [](auto& t) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(t.dir_ / ".prefs.json.tmp-4194399-0-1")));
         EXPECT_FALSE(fs::exists(fs::symlink_status(t.dir_ / ".busway-write-check-4194399-abcdef")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    engine::PlayerPrefs::Reload();
    c.plant(*this);
    c.act(*this);
    c.check(*this);
    ExpectNothingThroughALink();
  }
}

// A FIFO (or a folder) where a file should be: refused like any other non-file, never opened to
// block the start.
TEST_F(DataFolderFilesTest, AFifoInPlaceOfAnyFileNeverHangsTheGame) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> act;
  };
  const Case cases[] = {
      {"busway.log",
       [](const fs::path& d) {
         engine::Log::SetFile(d / "busway.log");
         engine::Log::Info("x");
         engine::OpenDataFolderLog();
         engine::Log::Info("x");
       }},
      {"prefs.json", [](const fs::path&) { engine::PlayerPrefs::Reload(); }},
      {"daily_reward.json",
       [](const fs::path& d) {
         engine::daily::DailyReward r(d / "daily_reward.json", {100});
         r.Load();
       }},
      {"SavedGame.json", [](const fs::path&) { InitializeGame(); }},
      {"analytics.db", [](const fs::path& d) { engine::analytics::Analytics::Start(d / "analytics.db"); }},
      {"busway.lock",
       [](const fs::path& d) {
         std::string error;
         engine::DataFolderLock::Acquire(d, error);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0600), 0);
    EXPECT_TRUE(FinishesWithin(20, [&] { c.act(dir_.path()); })) << "hung on a FIFO";
  }
  // And in this process: the log's FIFO is moved aside and a file made in its place.
  for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
  ASSERT_EQ(mkfifo((dir_ / "busway.log").c_str(), 0600), 0);
  engine::OpenDataFolderLog();
  engine::Log::Info("after the FIFO");
  EXPECT_TRUE(IsFile("busway.log"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "busway.log.corrupt-1"));
}

// A file that exists but cannot be read now is not damage: the run plays with defaults, writes
// nothing over it and says so. Mode 000 runs as a normal user (root reads through it); a full
// descriptor table holds root too.
TEST_F(DataFolderFilesTest, AnUnreadablePrefsOrDailyStateIsHeldBackNotOverwritten) {
  const std::string prefs = "{\"IsFirsttime\": 1, \"SHOW_GARAGE\": 1, \"UnlockAllLevels\": 1}";
  const std::string daily = "{\"lastClaim\": " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count() -
                                           86400) +
                            ", \"rung\": 3}";
  // What the store and the reward do with the unreadable files; "" when all is well.
  auto check = [&]() -> std::string {
    std::string problems;
    LogCapture log;
    engine::PlayerPrefs::Reload();
    if (engine::PlayerPrefs::GetInt("IsFirsttime") != 0) problems += "prefs read; ";
    engine::PlayerPrefs::SetInt("IsFirsttime", 1);  // the consent's write
    if (engine::PlayerPrefs::Save()) problems += "prefs saved over the unreadable file; ";
    if (!log.Contains("writes nothing over it")) problems += "no line about holding prefs back; ";
    engine::daily::DailyReward r(dir_ / "daily_reward.json", {100, 150, 200, 300, 400});
    r.Load();
    if (!r.HeldBack()) problems += "daily state not held back; ";
    if (r.Check(std::chrono::system_clock::now()).due) problems += "a claim offered; ";
    if (r.Claim(std::chrono::system_clock::now())) problems += "a claim paid; ";
    if (!log.Contains("no claim is offered this run")) problems += "no line about the daily state; ";
    return problems;
  };
  auto expectUntouched = [&] {
    fs::permissions(dir_ / "prefs.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir_ / "daily_reward.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadText(dir_ / "prefs.json"), prefs);
    EXPECT_EQ(ReadText(dir_ / "daily_reward.json"), daily);
    EXPECT_EQ(engine::testing::Entries(dir_.path()), (std::vector<std::string>{"daily_reward.json", "prefs.json"}));
  };

  {
    SCOPED_TRACE("too many open files");
    WriteText(dir_ / "prefs.json", prefs);
    WriteText(dir_ / "daily_reward.json", daily);
    std::string problems;
    {
      // Only the reads face the full table: the checks' own files come after.
      LogCapture log;
      engine::daily::DailyReward r(dir_ / "daily_reward.json", {100, 150});
      {
        engine::testing::OpenFilesExhausted full;
        engine::PlayerPrefs::Reload();
        r.Load();
      }
      engine::PlayerPrefs::SetInt("IsFirsttime", 1);
      EXPECT_FALSE(engine::PlayerPrefs::Save());
      EXPECT_TRUE(r.HeldBack());
      EXPECT_FALSE(r.Check(std::chrono::system_clock::now()).due);
      EXPECT_TRUE(log.Contains(LogLevel::Error, "Too many open files"));
    }
    expectUntouched();
  }
  {
    SCOPED_TRACE("mode 000");
    WriteText(dir_ / "prefs.json", prefs);
    WriteText(dir_ / "daily_reward.json", daily);
    fs::permissions(dir_ / "prefs.json", fs::perms::none);
    fs::permissions(dir_ / "daily_reward.json", fs::perms::none);
    const std::string problems = engine::testing::AsNormalUser(dir_.path(), check);
    if (problems.rfind("skip: ", 0) == 0) GTEST_SKIP() << problems.substr(6);
    EXPECT_EQ(problems, "");
    expectUntouched();
  }
  // Readable again, the next run has every key back.
  engine::PlayerPrefs::Reload();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("UnlockAllLevels"), 1);
}

TEST_F(DataFolderFilesTest, ASecondGameOnTheSameFolderIsRefused) {
  std::string error;
  ASSERT_TRUE(engine::DataFolderLock::Acquire(dir_.path(), error)) << error;
  ASSERT_TRUE(engine::DataFolderLock::Acquire(dir_.path(), error));  // again in the same run: still ours
  // Another process: refused with the message, whatever it tries.
  EXPECT_TRUE(FinishesWithin(20, [&] {
    engine::DataFolderLock::Release();  // the child's copy of the descriptor, not the parent's lock
    std::string childError;
    if (engine::DataFolderLock::Acquire(dir_.path(), childError) ||
        childError != "Busway is already running with this data folder")
      _exit(1);
  }));
  engine::DataFolderLock::Release();
  EXPECT_TRUE(FinishesWithin(20, [&] {
    std::string childError;
    if (!engine::DataFolderLock::Acquire(dir_.path(), childError)) _exit(1);
  }));
}

// The folder deleted while the game runs: the save is made again (it always was), and so are the
// log and the analytics store, each saying so once, so later lines and events are not lost.
TEST_F(DataFolderFilesTest, TheFolderDeletedWhileRunningIsMadeAgainForTheLogAndTheEvents) {
  engine::OpenDataFolderLog();
  engine::analytics::Analytics::Start(dir_ / "analytics.db");
  engine::analytics::Analytics::LogEvent("before", "before", "1");
  engine::Log::Info("before the folder went");
  fs::remove_all(dir_.path());
  LogCapture log;
  engine::Log::Info("after the folder went");
  engine::analytics::Analytics::LogEvent("after", "after", "1");
  engine::analytics::Analytics::LogEvent("later", "later", "1");
  engine::analytics::Analytics::Stop();
  engine::Log::Info("and later");
  const std::string text = ReadText(dir_ / "busway.log");
  EXPECT_NE(text.find("was removed while the game ran; made it again"), std::string::npos);
  EXPECT_NE(text.find("after the folder went"), std::string::npos);
  EXPECT_NE(text.find("and later"), std::string::npos);
  EXPECT_EQ(log.CountContaining("was removed while the game ran"), 1);  // the store's; the log's went to stderr
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "analytics.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> names;
  sqlite3_exec(
      db, "SELECT name FROM events ORDER BY id",
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
        return 0;
      },
      &names, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(names, (std::vector<std::string>{"after", "later"}));
}

}  // namespace
}  // namespace game
