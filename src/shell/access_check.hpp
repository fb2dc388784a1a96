#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace brivane::shell {

struct PermissionTables;  // shell/acl.hpp: the manifests and the resolved grant

// The access check for a "plugin:" command or a command of a built-in group, looked up by its
// full name: denied entries first, then allowed entries by context and window or web-view label.
// Fails with "Command {name} not allowed by ACL".
std::expected<void, std::string> check_command_access(const PermissionTables& tables,
                                                      std::string_view full_command,
                                                      const CallOrigin& origin);

// The opener's URL scope: the URL must match one allow pattern of the plug-in's scopes and no
// deny pattern. Fails with "Not allowed to open url {url}".
std::expected<void, std::string> check_url_allowed(const PermissionTables& tables,
                                                   std::string_view plugin, std::string_view url,
                                                   const CallOrigin& origin);

}  // namespace brivane::shell
