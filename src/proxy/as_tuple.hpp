#pragma once

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace brivane::proxy {

// The completion token of the module's awaited operations: each gives its error as a value,
// never as an exception, since a relay's failures are its normal endings.
inline constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace brivane::proxy
