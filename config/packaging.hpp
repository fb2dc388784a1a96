#pragma once

#include <string_view>

namespace brivane::config {

// Installer settings for other systems, kept with the rest of the fixed configuration. The
// running program never reads them.
struct OtherPlatformPackaging {
  std::string_view package_release;
  std::string_view macos_minimum_system_version;
  int macos_disk_image_width, macos_disk_image_height;
  int macos_app_x, macos_app_y;
  int macos_applications_link_x, macos_applications_link_y;
  std::string_view ios_minimum_system_version;
};

inline constexpr OtherPlatformPackaging other_platform_packaging{
    "1", "10.13", 660, 400, 180, 170, 480, 170, "15.0",
};

}  // namespace brivane::config
