#pragma once

#include <system_error>

namespace brivane::proxy {

// Errors of reading a message head. They count as invalid data: `std::errc::bad_message`.
enum class HeadError { too_large = 1 };

const std::error_category& head_error_category();
std::error_code make_error_code(HeadError error);

}  // namespace brivane::proxy

template <>
struct std::is_error_code_enum<brivane::proxy::HeadError> : std::true_type {};
