#pragma once

// Base64 for the Basic credentials that the bench's clients and forwarder send to a proxy.

#include <string>
#include <string_view>

namespace bench {

std::string base64(std::string_view text);

}  // namespace bench
