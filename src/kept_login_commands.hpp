#pragma once

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"

namespace brivane {

// The page's refresh token, kept between runs in the user's protected store under the name
// "refreshToken". Each runs as a task, since the store may be slow to answer; a store that
// cannot be reached reads as nothing and keeps nothing.
void run_read_refresh_token(shell::AppHandle& app, const shell::Invocation& call);   // -> string or null
void run_keep_refresh_token(shell::AppHandle& app, const shell::Invocation& call);   // key `token` -> null
void run_delete_refresh_token(shell::AppHandle& app, const shell::Invocation& call); // -> null

}  // namespace brivane
