// On Linux the setting has a form per desktop. GNOME's is written on every desktop, since GTK and
// GIO programs and Firefox read it anywhere; KDE's kioslaverc besides it in a Plasma session.

#include "system_proxy/gnome_proxy_settings.hpp"
#include "system_proxy/kde_proxy_settings.hpp"
#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {

Result enable_system_proxy(std::uint16_t local_port, const std::string& bypass_host) {
  if (Result gnome = enable_gnome_proxy(local_port, bypass_host); !gnome) return gnome;
  if (is_kde_session()) return enable_kde_proxy(local_port, bypass_host);
  return {};
}

// Both forms are switched off even when the first fails: a setting left on points at a proxy
// that is about to stop. Each form is judged on its own, since a user may keep a proxy of their
// own in one of them. The first failure is the one reported.
SwitchOffResult switch_off_own_setting() {
  const SwitchOffResult gnome = disable_gnome_proxy();
  const SwitchOffResult kde = is_kde_session() ? disable_kde_proxy() : SwitchOff::nothing_ours;
  if (!gnome) return gnome;
  if (!kde) return kde;
  const bool switched = *gnome == SwitchOff::switched_off || *kde == SwitchOff::switched_off;
  return switched ? SwitchOff::switched_off : SwitchOff::nothing_ours;
}

}  // namespace brivane::system_proxy
