#pragma once

#include <webkit2/webkit2.h>

namespace brivane::shell::gtk {

// Hands the web view every change that the program makes to the system proxy setting, at once.
// WebKit's network process follows the GNOME setting on its own only for new connections and
// goes on reusing tunnels through the old proxy; a setting handed over explicitly makes it drop
// the connections made under the old one. The setting is handed over, not read back from
// GSettings, because GLib's keyfile store must not be read on one thread while another writes it.
class ProxyFollower {
 public:
  explicit ProxyFollower(WebKitWebContext* context);
  ~ProxyFollower();
  ProxyFollower(const ProxyFollower&) = delete;
  ProxyFollower& operator=(const ProxyFollower&) = delete;
};

}  // namespace brivane::shell::gtk
