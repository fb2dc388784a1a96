#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {

// True when XDG_CURRENT_DESKTOP names KDE among its desktops: Plasma's programs and the browsers
// in its session read the proxy from kioslaverc, not from GNOME's settings.
bool is_kde_session();

// $XDG_CONFIG_HOME/kioslaverc, with ~/.config when XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path kioslaverc_path();

// Writes the manual proxy for http and https at 127.0.0.1:{local_port}, with the direct hosts,
// into kioslaverc's [Proxy Settings], then tells running KDE programs to read it again. The file
// is changed as KDE's own writers change it: under its lock, read again there, and never where
// it is locked against writing ("[$i]", here or in a kioslaverc of $XDG_CONFIG_DIRS).
// Errors: "open settings: {os error}", or a text that says the setting is locked.
Result enable_kde_proxy(std::uint16_t local_port, const std::string& bypass_host);

// Sets kioslaverc's proxy type back to no proxy when the setting is ours (type manual, the http
// proxy on 127.0.0.1), keeping the rest, and tells running programs. Any other setting is left.
SwitchOffResult disable_kde_proxy();

}  // namespace brivane::system_proxy
