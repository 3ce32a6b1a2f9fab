// The preference store on any prefs.json: no crash; a value set afterwards survives a reload,
// and so does every key that read as an integer.
#include <map>

#include "engine/platform/player_prefs.h"
#include "fuzz/fuzz_support.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  fuzz::WriteFile(dir / "prefs.json", data, size);
  engine::PlayerPrefs::Reload();
  // What a strict reader takes from the same text: each of these keys must be kept.
  std::map<std::string, int> good;
  const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_object() && size < (1u << 20))
    for (const auto& [key, value] : doc.items()) {
      if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= uint64_t(INT32_MAX)) good[key] = int(value.get<uint64_t>());
      } else if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX) {
        good[key] = int(value.get<int64_t>());
      }
    }
  engine::PlayerPrefs::SetInt("FuzzKey", int(size));
  engine::PlayerPrefs::Reload();
  if (engine::PlayerPrefs::GetInt("FuzzKey", -1) != int(size)) fuzz::Violated("a value set did not survive a reload");
  for (const auto& [key, value] : good)
    if (key != "FuzzKey" && engine::PlayerPrefs::GetInt(key, ~value) != value) fuzz::Violated("a good key was lost: " + key);
  engine::PlayerPrefs::Save();
  return 0;
}
