#pragma once
// The page's one road to the program (a script message handler with reply)
// and the program's road back (batched event delivery).
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/services.h"
#include "base/json.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace tl::app {

// Answers one bridge message; call exactly once, on the main thread.
using Respond = std::function<void(Result<Json>)>;
// The same, for an answer that is already JSON text.
using RespondText = std::function<void(Result<std::string>)>;

class Bridge {
 public:
  explicit Bridge(Services& services);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and injects the key (and the bases of the
  // asset and media URLs, and whether a GPU draws the window) into the top
  // frame of the app's own pages. Call before the first page loads.
  void attach(WebKitWebView* view, const std::string& media_base, bool gpu);

  const std::string& key() const { return key_; }

  // Runs on the main thread just before a worker command's answer goes to
  // the page: the events it emitted must reach the page before its answer.
  void before_worker_answer(std::function<void()> fn) { before_worker_answer_ = std::move(fn); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(const std::string& name, Json args, RespondText respond_text);

  Services& services_;
  std::string key_;
  WebKitWebView* view_ = nullptr;
  std::function<void()> before_worker_answer_;
};

// Events from any thread, queued and handed to the page in batches to the
// page's window.__tallyleafDispatch: one script call at a time, sent on the
// next main-loop turn; what arrives while the page is still handling one
// batch goes together in the next. A lone event is not held back, and a flood
// is not split into thousands of calls.
class WindowEvents : public EventSink {
 public:
  WindowEvents() = default;
  ~WindowEvents() override;
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  void attach(WebKitWebView* view);  // main thread
  void emit(const std::string& event, const Json& payload) override;
  // Hands queued events to the page now instead of at the next batch (main thread).
  void deliver_now();

 private:
  static gboolean on_flush(gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer token);
  void flush();

  // Tells a script call's completion whether this object still exists (both
  // happen on the main thread).
  struct Alive {
    WindowEvents* owner;
  };

  std::mutex mutex_;
  std::vector<std::string> queue_;  // each entry: ["name",payload]
  guint source_ = 0;
  int in_flight_ = 0;  // script calls the page has not finished yet
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>(this);
  WebKitWebView* view_ = nullptr;  // main thread only
};

}  // namespace tl::app
