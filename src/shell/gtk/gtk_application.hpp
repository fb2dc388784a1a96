#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "shell/gtk/desktop_tray.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/pixbuf.hpp"
#include "shell/gtk/proxy_follower.hpp"
#include "shell/gtk/webview_window.hpp"
#include "shell/host/application.hpp"

namespace brivane::shell::gtk {

// The application on GTK 3 and WebKitGTK: its windows, their pages and bridges, its tray icons
// and the main loop. Everything GTK happens on the thread that built it.
class GtkApp final : public Application, public AppHandle {
 public:
  GtkApp(ApplicationParts parts, AppContext context);
  ~GtkApp() override;

  AppHandle& handle() override { return *this; }
  int run(EventCallback on_event) override;

  const AppContext& context() const override { return context_; }
  const ManagedState& managed() const override { return parts_.state; }
  std::shared_ptr<WebviewWindow> webview_window(std::string_view label) const override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const override;
  std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray_icon(TrayIconSpec request) override;
  std::expected<std::filesystem::path, std::string> resource_dir() const override;
  std::optional<RgbaImage> decode_png(std::string_view bytes) const override;

 private:
  struct OpenWindow {
    std::shared_ptr<GtkWebviewWindow> window;
    std::unique_ptr<PageBridge> bridge;
  };

  void open_window(const WindowConfig& config);
  void window_closed();
  // The window closed or a quit signal came: the loop ends, and the Exit event follows.
  void end_main_loop();
  void exit_without_display();
  bool any_window_open() const;
  void deliver(const Invocation& call);
  void open_outside(const CallOrigin& origin, std::string url);
  WebKitWebView* main_view() const;

  ApplicationParts parts_;
  AppContext context_;
  WebKitWebContext* web_context_;  // the process's default context, never freed
  ProxyFollower proxy_follower_{web_context_};
  PixbufPtr window_icon_;
  EventCallback on_event_;

  mutable std::mutex windows_mutex_;
  std::vector<OpenWindow> windows_;  // closed ones stay until the application goes
  mutable std::mutex trays_mutex_;
  std::vector<std::shared_ptr<DesktopTray>> trays_;
};

}  // namespace brivane::shell::gtk
