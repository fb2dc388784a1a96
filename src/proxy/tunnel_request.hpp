#pragma once

#include <string>
#include <string_view>

namespace brivane::proxy {

// The answers a tunnelling client gets; the upstream's own reply never reaches it.
inline constexpr std::string_view TUNNEL_ESTABLISHED = "HTTP/1.1 200 Connection Established\r\n\r\n";
inline constexpr std::string_view BAD_GATEWAY = "HTTP/1.1 502 Bad Gateway\r\n\r\n";

// The tunnel request sent upstream in place of the client's head.
std::string format_connect_request(std::string_view target, std::string_view auth);

// True when the second white-space separated word of the upstream's reply is exactly "200".
bool is_tunnel_granted(std::string_view reply_text);

}  // namespace brivane::proxy
