// Loaded into the window's web process: reads a terminal session's output
// pipe, which the program hands over, and gives the app's page each read as
// bytes (a Uint8Array). The output never passes through the program's own
// loop, JSON or a script call on its way to the page.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>

namespace {

// The app's own pages (the window's origin; a development build's pages
// come from elsewhere and keep the events).
constexpr const char* kAppPrefix = "tallyleaf://localhost/";
// One read's most: a session's pipe holds about a window of output.
constexpr gsize kMaxRead = 1 << 20;

WebKitWebExtension* g_extension = nullptr;

bool is_app_page(const char* uri) { return uri && std::strncmp(uri, kAppPrefix, std::strlen(kAppPrefix)) == 0; }

struct Stream {
  guint64 page;
  guint32 id;
};

// Calls the page's __tallyleafPtyOutput(id, bytes), or (id, null) at the end.
void deliver(WebKitWebPage* page, guint32 id, const char* data, gsize size) {
  // Deprecated for new code, but still the one way to reach the page's own
  // world outside a script call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* take = jsc_context_get_value(context, "__tallyleafPtyOutput");
  if (jsc_value_is_function(take)) {
    JSCValue* chunk;
    if (!data) {
      chunk = jsc_value_new_null(context);
    } else {
      // Copied into the engine's own memory: an array buffer over outside
      // memory is refused in a hardened web process.
      chunk = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
      gsize length = 0;
      if (void* into = jsc_value_typed_array_get_data(chunk, &length); into && length == size)
        std::memcpy(into, data, size);
    }
    JSCValue* result = jsc_value_function_call(take, G_TYPE_UINT, id, JSC_TYPE_VALUE, chunk, G_TYPE_NONE);
    g_object_unref(result);
    g_object_unref(chunk);
  }
  g_object_unref(take);
  g_object_unref(context);
}

gboolean on_readable(gint fd, GIOCondition, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, stream->page);
  // The page went elsewhere: its session's output has nowhere to go.
  bool gone = !page || !is_app_page(webkit_web_page_get_uri(page));
  static char buffer[kMaxRead];
  gsize got = 0;
  bool ended = gone;
  while (!ended && got < kMaxRead) {
    ssize_t n = ::read(fd, buffer + got, kMaxRead - got);
    if (n > 0) {
      got += static_cast<gsize>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    ended = true;  // the end of the session's output, or the pipe failed
  }
  if (got) deliver(page, stream->id, buffer, got);
  if (!ended) return G_SOURCE_CONTINUE;
  if (!gone) deliver(page, stream->id, nullptr, 0);
  ::close(fd);
  delete stream;
  return G_SOURCE_REMOVE;
}

// "tallyleaf:pty-stream" (u id) with the reading end of the session's pipe.
gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "tallyleaf:pty-stream") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!is_app_page(webkit_web_page_get_uri(page)) || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(u)")) ||
      !fds || g_unix_fd_list_get_length(fds) != 1)
    return TRUE;
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  guint32 id = 0;
  g_variant_get(params, "(u)", &id);
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable,
                new Stream{webkit_web_page_get_id(page), id});
  return TRUE;
}

// Tells the app's page, before its scripts run, that its terminals' output
// can come as bytes; without this extension it asks for events.
void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_app_page(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* yes = jsc_value_new_boolean(context, TRUE);
  jsc_context_set_value(context, "__tallyleafPtyBytes", yes);
  g_object_unref(yes);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
}
