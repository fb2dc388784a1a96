#include "system_proxy/kconfig_text.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "system_proxy/kconfig_syntax.hpp"

namespace brivane::system_proxy {
namespace {

// Calls `visit` with each line and whether KDE reads it as part of `group`, the group's own
// headers included. A header left open changes nothing, so the lines after it stay in the group
// before it.
void for_each_line(std::string_view text, std::string_view group,
                   const std::function<void(std::string_view line, bool in_group)>& visit) {
  bool in_group = false;
  for (std::string_view line : lines_of(text)) {
    if (const auto header = group_header(line)) in_group = header->name == group;
    visit(line, in_group);
  }
}

std::string entry_line(const KConfigEntry& entry) { return entry.key + "=" + escaped(entry.value); }

struct Edited {
  std::vector<std::string> lines;
  std::vector<bool> written;             // per entry: set in place
  std::optional<std::size_t> group_end;  // the line after the group's last section
};

// The lines with each entry that is there set to its new value.
Edited set_in_place(std::string_view text, std::string_view group, const std::vector<KConfigEntry>& entries) {
  Edited edited{{}, std::vector<bool>(entries.size(), false), std::nullopt};
  for_each_line(text, group, [&](std::string_view line, bool in_group) {
    const auto entry = in_group ? entry_key(line) : std::nullopt;
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return entry && e.key == entry->key; });
    if (match == entries.end()) {
      edited.lines.emplace_back(line);
    } else {
      edited.lines.push_back(entry_line(*match));
      edited.written[std::size_t(match - entries.begin())] = true;
    }
    if (in_group && !trimmed(line).empty()) edited.group_end = edited.lines.size();
  });
  return edited;
}

// The entries that were not there go to the end of the group, made at the end when missing.
void add_missing(Edited& edited, std::string_view group, const std::vector<KConfigEntry>& entries) {
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!edited.written[i]) missing.push_back(entry_line(entries[i]));
  if (missing.empty()) return;
  if (!edited.group_end) {
    if (!edited.lines.empty() && !trimmed(edited.lines.back()).empty()) edited.lines.emplace_back();
    edited.lines.push_back("[" + std::string(group) + "]");
    edited.group_end = edited.lines.size();
  }
  edited.lines.insert(edited.lines.begin() + std::ptrdiff_t(*edited.group_end), missing.begin(), missing.end());
}

}  // namespace

std::string with_entries(std::string_view text, std::string_view group, const std::vector<KConfigEntry>& entries) {
  Edited edited = set_in_place(text, group, entries);
  add_missing(edited, group, entries);
  std::string result;
  for (const auto& line : edited.lines) result += line + "\n";
  return result;
}

std::optional<std::string> entry_in(std::string_view text, std::string_view group, std::string_view key) {
  std::optional<std::string> value;
  for_each_line(text, group, [&](std::string_view line, bool in_group) {
    const auto entry = in_group ? entry_key(line) : std::nullopt;
    if (entry && entry->key == key) value = entry_value(line);
  });
  return value;
}

bool locks_any(std::string_view text, std::string_view group, const std::vector<std::string>& keys) {
  bool locked = false;
  for_each_line(text, group, [&](std::string_view line, bool in_group) {
    if (const auto header = group_header(line))
      locked = locked || header->locks_file || (header->locks_group && header->name == group);
    const auto entry = in_group ? entry_key(line) : std::nullopt;
    if (entry && entry->locked && std::ranges::find(keys, entry->key) != keys.end()) locked = true;
  });
  return locked;
}

std::string kconfig_list(const std::vector<std::string>& items) {
  std::string list;
  for (const auto& item : items) {
    if (!list.empty()) list += ',';
    for (char c : item) {
      if (c == '\\' || c == ',') list += '\\';
      list += c;
    }
  }
  return list;
}

}  // namespace brivane::system_proxy
