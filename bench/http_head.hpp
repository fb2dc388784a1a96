#pragma once

// What the bench's clients and forwarder read in a proxy's reply head.

#include <string_view>

namespace bench {

// True when the second word of the status line is 200.
inline bool status_is_200(std::string_view head) {
  const std::size_t space = head.find(' ');
  return space != std::string_view::npos && head.substr(space + 1, 4) == "200 ";
}

}  // namespace bench
