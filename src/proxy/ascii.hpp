#pragma once

#include <string_view>

namespace brivane::proxy {

// True when `text` begins with `prefix` (ASCII, lower case), ignoring the case of ASCII letters.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix);

}  // namespace brivane::proxy
