// RGBA8 images: PNG loading and saving through stb, and a cache of decoded images by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/type_precision.hpp>

namespace engine {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom

  bool Empty() const { return width <= 0 || height <= 0; }
  // 0..255 per channel; (0,0,0,0) outside the image.
  glm::u8vec4 At(int x, int y) const;
};

// The next mip level: half the size in each direction (at least 1), each pixel the rounded mean of
// the 2x2 block it covers; an odd last row or column is averaged with itself.
RgbaImage HalfSize(const RgbaImage& image);

// Null, with an error logged, when the file is missing or not an image.
std::shared_ptr<const RgbaImage> LoadImageFile(const std::string& path);
bool SavePng(const std::filesystem::path& path, const RgbaImage& image);

// One decoded copy per path; a failed path is remembered so its error is logged once.
class ImageCache {
 public:
  std::shared_ptr<const RgbaImage> Get(const std::string& path);
  std::size_t Size() const { return images_.size(); }
  void Clear() { images_.clear(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const RgbaImage>> images_;
};

}  // namespace engine
