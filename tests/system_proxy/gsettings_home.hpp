#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A temporary HOME whose GSettings live in a plain keyfile. Must be made before GSettings is
// first used in the process: the backend is chosen once.
class GSettingsHome {
 public:
  GSettingsHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brivane-gsettings-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
  }
  ~GSettingsHome() { std::filesystem::remove_all(root_); }
  GSettingsHome(const GSettingsHome&) = delete;
  GSettingsHome& operator=(const GSettingsHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path keyfile() const { return root_ / "config/glib-2.0/settings/keyfile"; }

 private:
  std::filesystem::path root_;
};
