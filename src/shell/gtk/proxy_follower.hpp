#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace brivane::shell::gtk {

// Keeps the web view on the current GNOME proxy setting from the moment it changes. WebKit's
// network process follows the setting on its own only for new connections and goes on reusing
// tunnels through the old proxy; handing it each new setting explicitly makes it drop the
// connections made under the old one.
class ProxyFollower {
 public:
  explicit ProxyFollower(WebKitWebContext* context);
  ~ProxyFollower();
  ProxyFollower(const ProxyFollower&) = delete;
  ProxyFollower& operator=(const ProxyFollower&) = delete;

 private:
  static void on_changed(GSettings*, const char* key, gpointer self);
  void follow();

  WebKitWebsiteDataManager* data_manager_;
  GObjectPtr<GSettings> proxy_, http_, https_;  // empty where the schema is not installed
  std::string applied_;                         // what was handed over last, to hand over changes only
};

}  // namespace brivane::shell::gtk
