#pragma once

#include <string_view>

namespace brivane::proxy {

// The pieces of a client's request head that the relay looks at. All take decoded text and
// give views into it.

// The head's first line: its text up to the first CR LF, or all of it.
std::string_view request_line(std::string_view head_text);

// The request line up to its first space, or all of it.
std::string_view method_of(std::string_view line);

// "CONNECT" in any mix of ASCII case, and nothing else.
bool is_connect_method(std::string_view method);

// The text between the line's first and second space, or all after the first space when there
// is no second; empty without a space. Used as it stands, with no test of its form.
std::string_view tunnel_target(std::string_view line);

}  // namespace brivane::proxy
