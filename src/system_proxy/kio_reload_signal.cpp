#include "system_proxy/kio_reload_signal.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "system_proxy/gobject_ptr.hpp"
#include "system_proxy/session_bus_address.hpp"

namespace brivane::system_proxy {
namespace {

// The whole signal, the bus connection included: a session bus that has stopped answering must
// not hold a connect or the switch-off.
constexpr guint signal_bound_ms = 2000;
// Once cancelled, how long a call still has to hand its answer back.
constexpr guint answer_grace_ms = 500;

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceDestroy>;

// The answer of one asynchronous call, handed to its callback.
struct Answer {
  GObjectPtr<GAsyncResult> result;
};

void keep_answer(GObject*, GAsyncResult* result, gpointer answer) {
  static_cast<Answer*>(answer)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
}

// The asynchronous calls of one signal, answered on a main context of this thread's own, under
// one deadline: when it passes, every call still open is cancelled. A call that does not answer
// even then is given up on; its callback can never run, since nothing runs this context later.
class BoundedCalls {
 public:
  BoundedCalls() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_.get());
    deadline_ = attach_timer(signal_bound_ms, cancel);
    last_chance_ = attach_timer(signal_bound_ms + answer_grace_ms, give_up);
  }
  ~BoundedCalls() {
    deadline_.reset();
    last_chance_.reset();
    g_main_context_pop_thread_default(context_.get());
  }
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }

  // Runs the context until `answer` has come; false when it was given up on.
  bool wait_for(const Answer& answer) {
    while (!answer.result && !given_up_) g_main_context_iteration(context_.get(), TRUE);
    return bool(answer.result);
  }

 private:
  SourcePtr attach_timer(guint after_ms, GSourceFunc action) {
    SourcePtr timer(g_timeout_source_new(after_ms));
    g_source_set_callback(timer.get(), action, this, nullptr);
    g_source_attach(timer.get(), context_.get());
    return timer;
  }
  static gboolean cancel(gpointer self) {
    g_cancellable_cancel(static_cast<BoundedCalls*>(self)->cancellable_.get());
    return G_SOURCE_REMOVE;
  }
  static gboolean give_up(gpointer self) {
    static_cast<BoundedCalls*>(self)->given_up_ = true;
    return G_SOURCE_REMOVE;
  }

  std::unique_ptr<GMainContext, ContextUnref> context_;
  GObjectPtr<GCancellable> cancellable_;
  SourcePtr deadline_;
  SourcePtr last_chance_;
  bool given_up_ = false;
};

// A connection of our own, closed after the signal: the shared one would end the process when
// the bus goes away.
GObjectPtr<GDBusConnection> connect_to(const std::string& address, BoundedCalls& calls) {
  const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  Answer connected;
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, calls.cancellable(), keep_answer, &connected);
  if (!calls.wait_for(connected)) return nullptr;
  return GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_finish(connected.result.get(), nullptr));
}

void flush_and_close(GDBusConnection* bus, BoundedCalls& calls) {
  Answer flushed;
  g_dbus_connection_flush(bus, calls.cancellable(), keep_answer, &flushed);
  if (calls.wait_for(flushed)) (void)g_dbus_connection_flush_finish(bus, flushed.result.get(), nullptr);
  Answer closed;
  g_dbus_connection_close(bus, calls.cancellable(), keep_answer, &closed);
  if (calls.wait_for(closed)) (void)g_dbus_connection_close_finish(bus, closed.result.get(), nullptr);
}

}  // namespace

void send_kio_reload_signal() {
  const std::string address = session_bus_address();
  if (address.empty()) return;
  BoundedCalls calls;
  const GObjectPtr<GDBusConnection> bus = connect_to(address, calls);
  if (!bus) return;
  // The argument names one protocol whose workers reload; empty means all of them.
  g_dbus_connection_emit_signal(bus.get(), nullptr, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                                "reparseSlaveConfiguration", g_variant_new("(s)", ""), nullptr);
  flush_and_close(bus.get(), calls);
}

}  // namespace brivane::system_proxy
