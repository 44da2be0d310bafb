// Loaded into the window's web process: hands a terminal session's output to
// the app's page as bytes (a Uint8Array), without turning it into JSON and a
// script call. Messages come only from the program itself.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

// The app's own pages (the window's origin; a development build's pages
// come from elsewhere and keep the events).
constexpr const char* kAppPrefix = "tallyleaf://localhost/";

bool is_app_page(const char* uri) { return uri && std::strncmp(uri, kAppPrefix, std::strlen(kAppPrefix)) == 0; }

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "tallyleaf:pty-output") != 0) return FALSE;
  const char* uri = webkit_web_page_get_uri(page);
  if (!is_app_page(uri)) return TRUE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(uay)"))) return TRUE;
  guint32 id = 0;
  GVariant* bytes = nullptr;
  g_variant_get(params, "(u@ay)", &id, &bytes);
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);

  // Deprecated for new code, but still the one way to reach the page's own
  // world from a message.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* deliver = jsc_context_get_value(context, "__tallyleafPtyOutput");
  if (jsc_value_is_function(deliver)) {
    // An empty message marks the end of the session's output.
    JSCValue* chunk;
    if (size == 0) {
      chunk = jsc_value_new_null(context);
    } else {
      // Copied into the engine's own memory: an array buffer over outside
      // memory is refused in a hardened web process.
      chunk = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
      gsize length = 0;
      if (void* into = jsc_value_typed_array_get_data(chunk, &length); into && length == size) std::memcpy(into, data, size);
    }
    JSCValue* result = jsc_value_function_call(deliver, G_TYPE_UINT, id, JSC_TYPE_VALUE, chunk, G_TYPE_NONE);
    g_object_unref(result);
    g_object_unref(chunk);
  }
  g_variant_unref(bytes);
  g_object_unref(deliver);
  g_object_unref(context);
  return TRUE;
}

// Tells the app's page, before its scripts run, that its terminals' output
// can come as bytes; without this extension it asks for events.
void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_app_page(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* yes = jsc_value_new_boolean(context, TRUE);
  jsc_context_set_value(context, "__tallyleafPtyBytes", yes);
  g_object_unref(yes);
  g_object_unref(context);
  (void)page;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
}
