#include "shell/gtk/gtk_application.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "shell/context/png_decoder.hpp"
#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/display_loss.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/navigation_guard.hpp"
#include "shell/gtk/quit_signals.hpp"
#include "shell/gtk/resource_folder.hpp"
#include "shell/host/navigation_rule.hpp"

namespace brivane::shell::gtk {
namespace {

std::string page_address(const std::string& url) {
  const auto start = url.find_first_not_of('/');
  return std::string(app_origin) + "/" + (start == std::string::npos ? "" : url.substr(start));
}

PixbufPtr icon_from(const std::optional<RgbaImage>& image) {
  if (!image) return nullptr;
  auto pixbuf = pixbuf_from_rgba(*image);
  return pixbuf ? std::move(*pixbuf) : nullptr;
}

// An installed program has its icon in the theme under the identifier, at the sizes a desktop
// wants; docks and switchers then show that picture rather than the small embedded one.
constexpr int theme_icon_size = 128;

PixbufPtr theme_icon(const std::string& name) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (name.empty() || !gtk_icon_theme_has_icon(theme, name.c_str())) return nullptr;
  return take_ref(gtk_icon_theme_load_icon(theme, name.c_str(), theme_icon_size, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr));
}

PixbufPtr window_icon_for(const AppContext& context) {
  auto icon = theme_icon(context.config.identifier);
  return icon ? std::move(icon) : icon_from(context.default_window_icon);
}

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", views_controlled_by_automation(), nullptr));
}

}  // namespace

GtkApp::GtkApp(ApplicationParts parts, AppContext context)
    : parts_(std::move(parts)),
      context_(std::move(context)),
      web_context_(webkit_web_context_get_default()),
      window_icon_(window_icon_for(context_)) {
  serve_embedded_files(web_context_, context_.files);
  offer_automation(web_context_, [this] { return main_view(); });
}

GtkApp::~GtkApp() {
  std::scoped_lock lock(windows_mutex_);
  windows_.clear();
}

int GtkApp::run(EventCallback on_event) {
  on_event_ = std::move(on_event);
  for (const auto& config : context_.config.windows) open_window(config);
  if (parts_.setup) {
    if (auto ready = parts_.setup(*this); !ready) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", ready.error().c_str());
      return 101;
    }
  }
  if (on_event_) on_event_(*this, RunEvent::Ready);
  // Both stay until the Exit event is over, so that a second signal cannot cut it short.
  const QuitSignals signals([this] { end_main_loop(); });
  const DisplayLossHook display_loss([this] { exit_without_display(); });
  if (any_window_open()) gtk_main();
  close_main_loop();
  if (on_event_) on_event_(*this, RunEvent::Exit);
  return 0;
}

void GtkApp::end_main_loop() {
  if (on_event_) on_event_(*this, RunEvent::ExitRequested);
  close_main_loop();
  gtk_main_quit();
}

// No window can be touched without the display, but the Exit event needs none.
void GtkApp::exit_without_display() {
  close_main_loop();
  if (on_event_) on_event_(*this, RunEvent::Exit);
}

void GtkApp::open_window(const WindowConfig& config) {
  const auto content = take_ref(webkit_user_content_manager_new());
  WebKitWebView* view = new_web_view(web_context_, content.get());
  auto window = std::make_shared<GtkWebviewWindow>(config, view, window_icon_.get(), [this] { window_closed(); });
  auto bridge = std::make_unique<PageBridge>(content.get(), view, parts_.run_key, parts_.router.plugin_scripts(),
                                             CallOrigin{config.label, config.label, true, {}},
                                             [this](const Invocation& call) { deliver(call); });
  guard_navigation(view, [this, origin = CallOrigin{config.label, config.label, true, page_address(config.url)}](
                             std::string url) { open_outside(origin, std::move(url)); });
  webkit_web_view_load_uri(view, page_address(config.url).c_str());
  if (config.visible) window->show();
  std::scoped_lock lock(windows_mutex_);
  windows_.push_back({std::move(window), std::move(bridge)});
}

// The last window closed ends the loop, and with it the program.
void GtkApp::window_closed() {
  if (!any_window_open()) end_main_loop();
}

bool GtkApp::any_window_open() const {
  std::scoped_lock lock(windows_mutex_);
  return std::ranges::any_of(windows_, [](const OpenWindow& open) { return open.window->is_open(); });
}

void GtkApp::deliver(const Invocation& call) { parts_.router.route(*this, call); }

// A clicked web link goes through the opener's command, with its access check and URL scope,
// as if the page had asked for it.
void GtkApp::open_outside(const CallOrigin& origin, std::string url) {
  deliver(Invocation("plugin:opener|open_url", Json{{"url", std::move(url)}}, origin, [](bool, Json) {}));
}

WebKitWebView* GtkApp::main_view() const {
  std::scoped_lock lock(windows_mutex_);
  return windows_.empty() ? nullptr : windows_.front().window->view();
}

std::shared_ptr<WebviewWindow> GtkApp::webview_window(std::string_view label) const {
  std::scoped_lock lock(windows_mutex_);
  for (const auto& open : windows_)
    if (open.window->is_open() && open.window->label() == label) return open.window;
  return nullptr;
}

std::shared_ptr<TrayIcon> GtkApp::tray_by_id(std::string_view id) const {
  std::scoped_lock lock(trays_mutex_);
  for (const auto& tray : trays_)
    if (tray->id() == id) return tray;
  return nullptr;
}

std::expected<std::shared_ptr<TrayIcon>, std::string> GtkApp::create_tray_icon(TrayIconSpec request) {
  std::shared_ptr<DesktopTray> tray;
  auto made = run_on_main_loop_and_wait([&]() -> Outcome {
    tray = std::make_shared<DesktopTray>(std::move(request));
    return {};
  });
  if (!made) return std::unexpected(made.error());
  std::scoped_lock lock(trays_mutex_);
  trays_.push_back(tray);
  return tray;
}

std::expected<std::filesystem::path, std::string> GtkApp::resource_dir() const {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return resource_folder(executable, installed_layout());
}

std::optional<RgbaImage> GtkApp::decode_png(std::string_view bytes) const { return shell::decode_png(bytes); }

}  // namespace brivane::shell::gtk

namespace brivane::shell {
namespace {

// GTK's start-up sets the class to the program name, capitalised, before it opens the display
// and its first window; only its own --class option sets it in time for all of them.
bool init_gtk_with_class(std::string& program_class) {
  if (program_class.empty()) return gtk_init_check(nullptr, nullptr);
  std::string program = g_get_prgname(), option = "--class";
  char* arguments[] = {program.data(), option.data(), program_class.data(), nullptr};
  int count = 3;
  char** argv = arguments;
  return gtk_init_check(&count, &argv);
}

}  // namespace

std::expected<std::unique_ptr<Application>, std::string> build_application(ApplicationParts parts,
                                                                           AppContext context) {
  // The identifier names the windows to the desktop: the X11 WM_CLASS (both parts) and the Wayland
  // app id, which docks match against the desktop entry of the same name.
  std::string identifier = context.config.identifier;
  if (!identifier.empty()) g_set_prgname(identifier.c_str());
  g_set_application_name(context.config.product_name.c_str());
  if (!init_gtk_with_class(identifier)) return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
  gtk::mark_main_loop_thread();
  return std::make_unique<gtk::GtkApp>(std::move(parts), std::move(context));
}

}  // namespace brivane::shell
