#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::system_proxy {

// One entry as a KDE program reads it: the key and its value before the file's escaping.
struct KConfigEntry {
  std::string key;
  std::string value;
};

// `text`, a file in KDE's configuration format, with each entry set in `group`: an entry that
// is there gets its new value in place, a missing one goes to the end of the group, a missing
// group to the end of the file. Every other line stays exactly as it was. Lines belong to groups
// as KDE reads them.
std::string with_entries(std::string_view text, std::string_view group, const std::vector<KConfigEntry>& entries);

// The value KDE reads for `key` in `group` of `text`: its last occurrence; nothing when absent.
std::optional<std::string> entry_in(std::string_view text, std::string_view group, std::string_view key);

// True when `text` locks any of `keys` in `group` against writing ("[$i]" on the file, the group
// or the key), as KDE's own writers refuse them.
bool locks_any(std::string_view text, std::string_view group, const std::vector<std::string>& keys);

// The value that KDE reads back as the list `items`.
std::string kconfig_list(const std::vector<std::string>& items);

}  // namespace brivane::system_proxy
