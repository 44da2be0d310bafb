// tallyleaf: the desktop program. One GTK window, "main", filled by a web
// view that shows the interface from the embedded assets; the page reaches
// the command table through the bridge and hears events through WindowEvents.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/asset_scope.h"
#include "app/bridge.h"
#include "app/drop_target.h"
#include "app/media_server.h"
#include "app/origin.h"
#include "app/painter.h"
#include "app/plugins.h"
#include "app/print_window.h"
#include "app/run_on_main.h"
#include "app/services.h"
#include "app/terminal_output.h"
#include "app/updates.h"
#include "app/uri_schemes.h"
#include "core/workspace.h"
#include "platform/app_dirs.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "terminal/pty_state.h"

namespace {

using namespace tl::app;

constexpr int kWidth = 1400, kHeight = 900;
constexpr int kMinWidth = 900, kMinHeight = 600;
// Seconds after the page starts loading when the start's background work
// begins if the page has not said it painted by then.
constexpr guint kBackgroundAtLatest = 5;

// TALLYLEAF_TRACE_STARTUP=1 prints where the start's time goes: milliseconds
// since the process was started (the kernel's clock ticks, 10 ms steps) and
// since main(), on the standard error.
const bool kTrace = std::getenv("TALLYLEAF_TRACE_STARTUP") != nullptr;
const auto kMainStart = std::chrono::steady_clock::now();

double ms_since_exec() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long start = 0;
  // Field 22 (starttime); the ')' ends field 2.
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start) != 1)
    return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (now.tv_sec + now.tv_nsec / 1e9) * 1000 - start * 1000.0 / sysconf(_SC_CLK_TCK);
}

void trace(const char* what) {
  if (!kTrace) return;
  double main_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kMainStart).count();
  std::fprintf(stderr, "tallyleaf start-up: %7.1f ms since exec, %7.1f since main: %s\n", ms_since_exec(), main_ms, what);
}

struct App {
  GtkApplication* gtk = nullptr;
  bool automation = false;
  bool restart = false;
  bool closing = false;  // the window is gone; the process is on its way out
  WindowEvents events;
  AssetScope scope;
  MediaServer media{scope};
  std::string policy;
  TerminalOutput terminal_output;
  std::unique_ptr<tl::Services> services;
  std::unique_ptr<Bridge> bridge;
  PluginHost plugins;
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::string> opened;  // files to open, until the page takes them
};

// The web-process extension that hands terminal output to the page: in the
// library folder beside the program's once installed, else in the build tree.
std::string page_extensions_dir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe) {
    gchar* bin = g_path_get_dirname(exe);
    gchar* dir = g_build_filename(bin, TALLYLEAF_EXTENSIONS_FROM_BIN, nullptr);
    std::string found = g_file_test(dir, G_FILE_TEST_IS_DIR) ? dir : "";
    g_free(dir);
    g_free(bin);
    g_free(exe);
    if (!found.empty()) return found;
  }
  return TALLYLEAF_BUILD_EXTENSIONS_DIR;
}

[[maybe_unused]] bool has_page_extension() {
  gchar* library = g_build_filename(page_extensions_dir().c_str(), "libtallyleaf-page.so", nullptr);
  bool found = g_file_test(library, G_FILE_TEST_IS_REGULAR);
  g_free(library);
  return found;
}

std::string start_uri() { return std::string(kAppOrigin) + std::string(kStartPath); }

// Frames may show workspace files, blobs and inline documents; the main frame
// never stays on them (see on_load_changed).
bool is_frame_uri(const char* uri) {
  return g_str_has_prefix(uri, "tallyleaf-asset:") || g_str_has_prefix(uri, "about:") ||
         g_str_has_prefix(uri, "blob:") || g_str_has_prefix(uri, "data:");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_uri(uri) || is_frame_uri(uri))) return FALSE;
  // Anywhere else: the window stays on the interface, and a link the user
  // followed opens in the browser instead.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) && tl::platform::is_openable_url(uri)) {
    if (auto r = tl::platform::open_url(uri); !r) g_warning("cannot open %s: %s", uri, r.error().c_str());
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (kTrace) {
    static const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
    trace(names[event]);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && !is_app_uri(uri)) {
    g_warning("the main frame left the interface for %s; going back", uri);
    webkit_web_view_load_uri(view, start_uri().c_str());
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_load_uri(view, start_uri().c_str());
}

