// Checks of names and values against the analytics limits.
#include "engine/sdk/analytics/limits.h"

#include <cstdio>

namespace engine::analytics {
namespace {

// Checks names byte by byte against an ASCII alphabet, while values are decoded as UTF-8 so that
// their limit counts code points, not bytes. Both checks stop at the first rule broken and return
// a phrase for the log, with an empty string meaning the text passed. Nothing here keeps state, so
// the functions can be called in any order.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Code points in a UTF-8 text, or -1 if it is not valid UTF-8.
long CountCodePoints(std::string_view text) {
  long count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    // The smallest code point a sequence of this length may carry: C0 80 decodes to 0, below 0x80,
    // so the test after the loop refuses it as overlong.
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return -1;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return -1;
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += extra + 1;
    ++count;
  }
  return count;
}

}  // namespace

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  // Counts bytes, which equals characters for any name that also passes the ASCII test below.
  if (name.size() > kMaxNameLength) return "is longer than 40 characters";
  if (!IsAsciiLetter(name[0])) return "must start with a letter";
  for (char c : name) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return "may hold only letters, digits and underscores";
  }
  return {};
}

std::string ValueProblem(std::string_view value) {
  long count = CountCodePoints(value);
  if (count < 0) return "is not valid UTF-8";
  if (static_cast<std::size_t>(count) > kMaxValueLength) return "is longer than 100 characters";
  return {};
}

std::string Quoted(std::string_view text) {
  // Limits input bytes, not output: 60 escaped bytes give 240 characters, 245 with the quotes and
  // dots.
  constexpr std::size_t kShown = 60;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += text.size() > kShown ? "\"..." : "\"";
  return out;
}

}  // namespace engine::analytics
