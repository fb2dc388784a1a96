#include "shell/gtk/first_copy.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "system_proxy/session_bus_address.hpp"

namespace brivane::shell::gtk {
namespace {

// The session's own bus, never one autolaunched for this check alone: without a bus the lock
// decides.
GObjectPtr<GDBusConnection> session_bus() {
  if (system_proxy::session_bus_address().empty()) return nullptr;
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  const GErrorPtr owned(error);
  return bus;
}

// Gives the registered application, or nullptr when the bus did not answer.
GObjectPtr<GApplication> register_on_bus(const std::string& app_id) {
  auto application = take_ref(g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GError* error = nullptr;
  const bool registered = g_application_register(application.get(), nullptr, &error);
  const GErrorPtr owned(error);
  return registered ? std::move(application) : nullptr;
}

// The later start's whole hand-over: the first copy's activation, sent before this one ends.
void hand_over(GApplication* application, GDBusConnection* bus) {
  g_application_activate(application);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

// The lock's descriptor, or -1 when no lock could be checked; `held_elsewhere` tells the two apart.
int take_lock(const std::filesystem::path& path, bool& held_elsewhere) {
  // Never a link that someone else laid: the lock is opened as the file it names.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  held_elsewhere = errno == EWOULDBLOCK;
  close(fd);
  return -1;
}

}  // namespace

std::filesystem::path lock_path(const std::filesystem::path& runtime_dir, const std::string& app_id) {
  return runtime_dir / (app_id + ".lock");
}

std::unique_ptr<FirstCopy> FirstCopy::claim(const std::string& app_id) {
  if (const auto bus = session_bus()) {
    if (auto application = register_on_bus(app_id)) {
      if (!g_application_get_is_remote(application.get()))
        return std::unique_ptr<FirstCopy>(new FirstCopy(std::move(application), -1));
      hand_over(application.get(), bus.get());
      return nullptr;
    }
  }
  bool held_elsewhere = false;
  const int lock = take_lock(lock_path(g_get_user_runtime_dir(), app_id), held_elsewhere);
  if (held_elsewhere) return nullptr;
  return std::unique_ptr<FirstCopy>(new FirstCopy(nullptr, lock));
}

FirstCopy::FirstCopy(GObjectPtr<GApplication> application, int lock)
    : application_(std::move(application)), lock_(lock) {
  if (application_) g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
}

FirstCopy::~FirstCopy() {
  if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
  if (lock_ >= 0) close(lock_);
}

void FirstCopy::on_later_start(std::function<void()> show) { show_ = std::move(show); }

void FirstCopy::on_activate(GApplication*, gpointer self) {
  auto* copy = static_cast<FirstCopy*>(self);
  if (copy->show_) copy->show_();
}

}  // namespace brivane::shell::gtk
