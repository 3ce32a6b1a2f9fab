// Where the game looks for its content: beside the executable, then the installed share folder,
// then the source tree; a folder without scenes is passed over.
#include <gtest/gtest.h>

#include "app/content_dir.h"
#include "tests/engine/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;

void MakeContent(const fs::path& dir) { fs::create_directories(dir / "scenes"); }

TEST(ContentDir, TheFirstFolderWithScenesWins) {
  TempDir root;
  const fs::path bin = root / "usr/bin";
  const fs::path share = root / "usr/share/busway";
  const fs::path source = root / "src/content";
  fs::create_directories(bin);
  const fs::path rel = "../share/busway";
  EXPECT_EQ(busway::ContentCandidates(bin, rel, source),
            (std::vector<fs::path>{bin / "content", share.lexically_normal(), source}));

  // Nothing anywhere: the source tree's folder, so the error names it.
  EXPECT_EQ(busway::FindContentDir(bin, rel, source), source);
  MakeContent(source);
  EXPECT_EQ(busway::FindContentDir(bin, rel, source), source);
  // An installed share folder beats the source tree the build came from.
  MakeContent(share);
  EXPECT_EQ(busway::FindContentDir(bin, rel, source), share.lexically_normal());
  // An empty content folder beside the binary is not content.
  fs::create_directories(bin / "content");
  EXPECT_EQ(busway::FindContentDir(bin, rel, source), share.lexically_normal());
  MakeContent(bin / "content");
  EXPECT_EQ(busway::FindContentDir(bin, rel, source), bin / "content");
}

TEST(ContentDir, AnUnknownExecutableFolderFallsBackToTheBuiltInFolder) {
  EXPECT_EQ(busway::ContentCandidates({}, "../share/busway", "/src/content"), std::vector<fs::path>{"/src/content"});
  EXPECT_EQ(busway::FindContentDir({}, "../share/busway", "/src/content"), "/src/content");
}

TEST(ContentDir, TheExecutableFolderIsThisTestsFolder) {
  const fs::path dir = busway::ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(fs::exists(dir / "busway_app_tests"));
}

}  // namespace
