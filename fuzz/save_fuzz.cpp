// The save loader on any file: no crash, and whatever it read, what it leaves on disk loads
// again cleanly (it never writes what it would refuse).
#include "fuzz/fuzz_support.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace {

void Start() {
  game::GameManager::ResetForTests();
  game::SaveData::SetInstance(nullptr);
  game::InitializeGame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  fuzz::WriteFile(dir / "SavedGame.json", data, size);
  Start();
  if (game::ZRK_SaveLoad::SavesHeldBack()) return 0;
  engine::LogCapture log;
  Start();
  for (const auto& e : log.Entries())
    if (e.level != engine::LogLevel::Info) fuzz::Violated("the file left by a load does not load cleanly: " + e.message);
  return 0;
}
