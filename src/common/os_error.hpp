#pragma once

#include <string>
#include <system_error>

namespace brivane {

// "{the system's message for code} (os error {code})": how every operating-system error
// reaches the page. On Windows `code` is a Win32 error code, elsewhere an errno value.
std::string os_error_text(int code);

// The same for errors of the system category; other errors give their own message alone.
std::string error_text(const std::error_code& error);

}  // namespace brivane
