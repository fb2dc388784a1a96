#include "proxy/plain_request.hpp"

#include "proxy/ascii.hpp"

namespace brivane::proxy {
namespace {

constexpr std::string_view crlf = "\r\n";

// Lines that concern only the hop to this proxy; the relay writes its own.
bool is_hop_header(std::string_view line) {
  for (const std::string_view name : {"proxy-authorization:", "proxy-connection:", "connection:"})
    if (starts_with_ignoring_ascii_case(line, name)) return true;
  return false;
}

// Calls `visit` with each piece of `text` split on CR LF, in order, until it returns false.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  for (;;) {
    const std::size_t end = text.find(crlf);
    if (!visit(text.substr(0, end)) || end == std::string_view::npos) return;
    text.remove_prefix(end + crlf.size());
  }
}

}  // namespace

std::string rewrite_plain_head(std::string_view head_text, std::string_view auth) {
  std::string head;
  head.reserve(head_text.size() + auth.size() + 64);
  bool first = true;
  for_each_line(head_text, [&](std::string_view line) {
    if (!first && line.empty()) return false;  // the empty line that ends the head
    if (first || !is_hop_header(line)) head.append(line).append(crlf);
    first = false;
    return true;
  });
  head.append("Proxy-Authorization: Basic ").append(auth).append(crlf);
  head.append("Connection: close\r\n\r\n");
  return head;
}

}  // namespace brivane::proxy
