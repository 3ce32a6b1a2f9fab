// The scene loader on any scene file, with every type the game registers and the real
// prefabs and assets beside it: validated, then loaded and run for a few frames.
#include <memory>

#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "fuzz/fuzz_support.h"
#include "game/boot.h"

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
  const std::filesystem::path file = root / "scenes" / "Fuzz.json";
  fuzz::WriteFile(file, data, size);

  game::ResetProcessState();
  engine::Log::SetStderr(false);
  {
    engine::World world;
    game::BootOptions boot;
    boot.contentRoot = root;
    boot.dataFolder = dir.path();
    boot.analytics = false;  // a database per input would be most of the time spent
    game::BootWorld(world, boot);
    engine::ValidateSceneFile(world, file);
    if (world.LoadSceneNow("Fuzz"))
      for (int i = 0; i < 3; ++i) world.Step(1.0 / 60);
  }
  return 0;
}
