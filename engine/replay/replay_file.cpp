/*
 * Packs a replay into one byte string and unpacks it again, with a checksum over everything before
 * its last four bytes. Encode and Decode walk the same sequence of fields, so a change to one
 * needs the same change in the other, and a new field needs a format number to tell older files
 * apart. Decode checks size, magic and checksum first, then reads the fields through a cursor that
 * refuses to pass the end.
 */
#include "engine/replay/replay_file.h"

#include <array>
#include <cstring>

#include "engine/platform/file_io.h"

namespace engine::replay {

namespace {

constexpr std::string_view kMagic = "BUSWAYRP";
constexpr size_t kDigestChars = 64;

// Lowest byte first whatever the machine: 300 becomes 2C 01 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool U16(uint16_t& v) {
    // The cursor never passes the end, so this subtraction can't wrap, and comparing what is left
    // avoids overflow in at_ + n. A failed read leaves the cursor where it was.
    if (b_.size() - at_ < 2) return false;
    v = uint16_t(uint8_t(b_[at_]) | uint8_t(b_[at_ + 1]) << 8);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (b_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b_[at_ + size_t(i)])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool Bytes(size_t n, std::string_view& out) {
    if (b_.size() - at_ < n) return false;
    // A view into the input, not a copy, so Decode copies what it keeps.
    out = b_.substr(at_, n);
    at_ += n;
    return true;
  }
  size_t left() const { return b_.size() - at_; }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

}  // namespace

// The common reflected CRC-32, with a table built on the first call; "123456789" gives 0xCBF43926
// and empty input 0.
uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : bytes) c = table[(c ^ ch) & 0xff] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Encode(const File& f) {
  std::string out(kMagic);
  out.push_back(char(kFormat & 0xff));
  out.push_back(char(kFormat >> 8));
  const std::string header = f.header.dump();
  PutU32(out, uint32_t(header.size()));
  out += header;
  // Decode reads exactly this many checksum bytes, which have no length of their own, so checksums
  // must hold one per frame.
  PutU32(out, f.frames);
  PutU32(out, uint32_t(f.stream.size()));
  out += f.stream;
  out.append(reinterpret_cast<const char*>(f.checksums.data()), f.checksums.size());
  std::string digest = f.finalDigest;
  // The digest has no length field either, so it is padded with '0' or cut to its fixed width.
  digest.resize(kDigestChars, '0');
  out += digest;
  PutU32(out, uint32_t(f.track.size()));
  out += f.track;
  // Must stay last, since it covers all the bytes before it.
  PutU32(out, Crc32(out));
  return out;
}

std::optional<File> Decode(std::string_view bytes, std::string& error) {
  auto fail = [&](std::string why) {
    error = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() > kMaxFileBytes) return fail("larger than a replay may be (" + std::to_string(kMaxFileBytes) + " bytes)");
  // The smallest possible file is 90 bytes, without a track length because formats below 2 have
  // none. Passing this also makes the reads from the end below valid.
  if (bytes.size() < kMagic.size() + 2 + 4 + 4 + 4 + kDigestChars + 4 || bytes.substr(0, kMagic.size()) != kMagic)
    return fail("not a replay file (no replay header)");
  const uint32_t storedCrc = uint32_t(uint8_t(bytes[bytes.size() - 4])) | uint32_t(uint8_t(bytes[bytes.size() - 3])) << 8 |
                             uint32_t(uint8_t(bytes[bytes.size() - 2])) << 16 | uint32_t(uint8_t(bytes[bytes.size() - 1])) << 24;
  if (Crc32(bytes.substr(0, bytes.size() - 4)) != storedCrc) return fail("damaged or cut short (its checksum does not match)");
  Reader r(bytes.substr(kMagic.size(), bytes.size() - kMagic.size() - 4));
  uint16_t format = 0;
  uint32_t n = 0;
  std::string_view part;
  if (!r.U16(format)) return fail("cut short in its header");
  if (format < kOldestFormat || format > kFormat)
    return fail("replay format " + std::to_string(format) + ", this game reads formats " + std::to_string(kOldestFormat) +
                " to " + std::to_string(kFormat));
  if (!r.U32(n) || n > kMaxHeaderBytes || !r.Bytes(n, part)) return fail("cut short in its header");
  File f;
  auto parsed = ParseJsonBounded<nlohmann::ordered_json>(part, 16);
  if (!parsed.value || !parsed.value->is_object()) return fail("its header is not a JSON object: " + parsed.error);
  f.header = std::move(*parsed.value);
  if (!r.U32(f.frames) || f.frames > kMaxFrames) return fail("a frame count out of range");
  if (!r.U32(n) || !r.Bytes(n, part)) return fail("cut short in its input stream");
  f.stream = std::string(part);
  if (!r.Bytes(f.frames, part)) return fail("cut short in its checksums");
  f.checksums.assign(part.begin(), part.end());
  if (!r.Bytes(kDigestChars, part)) return fail("cut short before its final digest");
  f.finalDigest = std::string(part);
  // Older formats end at the digest, and their track stays empty, which DecodeTrack accepts as a
  // run without one.
  if (format >= 2) {
    if (!r.U32(n) || !r.Bytes(n, part)) return fail("cut short in its ghost track");
    f.track = std::string(part);
  }
  if (r.left() != 0) return fail("bytes after its end");
  return f;
}

}  // namespace engine::replay
