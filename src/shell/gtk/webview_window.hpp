#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <string>

#include "shell/context/app_context.hpp"
#include "shell/gtk/pixbuf.hpp"
#include "shell/host/app_handle.hpp"

namespace brivane::shell::gtk {

// A top-level GTK window holding one web view under the same label. Made and destroyed on the
// main loop's thread; its setters may be called from any thread.
class GtkWebviewWindow final : public WebviewWindow {
 public:
  // `view` is a floating web view that the window takes; `icon` may be null. `on_destroyed`
  // runs once when the window goes (closed by the user or by the page).
  GtkWebviewWindow(const WindowConfig& config, WebKitWebView* view, GdkPixbuf* icon,
                   std::function<void()> on_destroyed);
  ~GtkWebviewWindow() override;

  const std::string& label() const override { return label_; }
  void set_title(std::string title) override;
  Outcome set_overlay_icon(std::optional<RgbaImage> badge) override;
  void present() override;

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_.get(); }
  void show();
  bool is_open() const { return !destroyed_; }

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  std::string label_;
  GObjectPtr<GtkWindow> window_;  // our own reference, so a closed window is still safe to touch
  WebKitWebView* view_;           // owned by the window
  PixbufPtr plain_icon_;
  std::function<void()> on_destroyed_;
  std::atomic<bool> destroyed_ = false;
};

}  // namespace brivane::shell::gtk
