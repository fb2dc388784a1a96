#include "shell/gtk/automation.hpp"

namespace brivane::shell::gtk {

bool views_controlled_by_automation() { return false; }

void offer_automation(WebKitWebContext*, std::function<WebKitWebView*()>) {}

}  // namespace brivane::shell::gtk
