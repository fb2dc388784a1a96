#pragma once

#include <expected>
#include <string>

namespace brivane::shell::gtk {

// Opens the URL with the desktop's default handler for its scheme.
std::expected<void, std::string> launch_default_for_uri(const std::string& url);

}  // namespace brivane::shell::gtk
