#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace brivane::shell::gtk {

// The claim of the one copy of the program that runs in the user's session, held while it lives.
// On a session bus the claim is the application id's name there, through GApplication, which
// also carries a later start's hand-over; without a bus it is a lock file under the user's
// runtime folder, which the system lets go when the process ends, however it ends.
class FirstCopy {
 public:
  // Claims `app_id` for this process. Gives nullptr when another copy holds it: that copy has
  // then been asked to show itself. Whatever cannot be checked counts as no other copy, so that
  // the program still starts.
  static std::unique_ptr<FirstCopy> claim(const std::string& app_id);
  ~FirstCopy();
  FirstCopy(const FirstCopy&) = delete;
  FirstCopy& operator=(const FirstCopy&) = delete;

  // `show` runs on the main loop each time a later start hands over (on a session bus only).
  void on_later_start(std::function<void()> show);

 private:
  FirstCopy(GObjectPtr<GApplication> application, int lock);
  static void on_activate(GApplication*, gpointer self);

  GObjectPtr<GApplication> application_;
  int lock_;  // -1 on a session bus
  std::function<void()> show_;
};

// The lock file that stands for the claim where no session bus is there.
std::filesystem::path lock_path(const std::filesystem::path& runtime_dir, const std::string& app_id);

}  // namespace brivane::shell::gtk
