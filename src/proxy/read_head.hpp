#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <expected>

#include "proxy/head_collector.hpp"

namespace brivane::proxy {

// Reads one message head from `stream` in reads of HEAD_READ_CHUNK bytes. Fails with the read's
// own error, or with HeadError::too_large ("header too large") once more than MAX_HEAD_BYTES
// are buffered. When the peer ends its sending first, all it sent is the head.
asio::awaitable<std::expected<Head, std::error_code>> read_head(asio::ip::tcp::socket& stream);

}  // namespace brivane::proxy
