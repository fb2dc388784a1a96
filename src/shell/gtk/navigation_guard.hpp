#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace brivane::shell::gtk {

// Refuses every navigation of the view or its frames that leaves the program's own pages, and
// every new window; a clicked web link is handed to `open_outside` instead.
void guard_navigation(WebKitWebView* view, std::function<void(std::string url)> open_outside);

}  // namespace brivane::shell::gtk
