#include "app/print_window.h"

#include <string>

#include "platform/opener.h"

namespace tl::app {
namespace {

constexpr int kPrintWidth = 900, kPrintHeight = 1000;
constexpr const char* kPrintMessage = "tallyleafPrint";
// The title of the page in a print window, as the print request names it.
constexpr const char* kTitleKey = "tallyleaf-print-title";
// The folder "Print to File" starts in: the printed document's own.
constexpr const char* kFolderKey = "tallyleaf-print-folder";
// Set on the views of print windows: their window closes once printing ends.
constexpr const char* kPrintWindowKey = "tallyleaf-print-window";

struct PrintWindows {
  GtkWindow* parent = nullptr;
  WebKitWebView* newest = nullptr;  // weak: cleared when its window goes
};

// The file name a PDF of a page titled `title` is offered under: the title
// up to its last extension ("Essay.tldoc" -> "Essay").
std::string print_file_stem(const char* title) {
  std::string stem = title ? title : "";
  if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  // A name, not a path: the dialog puts it in the folder the user picks.
  for (char& c : stem)
    if (c == '/') c = '_';
  return stem.find_first_not_of(" .") == std::string::npos ? "Document" : stem;
}

void close_print_window(WebKitPrintOperation* operation, gpointer data) {
  g_signal_handlers_disconnect_by_func(operation, reinterpret_cast<gpointer>(close_print_window), data);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(data));
  // Later, so the operation finishes its own work with the view first.
  if (gtk_widget_is_toplevel(top))
    g_idle_add(
        [](gpointer w) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(w));
          g_object_unref(w);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(top));
}

// The system's print dialog over the window that asked, with a PDF named
// after the page.
void run_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
  settings = settings ? gtk_print_settings_copy(settings) : gtk_print_settings_new();
  if (!gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME)) {
    const char* title = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kTitleKey));
    if (!title || !*title) title = webkit_web_view_get_title(view);
    std::string stem = print_file_stem(title);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, stem.c_str());
  }
  // Without a folder, GTK's "Print to File" writes into the program's
  // working folder; the document's own folder is where its exports go.
  const char* folder = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kFolderKey));
  // GTK 3's file printer joins this folder and the base name as file names
  // (a URI here leaves it with no file to write).
  if (folder && g_path_is_absolute(folder) && g_file_test(folder, G_FILE_TEST_IS_DIR))
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, folder);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  if (parent) gtk_window_present(parent);
  bool print_window = g_object_get_data(G_OBJECT(view), kPrintWindowKey) != nullptr;
  if (print_window) {
    // A print window has done its job once the printout is handed over (or
    // the dialog was cancelled): it closes then, instead of lingering.
    g_signal_connect(operation, "finished", G_CALLBACK(close_print_window), view);
  }
  WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation, parent);
  if (print_window && response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) close_print_window(operation, view);
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  run_print_dialog(view, operation);
  return TRUE;
}

// The page asks for its print window to be printed by a message rather than
// by that window's print(): WebKit ignores print() in a window under
// automation (the end-to-end tests), and print() would hold the page's
// thread while the dialog is open. The dialog runs once the message has
// been taken.
gboolean print_later(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (gtk_widget_get_parent(GTK_WIDGET(view))) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    run_print_dialog(view, operation);
    g_object_unref(operation);
  }
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

// Prints the newest print window, if it is still open; nothing else. The
// message carries the page's title, which the window may not have heard yet.
void on_print_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* windows = static_cast<PrintWindows*>(data);
  if (!windows->newest) return;
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // A title, or { title, folder }.
  JSCValue* title = jsc_value_is_object(value) ? jsc_value_object_get_property(value, "title") : g_object_ref(value);
  if (jsc_value_is_string(title))
    g_object_set_data_full(G_OBJECT(windows->newest), kTitleKey, jsc_value_to_string(title), g_free);
  g_object_unref(title);
  if (jsc_value_is_object(value)) {
    JSCValue* folder = jsc_value_object_get_property(value, "folder");
    if (jsc_value_is_string(folder))
      g_object_set_data_full(G_OBJECT(windows->newest), kFolderKey, jsc_value_to_string(folder), g_free);
    g_object_unref(folder);
  }
  g_idle_add(print_later, g_object_ref(windows->newest));
}

// The print window stays on what the page wrote into it; a link the user
// follows there opens in the browser, as in the main window.
gboolean on_print_window_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (target.empty() || target == "about:blank") &&
      !webkit_navigation_action_is_user_gesture(action))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) && tl::platform::is_openable_url(target)) {
    if (auto r = tl::platform::open_url(target); !r) g_warning("cannot open %s: %s", target.c_str(), r.error().c_str());
  }
  return TRUE;
}

GtkWidget* no_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

void on_ready_to_show(WebKitWebView* view, gpointer window) {
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// A blank window for the page to write into; anything else it asks to open
// is refused. WebKit gives a window opened by the page the page's own
// settings and content (the same origin, the same bridge), as it does a
// frame of the page: what runs there is the page's own script.
GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  auto* windows = static_cast<PrintWindows*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && *uri && g_strcmp0(uri, "about:blank") != 0) return nullptr;

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  g_object_set_data(G_OBJECT(view), kPrintWindowKey, GINT_TO_POINTER(1));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Print view");
  gtk_window_set_role(GTK_WINDOW(window), "print");
  gtk_window_set_default_size(GTK_WINDOW(window), kPrintWidth, kPrintHeight);
  gtk_window_set_transient_for(GTK_WINDOW(window), windows->parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  if (windows->newest) g_object_remove_weak_pointer(G_OBJECT(windows->newest), (gpointer*)&windows->newest);
  windows->newest = view;
  g_object_add_weak_pointer(G_OBJECT(view), (gpointer*)&windows->newest);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_print_window_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(no_window), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), window);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), window);
  g_signal_connect(view, "close", G_CALLBACK(on_close), window);
  return GTK_WIDGET(view);
}

}  // namespace

void attach_print_windows(WebKitWebView* view, GtkWindow* parent) {
  // One per process, as the window is.
  auto* windows = new PrintWindows{parent};
  g_signal_connect(view, "create", G_CALLBACK(on_create), windows);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, (std::string("script-message-received::") + kPrintMessage).c_str(),
                   G_CALLBACK(on_print_message), windows);
  webkit_user_content_manager_register_script_message_handler(content, kPrintMessage);
}

}  // namespace tl::app
