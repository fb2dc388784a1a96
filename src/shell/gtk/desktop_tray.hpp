#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/status_icon.hpp"
#include "shell/gtk/status_notifier_item.hpp"
#include "shell/host/app_handle.hpp"

namespace brivane::shell::gtk {

// How long a session bus may keep us waiting before the XEmbed icon stands in; the item
// follows as soon as a watcher shows up there.
inline constexpr std::chrono::seconds bus_answer_wait{2};

// The tray icon that this desktop can show: an item on the session bus while a watcher runs
// there, otherwise the XEmbed icon, and that only on an X11 display. Never both at once: it
// follows the watcher's coming and going. Made and destroyed on the main loop's thread.
class DesktopTray final : public TrayIcon {
 public:
  explicit DesktopTray(TrayIconSpec request);
  ~DesktopTray() override;

  const std::string& id() const override { return look_.id; }
  Outcome set_tooltip(std::string text) override;

  // What is shown now, for tests; on the main loop's thread.
  const StatusNotifierItem* item() const { return item_.get(); }
  const StatusIcon* xembed_icon() const { return xembed_.get(); }

 private:
  void bus_ready(GObjectPtr<GDBusConnection> bus);
  void watch_for_watcher();
  void show_item();
  void show_xembed();
  void stop_waiting_for_bus();

  ItemLook look_;
  GObjectPtr<GCancellable> connecting_;
  GObjectPtr<GDBusConnection> bus_;
  guint watcher_watch_ = 0;
  guint bus_wait_ = 0;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<StatusIcon> xembed_;
};

}  // namespace brivane::shell::gtk
