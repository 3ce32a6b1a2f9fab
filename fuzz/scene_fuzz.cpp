// The scene loader on any scene file, with every type the game registers and the real
// prefabs and assets beside it: validated, then loaded and run for a few frames.
#include <memory>

#include "app/game_app.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "fuzz/fuzz_support.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/services/my_ads_manager.h"

#ifndef BUSWAY_CONTENT_DIR
#error "BUSWAY_CONTENT_DIR names the content the fuzzed scene may refer to"
#endif

namespace {

// scenes/ holds the fuzzed file; everything else of content/ is linked in read-only.
std::filesystem::path ContentRoot(const fuzz::Scratch& dir) {
  const std::filesystem::path root = dir / "content";
  std::filesystem::create_directories(root / "scenes");
  for (const auto& e : std::filesystem::directory_iterator(BUSWAY_CONTENT_DIR))
    if (e.path().filename() != "scenes") std::filesystem::create_directory_symlink(e.path(), root / e.path().filename());
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  static const std::filesystem::path root = ContentRoot(dir);
  static const bool registered = (busway::RegisterAllTypes(), true);
  (void)registered;
  const std::filesystem::path file = root / "scenes" / "Fuzz.json";
  fuzz::WriteFile(file, data, size);

  game::GameManager::ResetForTests();
  game::SaveData::SetInstance(nullptr);
  game::MyAdsManager::Instance.Reset();
  engine::Application::ResetForTests();
  engine::AudioListener::SetPause(false);
  {
    engine::World world;
    world.SetContentRoot(root);
    world.AddSystem<engine::AudioSystem>(engine::Mixer::Mode::NullDevice);
    engine::ValidateSceneFile(world, file);
    if (world.LoadSceneNow("Fuzz"))
      for (int i = 0; i < 3; ++i) world.Step(1.0 / 60);
  }
  game::MyAdsManager::Instance.Reset();
  return 0;
}