// alert() and confirm() as native message boxes.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* app = static_cast<App*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  webkit_script_dialog_ref(dialog);
  std::string message = webkit_script_dialog_get_message(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    tl::platform::show_message(app->window, "Tallyleaf", message, [dialog] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  } else {
    tl::platform::show_confirm(app->window, "Tallyleaf", message, [dialog](bool ok) {
      webkit_script_dialog_confirm_set_confirmed(dialog, ok);
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  }
  return TRUE;
}

// Gives up the single-instance name now rather than at exit, so a launch
// while this process winds down starts a fresh window instead of asking this
// one to show a window it no longer has.
void release_instance_name(GtkApplication* gtk) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk));
  if (!bus) return;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", tl::platform::kAppId), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    g_warning("cannot give up the application name: %s", error->message);
    g_error_free(error);
  }
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->closing = true;
  app->window = nullptr;
  app->plugins.window = nullptr;
  release_instance_name(app->gtk);
}

void build_window(App* app) {
  trace("building the window");
  app->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->context,
                                           "is-controlled-by-automation", app->automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(app->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef TALLYLEAF_DEV_SERVER_URL
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  app->bridge->attach(app->view, app->media.base(), tl::app::has_render_node());
  app->events.attach(app->view);
  app->terminal_output.attach(app->view);
  attach_drop_target(app->view, app->events);
  g_signal_connect(app->view, "decide-policy", G_CALLBACK(on_decide_policy), app);
  g_signal_connect(app->view, "load-changed", G_CALLBACK(on_load_changed), app);
  g_signal_connect(app->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), app);
  g_signal_connect(app->view, "script-dialog", G_CALLBACK(on_script_dialog), app);

  app->window = gtk_application_window_new(app->gtk);
  attach_print_windows(app->view, GTK_WINDOW(app->window));
  gtk_window_set_title(GTK_WINDOW(app->window), "Tallyleaf");
  gtk_window_set_role(GTK_WINDOW(app->window), "main");
  gtk_window_set_default_size(GTK_WINDOW(app->window), kWidth, kHeight);
  // The minimum is the web view's, so it holds for the inner size whatever
  // the decorations.
  gtk_widget_set_size_request(GTK_WIDGET(app->view), kMinWidth, kMinHeight);
  gtk_container_add(GTK_CONTAINER(app->window), GTK_WIDGET(app->view));
  app->plugins.window = app->window;
  g_signal_connect(app->window, "destroy", G_CALLBACK(on_window_destroy), app);
  gtk_widget_show_all(app->window);
  trace("window shown");

  // The window is ready: load the configuration and widen the asset scope
  // before the page's first command can arrive.
  app->services->startup();
  trace("configuration loaded, watcher started");
  webkit_web_view_load_uri(app->view, start_uri().c_str());
  // The page says when its first frame is painted (plugin:first_frame); a
  // page that never shows the shell (the setup wizard) gets this instead.
  g_timeout_add_seconds(
      kBackgroundAtLatest,
      +[](gpointer data) -> gboolean {
        auto* app = static_cast<App*>(data);
        if (app->services && !app->closing) app->services->start_background();
        return G_SOURCE_REMOVE;
      },
      app);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (!app->view && !app->closing) build_window(app);
  return app->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Tallyleaf");
  webkit_application_info_set_version(info, TALLYLEAF_VERSION_MAJOR, TALLYLEAF_VERSION_MINOR,
                                      TALLYLEAF_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// Primary instance only: build the state, the web context and the schemes.
void on_startup(GApplication*, gpointer data) {
  auto* app = static_cast<App*>(data);
  trace("GTK started");
  app->services = std::make_unique<tl::Services>(app->events);
  trace("services made");
  // Only where the page extension is there to read the pipes; otherwise
  // (a development build's page, which it does not serve) events.
#ifndef TALLYLEAF_DEV_SERVER_URL
  if (has_page_extension())
    app->services->terminals().set_stream_sink(
        [app](std::uint32_t id, tl::UniqueFd reader) { app->terminal_output.hand_over(id, std::move(reader)); });
#endif
  app->services->hooks().allow_asset_root = [app](const std::filesystem::path& root) { app->scope.only(root); };
  app->plugins.workspace_root = [app] { return tl::workspace_root(app->services->config()); };
  app->plugins.restart = [app] {
    app->restart = true;
    g_application_quit(G_APPLICATION(app->gtk));
  };
  app->plugins.run_job = [app](PluginHost::Job job, tl::Reply respond) {
    // The reply is moved to the main thread, never dropped on the worker.
    auto box = std::make_shared<tl::Reply>(std::move(respond));
    tl::Lifetime& lifetime = app->services->lifetime();
    auto started = app->services->workers().start([job = std::move(job), box, &lifetime] {
      auto result = lifetime.ending() ? tl::Result<tl::Json>(tl::fail(tl::kProgramEnding))
                                      : job([&lifetime] { return lifetime.ending(); });
      run_on_main([respond = std::move(*box), result = std::move(result)] { respond(result); });
    });
    if (!started) (*box)(tl::fail(started.error()));
  };
  app->plugins.take_opened_files = [app] { return std::exchange(app->opened, {}); };
  app->plugins.first_frame = [app] {
    trace("the page's first frame painted");
    app->services->start_background();
  };
  register_window_commands(app->services->registry(), app->plugins);
  app->bridge = std::make_unique<Bridge>(*app->services);
  // A chat's last piece of text must not arrive after the command's end.
  app->bridge->before_worker_answer([app] { app->events.deliver_now(); });

  std::string data_dir = std::string(g_get_user_data_dir()) + "/" + tl::platform::kAppId;
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + tl::platform::kAppId;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  app->context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  trace("web context made");
  if (!app->media.start()) g_warning("sound and video from the workspace will not play");
  trace("media route started");
  app->policy = content_security_policy(app->media.origin());
  register_app_scheme(app->context, app->policy);
  webkit_web_context_set_web_extensions_directory(app->context, page_extensions_dir().c_str());
  register_asset_scheme(app->context, app->scope);
  trace("services, web context and schemes set up");
  // Automation only when WebKitWebDriver started this process.
  if (app->automation) {
    webkit_web_context_set_automation_allowed(app->context, TRUE);
    g_signal_connect(app->context, "automation-started", G_CALLBACK(on_automation_started), app);
  }
}

// First launch: build the window. A later launch (forwarded here by the
// second process) brings it to the front without un-minimising it.
void on_activate(GApplication*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->closing) return;
  if (!app->window) return build_window(app);
  GdkWindow* gdk = gtk_widget_get_window(app->window);
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) return;
  gtk_window_present(GTK_WINDOW(app->window));
}

