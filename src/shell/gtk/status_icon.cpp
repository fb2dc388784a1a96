#include "shell/gtk/status_icon.hpp"

#include "shell/gtk/pixbuf.hpp"

// GtkStatusIcon is deprecated in GTK 3, but it is the one XEmbed tray icon there with a tooltip.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace brivane::shell::gtk {
namespace {

// A picture that cannot be made leaves the icon without one; nothing is reported.
GtkStatusIcon* new_status_icon(const std::optional<RgbaImage>& picture) {
  if (picture)
    if (auto pixbuf = pixbuf_from_rgba(*picture)) return gtk_status_icon_new_from_pixbuf(pixbuf->get());
  return gtk_status_icon_new();
}

}  // namespace

StatusIcon::StatusIcon(const std::string& name, const std::optional<RgbaImage>& picture, const std::string& tooltip)
    : icon_(new_status_icon(picture)) {
  gtk_status_icon_set_name(native(), name.c_str());
  gtk_status_icon_set_tooltip_text(native(), tooltip.c_str());
}

void StatusIcon::set_tooltip(const std::string& text) { gtk_status_icon_set_tooltip_text(native(), text.c_str()); }

}  // namespace brivane::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
