#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/context/rgba_image.hpp"
#include "shell/gtk/glib_handles.hpp"

namespace brivane::shell::gtk {

struct ItemLook {
  std::string id;
  std::string title;
  std::optional<RgbaImage> picture;
  std::string tooltip;
};

// A tray icon on the desktop's tray host, as an item exported on the session bus and registered
// with the watcher there. It has no menu, and its click methods do nothing. Used on the thread
// whose main context it was made on; going away takes it off the bus.
class StatusNotifierItem {
 public:
  StatusNotifierItem(GDBusConnection* bus, ItemLook look);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The well-known name that the item owns and registers under.
  const std::string& bus_name() const { return bus_name_; }
  void set_tooltip(std::string text);

 private:
  // A call to the bus itself; `answered` gets a weak handle on the item, which may be gone.
  void call_bus(const char* method, GVariant* arguments, GAsyncReadyCallback answered);
  void request_name();
  void register_with_watcher();
  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                GError** error, gpointer self);
  GVariant* property(std::string_view name) const;

  GObjectPtr<GDBusConnection> bus_;
  ItemLook look_;
  std::string bus_name_;
  guint registration_ = 0;
  // Answers from the bus reach the item through this, and only while it exists.
  std::shared_ptr<StatusNotifierItem*> alive_ = std::make_shared<StatusNotifierItem*>(this);
};

}  // namespace brivane::shell::gtk
