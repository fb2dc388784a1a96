#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brivane::system_proxy {

// The file's text; empty when it does not exist. Errors are errno values.
std::expected<std::string, int> read_text_file(const std::filesystem::path& path);

// The file that `path` names, its symbolic links followed; `path` itself when that cannot be told.
std::filesystem::path link_target(const std::filesystem::path& path);

// Gives the file `text` in one step, so that a reader sees the old text or the new, never a part.
// A symbolic link stays and its target changes; an existing file keeps its mode. The folder is
// made when it is missing. A file that this process may not write is refused (EACCES), as
// KDE's own writers refuse it, and not replaced. Errors are errno values.
std::expected<void, int> replace_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace brivane::system_proxy
