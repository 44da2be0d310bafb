#include "app/bridge.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/origin.h"
#include "app/run_on_main.h"
#include "app/secret_token.h"

namespace tl::app {
namespace {

// A string property of a message object; nothing when absent or not a string.
std::optional<std::string> property_string(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  g_object_unref(value);
  return out;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Owns one pending reply until it is answered.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    if (!answered) answer(fail("the program dropped this request"));
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void answer(const Result<Json>& result) {
    answer_text(result ? Result<std::string>(dump(*result)) : Result<std::string>(fail(result.error())));
  }
  // The command's JSON text goes into the reply as it is, without building
  // a value tree for it again, and is wrapped where it lies: a listing of a
  // large workspace runs to megabytes, and this runs on the window's loop.
  void answer_text(Result<std::string> result) {
    if (answered) return;
    answered = true;
    std::string body;
    if (result) {
      body = std::move(*result);
      body.insert(0, "{\"ok\":");
      body.push_back('}');
    } else {
      body = "{\"err\":" + dump(Json(result.error())) + "}";
    }
    JSCValue* value = jsc_value_new_string(context, body.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// The key, the asset and media bases and whether a GPU draws the window, in
// the top frame of the app's own pages only.
std::string globals_script(const std::string& key, const std::string& media_base, bool gpu) {
  Json globals = {{"key", key}, {"assetBase", std::string(kAssetBase)}, {"mediaBase", media_base}, {"gpu", gpu}};
  return "Object.defineProperty(window, '__TALLYLEAF__', {value: Object.freeze(" + dump(globals) +
         "), writable: false, configurable: false});";
}

// The opener's page script: links meant for a new window, and links clicked
// with Ctrl or Shift, open in the browser when they are web, mail or phone
// links.
constexpr const char* kLinkScript = R"JS((() => {
  const open = (url) => {
    const t = window.__TALLYLEAF__;
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallyleaf;
    if (t && h) h.postMessage({ key: t.key, cmd: "plugin:open_url", args: { url } });
  };
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented) return;
    const a = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!a) return;
    const newWindow = e.button === 0 && !e.metaKey && !e.altKey && a.target === "_blank";
    if (!newWindow && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(a.href, document.baseURI); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    open(url.href);
  });
})();)JS";

}  // namespace

Bridge::Bridge(Services& services) : services_(services) {
  auto key = random_secret();
  if (!key) throw std::runtime_error("no randomness for the bridge key");
  key_ = std::move(*key);
}

