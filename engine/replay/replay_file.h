// A replay file: a header (JSON: version, content digest, level, bus, seed, the clock and random
// state the level started from), the frames' input stream, a one-byte state checksum per frame,
// the digest of the final state, and a CRC-32 of all of it. Read from outside: every count and
// size is bounded and checked before use, and a damaged file is refused with why.
//
// Layout, little-endian:
//   "BUSWAYRP" u16 format | u32 n, header JSON (n bytes) | u32 frames | u32 n, input stream
//   | frames bytes of checksums | 64 chars final digest (hex) | [format 2: u32 n, ghost track]
//   | u32 CRC-32 of everything before
// Format 2 adds the bus's pose track (pose_track.h) for a ghost; format 1 files read as runs
// without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::replay {

inline constexpr uint16_t kFormat = 2;
inline constexpr uint16_t kOldestFormat = 1;
inline constexpr size_t kMaxFileBytes = 64u << 20;
inline constexpr size_t kMaxHeaderBytes = 1u << 20;
inline constexpr uint32_t kMaxFrames = 50'000'000;  // about nine days at 60 frames a second

struct File {
  nlohmann::ordered_json header = nlohmann::ordered_json::object();
  uint32_t frames = 0;
  std::string stream;                 // the input stream (replay_stream.h)
  std::vector<uint8_t> checksums;     // one per frame, the state after it
  std::string finalDigest;            // SHA-256 hex of the final state
  std::string track;                  // the bus's pose track (pose_track.h); empty in format 1
};

std::string Encode(const File& file);
// The file, or nothing with `error` saying what is wrong with it.
std::optional<File> Decode(std::string_view bytes, std::string& error);

uint32_t Crc32(std::string_view bytes);

}  // namespace engine::replay
