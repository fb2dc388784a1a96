#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace brivane::shell::gtk {

// WebDriver control exists only in the test build of the program; the shipped program links
// the version of these that does nothing.

// Whether web views are made for control by WebDriver.
bool views_controlled_by_automation();

// Lets a WebDriver session drive the view that `main_view` gives.
void offer_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

// Shows a tray icon's new tooltip to tests: without a tray host GtkStatusIcon has no X window,
// so the test build writes the text to the root window's _BRIVANE_TRAY_TOOLTIP property.
void announce_tray_tooltip(const std::string& text);

}  // namespace brivane::shell::gtk