void Bridge::attach(WebKitWebView* view, const std::string& media_base, bool gpu) {
  view_ = view;
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  std::string pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  for (const std::string& source : {globals_script(key_, media_base, gpu), std::string(kLinkScript)}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(ucm, "script-message-with-reply-received::tallyleaf", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tallyleaf", nullptr);
#ifdef TALLYLEAF_TEST_HOOKS
  // Benchmarks only: the cheapest possible handler, as the baseline for the
  // bridge's round trip.
  g_signal_connect(ucm, "script-message-with-reply-received::tallyleafEcho",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tallyleafEcho", nullptr);
#endif
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* self = static_cast<Bridge*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Respond respond = [pending](Result<Json> result) { pending->answer(result); };
  RespondText respond_text = [pending](Result<std::string> result) { pending->answer_text(std::move(result)); };

  // Only the app's own page may talk to the program, and only with the key
  // that was put into its top frame.
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    respond(fail("refused: the window is not showing Tallyleaf"));
    return TRUE;
  }
  // Read straight off the message object: only "args" is turned into JSON.
  auto key = jsc_value_is_object(value) ? property_string(value, "key") : std::nullopt;
  if (!key || !same_secret(*key, self->key_)) {
    respond(fail("refused: this frame may not call Tallyleaf"));
    return TRUE;
  }
  auto cmd = property_string(value, "cmd");
  if (!cmd) {
    respond(fail("request has no \"cmd\" string"));
    return TRUE;
  }
  Json args = Json::object();
  JSCValue* given = jsc_value_object_get_property(value, "args");
  if (!jsc_value_is_undefined(given) && !jsc_value_is_null(given)) {
    args = Json();
    if (jsc_value_is_object(given) && !jsc_value_is_array(given)) {
      if (char* text = jsc_value_to_json(given, 0)) {
        args = Json::parse(text, nullptr, false);
        g_free(text);
      }
    }
    if (!args.is_object()) {
      g_object_unref(given);
      respond(fail("\"args\" must be a JSON object"));
      return TRUE;
    }
  }
  g_object_unref(given);
  self->handle(*cmd, std::move(args), std::move(respond_text));
  return TRUE;
}

void Bridge::handle(const std::string& name, Json args, RespondText respond_text) {
  // A worker command's answer holds nothing of the bridge, so the bridge may
  // go first. Its copy of the reply is moved along from there, never copied,
  // so its last owner is the main thread (WebKit objects are not to be
  // released elsewhere); once the main loop has ended it is never answered.
  // The events the command emitted reach the page before its answer.
  auto from_worker = [respond = respond_text, flush = before_worker_answer_](Result<std::string> result) mutable {
    run_on_main([respond = std::move(respond), flush = std::move(flush), result = std::move(result)]() mutable {
      if (flush) flush();
      respond(std::move(result));
    });
  };
  services_.dispatch(name, std::move(args), std::move(respond_text), std::move(from_worker));
}

WindowEvents::~WindowEvents() {
  alive_->owner = nullptr;
  std::lock_guard lock(mutex_);
  if (source_) g_source_remove(source_);
  if (view_) g_object_unref(view_);
}

void WindowEvents::attach(WebKitWebView* view) {
  std::lock_guard lock(mutex_);
  view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
}

void WindowEvents::emit(const std::string& event, const Json& payload) {
  // Written out directly: an array built around the payload would copy it
  // (a terminal chunk of up to 64 KiB).
  std::string entry = "[" + dump(Json(event)) + "," + dump(payload) + "]";
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(entry));
  if (!source_ && in_flight_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, this, nullptr);
}

void WindowEvents::deliver_now() {
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    if (source_) g_source_remove(source_);
    source_ = 0;
  }
  flush();
}

gboolean WindowEvents::on_flush(gpointer data) {
  static_cast<WindowEvents*>(data)->flush();
  return G_SOURCE_REMOVE;
}

void WindowEvents::on_delivered(GObject* view, GAsyncResult* result, gpointer token) {
  std::unique_ptr<std::shared_ptr<Alive>> alive(static_cast<std::shared_ptr<Alive>*>(token));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  if (error) g_error_free(error);
  WindowEvents* self = (*alive)->owner;
  if (!self) return;
  std::lock_guard lock(self->mutex_);
  if (self->in_flight_ > 0) --self->in_flight_;
  if (self->in_flight_ == 0 && !self->queue_.empty() && !self->source_)
    self->source_ = g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, self, nullptr);
}

void WindowEvents::flush() {
  std::vector<std::string> batch;
  WebKitWebView* view;
  {
    std::lock_guard lock(mutex_);
    source_ = 0;
    batch.swap(queue_);
    view = view_;
  }
  if (batch.empty() || !view) return;
  // Events carry the user's data (terminal output, chat replies): only the
  // app's own page gets them.
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_app_uri(uri)) return;
  std::size_t size = 2;
  for (const std::string& entry : batch) size += entry.size() + 1;
  std::string text;
  text.reserve(size);
  text.push_back('[');
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i) text.push_back(',');
    text += batch[i];
  }
  text.push_back(']');
  // One constant function body, the batch passed as an argument: the engine
  // compiles the body once.
  static constexpr const char* kBody =
      "const d = window.__tallyleafDispatch; if (typeof d === 'function') d(JSON.parse(batch));";
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "batch", g_variant_new_string(text.c_str()));
  {
    std::lock_guard lock(mutex_);
    ++in_flight_;
  }
  webkit_web_view_call_async_javascript_function(view, kBody, -1, g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, on_delivered, new std::shared_ptr<Alive>(alive_));
}

}  // namespace tl::app
