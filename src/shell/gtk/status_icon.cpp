#include "shell/gtk/status_icon.hpp"

#include "shell/gtk/automation.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/pixbuf.hpp"

// GtkStatusIcon is deprecated in GTK 3, but it is the one tray icon there with a tooltip.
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

StatusIcon::StatusIcon(const TrayIconSpec& request) : id_(request.id), icon_(new_status_icon(request.picture)) {
  gtk_status_icon_set_name(icon_, id_.c_str());
  gtk_status_icon_set_tooltip_text(icon_, request.tooltip.c_str());
  announce_tray_tooltip(request.tooltip);
}

StatusIcon::~StatusIcon() { g_object_unref(icon_); }

Outcome StatusIcon::set_tooltip(std::string text) {
  return run_on_main_loop_and_wait([this, text = std::move(text)]() -> Outcome {
    gtk_status_icon_set_tooltip_text(icon_, text.c_str());
    announce_tray_tooltip(text);
    return {};
  });
}

}  // namespace brivane::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
