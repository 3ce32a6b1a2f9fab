// SHA-256 digests as lowercase hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The SHA-256 of the bytes of `data`: 64 lowercase hexadecimal characters.
std::string Sha256Hex(std::string_view data);

}  // namespace engine