// Files given on the command line, by the desktop (a file manager's "Open
// with"), or by a later launch, which GApplication forwards here. The page
// takes them when it starts or when told; it decides what opening means.
void on_open(GApplication* gapp, GFile** files, gint n, const gchar*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->closing) return;
  for (gint i = 0; i < n; ++i) {
    gchar* path = g_file_get_path(files[i]);
    if (path) app->opened.emplace_back(path);
    else g_warning("only local files can be opened");
    g_free(path);
  }
  const bool had_window = app->window != nullptr;
  on_activate(gapp, data);
  if (had_window) {
    if (GTK_IS_WINDOW(app->window)) gtk_window_present(GTK_WINDOW(app->window));
    app->events.emit("files-opened", tl::Json::object());
  }
}

}  // namespace

int main(int argc, char** argv) {
  trace("main");
  tl::app::prefer_cpu_painting_without_gpu();
  g_set_application_name("Tallyleaf");
  auto app = std::make_unique<App>();
  // WebKitWebDriver announces itself through this variable when it starts the
  // program; WebKit opens its inspector server on it.
  app->automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  // Files are arguments, not options: the program has no options of its own.
  app->gtk = gtk_application_new(tl::platform::kAppId, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app->gtk, "startup", G_CALLBACK(on_startup), app.get());
  g_signal_connect(app->gtk, "activate", G_CALLBACK(on_activate), app.get());
  g_signal_connect(app->gtk, "open", G_CALLBACK(on_open), app.get());
  int status = g_application_run(G_APPLICATION(app->gtk), argc, argv);
  bool restart = app->restart;

  // The window is gone: end the long-running work and leave within about a
  // second, however long a chat or a child process would have taken.
  bool idle = !app->services ||
              app->services->shutdown(std::chrono::steady_clock::now() + std::chrono::milliseconds(800));
  if (!idle) {
    // A worker command is still inside a network read or a child's pipe.
    // It must not find its objects destroyed under it, so nothing is torn
    // down: the process ends here, its threads with it.
    std::fflush(nullptr);
    if (restart) execv(tl::app::program_to_restart().c_str(), argv);
    _exit(restart ? 1 : status);
  }

  // Nothing runs on a worker any more; the bridge's answers hold nothing of
  // it, and the services go first all the same.
  app->services.reset();
  app->bridge.reset();
  if (app->context) g_object_unref(app->context);
  g_object_unref(app->gtk);
  app.reset();

  if (restart) {
    execv(tl::app::program_to_restart().c_str(), argv);
    g_printerr("tallyleaf: restart failed\n");
    return 1;
  }
  return status;
}
