#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "shell/context/rgba_image.hpp"
#include "shell/gtk/glib_handles.hpp"

namespace brivane::shell::gtk {

// The XEmbed tray icon, on GtkStatusIcon, which offers a picture and a real tooltip to an X11
// tray host. Made and used on the main loop's thread; it has no menu and does nothing when
// clicked.
class StatusIcon {
 public:
  StatusIcon(const std::string& name, const std::optional<RgbaImage>& picture, const std::string& tooltip);

  void set_tooltip(const std::string& text);
  GtkStatusIcon* native() const { return icon_.get(); }

 private:
  GObjectPtr<GtkStatusIcon> icon_;
};

}  // namespace brivane::shell::gtk
