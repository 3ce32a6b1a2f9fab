// RgbaImage loading and saving (stb_image / stb_image_write; libstb already holds their implementations).
#include "engine/render/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "engine/core/check.h"
#include "engine/core/log.h"

namespace engine {

glm::u8vec4 RgbaImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return glm::u8vec4(0);
  // Pixels lie row after row, four bytes each: in an image 10 wide, (3, 2) starts at byte (2 * 10
  // + 3) * 4 = 92. The cast comes first so that the product is computed in size_t, not int.
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

RgbaImage HalfSize(const RgbaImage& image) {
  RgbaImage half;
  if (image.Empty()) return half;
  // The division rounds down, so a width of 5 gives 2 and reads columns 0 to 3. The clamps below
  // matter only for a side of 1, where both samples fall on the same row or column.
  half.width = std::max(1, image.width / 2);
  half.height = std::max(1, image.height / 2);
  half.rgba.resize(static_cast<std::size_t>(half.width) * half.height * 4);
  const auto at = [&](int x, int y, int c) {
    return int(image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + c]);
  };
  for (int y = 0; y < half.height; ++y) {
    const int y0 = std::min(2 * y, image.height - 1), y1 = std::min(2 * y + 1, image.height - 1);
    for (int x = 0; x < half.width; ++x) {
      const int x0 = std::min(2 * x, image.width - 1), x1 = std::min(2 * x + 1, image.width - 1);
      std::uint8_t* out = &half.rgba[(static_cast<std::size_t>(y) * half.width + x) * 4];
      // Adding 2 before dividing by 4 rounds to nearest: 10, 10, 11, 11 sum to 42, and 44 / 4
      // gives 11.
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<std::uint8_t>((at(x0, y0, c) + at(x1, y0, c) + at(x0, y1, c) + at(x1, y1, c) + 2) / 4);
    }
  }
  return half;
}

std::shared_ptr<const RgbaImage> LoadImageFile(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb return RGBA whatever the file holds; n receives the file's own channel
  // count.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    const char* why = stbi_failure_reason();
    Log::Error("RgbaImage could not be loaded: " + path + " (" + (why ? why : "unknown") + ")");
    return nullptr;
  }
  auto image = std::make_shared<RgbaImage>();
  image->width = w;
  image->height = h;
  image->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  std::memcpy(image->rgba.data(), data, image->rgba.size());
  stbi_image_free(data);
  return image;
}

bool SavePng(const std::filesystem::path& path, const RgbaImage& image) {
  // stb gets only a pointer and the dimensions, so a short buffer has to be caught here.
  ENGINE_CHECK_V(!image.Empty() && image.rgba.size() >= static_cast<std::size_t>(image.width) * image.height * 4, false,
                 "Screenshot not written, the image is empty: " + path.string());
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    Log::Error("Screenshot could not be written: " + path.string());
    return false;
  }
  return true;
}

std::shared_ptr<const RgbaImage> ImageCache::Get(const std::string& path) {
  // A stored null is a hit too, so a failed path isn't tried again until Clear.
  if (auto it = images_.find(path); it != images_.end()) return it->second;
  auto image = LoadImageFile(path);
  images_[path] = image;
  return image;
}

}  // namespace engine
