// The analytics SDK's rules for event names, parameter names, user property names and values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::analytics {

inline constexpr std::size_t kMaxNameLength = 40;    // characters
inline constexpr std::size_t kMaxValueLength = 100;  // characters (UTF-8 code points)

// Empty when `name` is 1 to 40 ASCII letters, digits or underscores starting with a letter;
// otherwise why it is not.
std::string NameProblem(std::string_view name);
// Empty when `value` is valid UTF-8 of at most 100 characters; otherwise why it is not.
std::string ValueProblem(std::string_view value);

// A bounded, printable copy of an offending text for a log line.
std::string Quoted(std::string_view text);

}  // namespace engine::analytics
