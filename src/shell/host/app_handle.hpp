#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context/app_context.hpp"
#include "shell/context/rgba_image.hpp"
#include "shell/core/managed_state.hpp"

namespace brivane::shell {

using Outcome = std::expected<void, std::string>;

// A window hosting one web view of the same label.
class WebviewWindow {
 public:
  virtual ~WebviewWindow() = default;
  virtual const std::string& label() const = 0;
  // Made at once on the event-loop thread, otherwise handed to it without waiting.
  virtual void set_title(std::string title) = 0;
  // The overlay icon: the window icon redrawn with `badge` in its lower right corner; nothing
  // gives the plain icon back. Fails, changing nothing, when the pixels cannot become an icon.
  virtual Outcome set_overlay_icon(std::optional<RgbaImage> badge) = 0;
  // Brings the window to the front; made on the event-loop thread.
  virtual void present() = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  // Made on the event-loop thread; waits until it is done there.
  virtual Outcome set_tooltip(std::string text) = 0;
};

struct TrayIconSpec {
  std::string id;
  std::optional<RgbaImage> picture;
  std::string tooltip;
};

// What commands, the setup hook and the event callback see of the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const AppContext& context() const = 0;
  virtual const ManagedState& managed() const = 0;

  // The managed value of type T; a type that was never managed is a fault of the program.
  template <class T>
  T& state() const {
    T* value = managed().template try_get<T>();
    if (!value) missing_state();
    return *value;
  }

  virtual std::shared_ptr<WebviewWindow> webview_window(std::string_view label) const = 0;
  virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const = 0;
  // The shell keeps the new icon registered under its id until the process ends.
  virtual std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray_icon(TrayIconSpec request) = 0;
  // The folder that holds the executable.
  virtual std::expected<std::filesystem::path, std::string> resource_dir() const = 0;
  // A PNG picture as RGBA pixels; nothing for any other format or a damaged file.
  virtual std::optional<RgbaImage> decode_png(std::string_view bytes) const = 0;

 private:
  [[noreturn]] static void missing_state();
};

}  // namespace brivane::shell
