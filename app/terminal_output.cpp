#include "app/terminal_output.h"

#include <gio/gunixfdlist.h>

#include "app/origin.h"

namespace tl::app {

TerminalOutput::~TerminalOutput() {
  if (view_) g_object_unref(view_);
}

void TerminalOutput::attach(WebKitWebView* view) { view_ = WEBKIT_WEB_VIEW(g_object_ref(view)); }

void TerminalOutput::hand_over(std::uint32_t id, UniqueFd reader) {
  // The user's output goes only to the app's own page.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri || !is_app_uri(uri)) return;
  GUnixFDList* fds = g_unix_fd_list_new();
  // The list keeps a copy; ours closes with `reader`.
  if (g_unix_fd_list_append(fds, reader.get(), nullptr) < 0) {
    g_object_unref(fds);
    return;
  }
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list("tallyleaf:pty-stream", g_variant_new("(u)", id), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

}  // namespace tl::app
