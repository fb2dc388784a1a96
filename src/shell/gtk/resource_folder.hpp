#pragma once

#include <filesystem>
#include <string>

namespace brivane::shell::gtk {

// Where an installed program keeps its resources, relative to the folder of its executable.
struct InstalledLayout {
  std::string bin_folder_name;                // "bin"
  std::filesystem::path resources_from_bin;  // "../share/brivane"
};

// The layout this build installs with.
InstalledLayout installed_layout();

// The resource folder of the program at `executable`: the installed one when the executable
// sits in a bin folder and that folder exists, else the executable's own folder (a build tree).
std::filesystem::path resource_folder(const std::filesystem::path& executable, const InstalledLayout& layout);

}  // namespace brivane::shell::gtk
