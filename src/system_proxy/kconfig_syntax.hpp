#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::system_proxy {

// A line of KDE's configuration format as KDE's own reader takes it apart.

// The line without the spaces, tabs and carriage returns at either end.
std::string_view trimmed(std::string_view line);

// The lines of `text`, without their line ends; an unended last line is a line too.
std::vector<std::string_view> lines_of(std::string_view text);

// A valid group header: "[Name]", "[Name][Sub]" (the group "Name\x1dSub"), each part closed.
// A final "[$i]" locks the group, or the rest of the file when it stands alone. Text after the
// last closed part is ignored.
struct GroupHeader {
  std::string name;
  bool locks_group = false;
  bool locks_file = false;
};

// Nothing for a line that is no header, and for a header with a part left open ("[Broken"):
// KDE skips such a line, so the lines after it stay in the group before it.
std::optional<GroupHeader> group_header(std::string_view line);

// An entry line: its key without flags ("key[$e]" is "key"; "key[de]" is another key, a
// translation) and whether its flags lock it ("[$i]"). Nothing for comments, headers and lines
// without "=".
struct EntryKey {
  std::string_view key;
  bool locked = false;
};
std::optional<EntryKey> entry_key(std::string_view line);

// The value of an entry line as KDE reads it, its escapes undone.
std::string entry_value(std::string_view line);

// `value` with KDE's escapes, so that KDE reads it back unchanged.
std::string escaped(std::string_view value);

}  // namespace brivane::system_proxy
