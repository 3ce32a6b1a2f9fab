// Command-line and script values read whole: "1e6" is no frame count and "1/30" no number of
// seconds; a value with anything left over is refused, not cut short.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace busway {

// A decimal integer in [lo, hi]: digits with an optional leading '-', nothing else.
template <class Int>
bool ParseWholeInteger(std::string_view s, Int lo, Int hi, Int& out) {
  if (s.empty() || s.front() == '+') return false;
  Int v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A finite decimal number ("0.5", "1e-3"); no "inf", "nan", hex or trailing text.
inline bool ParseWholeNumber(std::string_view s, double& out) {
  if (s.empty() || s.front() == '+') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace busway
