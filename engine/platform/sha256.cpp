// SHA-256 through OpenSSL's EVP interface.
#include "engine/platform/sha256.h"

#include <openssl/evp.h>

#include "engine/core/log.h"

namespace engine {

// Hashes the bytes in one call, then spells the digest as hex; an empty result means OpenSSL
// failed, which is also logged.
std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    Log::Error("SHA-256 failed in OpenSSL");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0x3a gives index 3, then 10, so "3a".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace engine
