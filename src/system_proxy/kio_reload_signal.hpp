#pragma once

namespace brivane::system_proxy {

// Sends KIO's signal on the session bus that makes running KDE programs read their KIO settings,
// the proxy among them, again. Like WinINet's refresh, a failure is disregarded: the file is
// written, and programs started later read it. A bus that does not answer is given up on within
// about 2.5 s.
void send_kio_reload_signal();

}  // namespace brivane::system_proxy
