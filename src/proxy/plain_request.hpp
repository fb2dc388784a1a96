#pragma once

#include <string>
#include <string_view>

namespace brivane::proxy {

// The head sent upstream for a plain request: the client's request line and header lines as
// decoded, without its Proxy-Authorization, Proxy-Connection and Connection lines and without
// anything after the empty line, then the Basic credentials, "Connection: close" and the empty
// line.
std::string rewrite_plain_head(std::string_view head_text, std::string_view auth);

}  // namespace brivane::proxy
