#include "app/terminal_output.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>

#include "app/origin.h"

namespace tl::app {
namespace {

// At most this much per message: the pipe holds about a window of output.
constexpr std::size_t kMaxMessage = 1 << 20;

}  // namespace

struct TerminalOutput::Watch {
  TerminalOutput* owner;
  std::uint32_t id;
  UniqueFd reader;
  guint source = 0;
};

TerminalOutput::TerminalOutput() = default;

TerminalOutput::~TerminalOutput() {
  for (auto& [id, w] : watches_)
    if (w->source) g_source_remove(w->source);
  if (view_) g_object_unref(view_);
}

void TerminalOutput::attach(WebKitWebView* view) { view_ = WEBKIT_WEB_VIEW(g_object_ref(view)); }

void TerminalOutput::watch(std::uint32_t id, UniqueFd reader) {
  auto w = std::make_unique<Watch>(Watch{this, id, std::move(reader)});
  w->source = g_unix_fd_add(w->reader.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable,
                            w.get());
  watches_[id] = std::move(w);
}

gboolean TerminalOutput::on_readable(gint fd, GIOCondition, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  auto* buffer = static_cast<char*>(g_malloc(kMaxMessage));
  std::size_t got = 0;
  bool ended = false;
  while (got < kMaxMessage) {
    ssize_t n = ::read(fd, buffer + got, kMaxMessage - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    ended = true;  // the end of the session's output, or the pipe failed
    break;
  }
  TerminalOutput* self = w->owner;
  std::uint32_t id = w->id;
  if (got) {
    GBytes* bytes = g_bytes_new_take(g_realloc(buffer, got), got);
    self->send(id, bytes);
    g_bytes_unref(bytes);
  } else {
    g_free(buffer);
  }
  if (!ended) return G_SOURCE_CONTINUE;
  GBytes* end = g_bytes_new(nullptr, 0);
  self->send(id, end);
  g_bytes_unref(end);
  w->source = 0;
  self->watches_.erase(id);
  return G_SOURCE_REMOVE;
}

void TerminalOutput::send(std::uint32_t id, GBytes* bytes) {
  // The user's output goes only to the app's own page.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri || !is_app_uri(uri)) return;
  GVariant* params = g_variant_new("(u@ay)", id, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new("tallyleaf:pty-output", params), nullptr,
                                       nullptr, nullptr);
}

}  // namespace tl::app
