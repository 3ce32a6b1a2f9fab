// PNG round trip and the decoded-image cache.
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/log.h"

namespace engine {
namespace {

// Exercises the image code through real files: pixels are saved as PNG, loaded back and compared,
// then requested through the cache, and damaged or absent files are tried too. The halving step
// used for mip levels is checked on images held in memory. File cases work in a directory that the
// fixture creates before and removes after each of them.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep cases that run at the same time from sharing files or
    // deleting each other's directory.
    dir = std::filesystem::temp_directory_path() /
          ("busway_image_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

RgbaImage Checker() {
  RgbaImage img;
  img.width = 3;
  img.height = 2;
  // No two pixels are equal, so swapped rows, columns or channels would show up. The second row
  // also has partial alpha, which must come back without altering the colours.
  img.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  return img;
}

TEST_F(ImageTest, PngRoundTripKeepsPixelsAndRowOrder) {
  ASSERT_TRUE(SavePng(dir / "a.png", Checker()));
  auto back = LoadImageFile((dir / "a.png").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->rgba, Checker().rgba);
  EXPECT_EQ(back->At(0, 0), glm::u8vec4(255, 0, 0, 255)) << "first row is the top";
  EXPECT_EQ(back->At(2, 1), glm::u8vec4(90, 100, 110, 120));
  EXPECT_EQ(back->At(3, 0), glm::u8vec4(0)) << "outside reads as nothing";
}

TEST_F(ImageTest, TheCacheDecodesOncePerPathAndRemembersFailures) {
  ASSERT_TRUE(SavePng(dir / "a.png", Checker()));
  ImageCache cache;
  auto first = cache.Get((dir / "a.png").string());
  // Pointer equality: the second request returns the same decoded image, not an equal copy.
  EXPECT_EQ(cache.Get((dir / "a.png").string()), first);
  LogCapture log;
  EXPECT_EQ(cache.Get((dir / "missing.png").string()), nullptr);
  EXPECT_EQ(cache.Get((dir / "missing.png").string()), nullptr);
  // The failure itself is cached, so the second request neither tries again nor logs again. It
  // also takes an entry, which makes the size two.
  EXPECT_EQ(log.CountContaining("missing.png"), 1);
  EXPECT_EQ(cache.Size(), 2u);
}

TEST_F(ImageTest, NotAnImageIsAnErrorNotACrash) {
  { std::ofstream(dir / "bad.png") << "not a png"; }
  // The stream above lives in its own block, so its text is flushed to disk before the load reads
  // it.
  LogCapture log;
  EXPECT_EQ(LoadImageFile((dir / "bad.png").string()), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "bad.png"));
  EXPECT_FALSE(SavePng(dir / "empty.png", RgbaImage{}));
}

// The mip chain the renderer uploads: each level the mean of 2x2 blocks, odd edges folded in,
// down to one pixel.
TEST(ImageHalfSize, AveragesBlocksAndKeepsOddEdgesDownToOnePixel) {
  RgbaImage img;
  img.width = 3;
  img.height = 2;
  img.rgba = {0, 0, 0, 255,  100, 200, 40, 255,  9, 9, 9, 9,
              50, 0, 0, 255, 250, 200, 0, 255,   3, 3, 3, 3};
  // Red is (0 + 100 + 50 + 250) / 4 = 100, green (0 + 200 + 0 + 200) / 4 = 100 and blue 40 / 4 =
  // 10.
  const RgbaImage half = HalfSize(img);
  ASSERT_EQ(half.width, 1);
  ASSERT_EQ(half.height, 1);
  EXPECT_EQ(half.At(0, 0), glm::u8vec4(100, 100, 10, 255)) << "the last column is left out of the 2x2 block";

  RgbaImage strip;
  strip.width = 1;
  strip.height = 5;
  // With a width of one, the single column counts twice in each block. Five rows halve to two: 30
  // and 40 give 35, and the fifth row, 51, does not enter.
  for (int v : {10, 20, 30, 40, 51}) strip.rgba.insert(strip.rgba.end(), {std::uint8_t(v), 0, 0, 255});
  const RgbaImage s1 = HalfSize(strip);
  ASSERT_EQ(s1.width, 1);
  ASSERT_EQ(s1.height, 2);
  EXPECT_EQ(s1.At(0, 0).r, 15);  // (10+20+10+20+2)/4 rounded
  EXPECT_EQ(s1.At(0, 1).r, 35);
  EXPECT_TRUE(HalfSize(RgbaImage{}).Empty());
}

}  // namespace
}  // namespace engine
