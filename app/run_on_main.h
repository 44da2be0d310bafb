#pragma once
// Runs a function on the GTK main thread's next turn; callable from any
// thread. Everything that touches the window or the web view goes through it.
#include <glib.h>

#include <functional>
#include <utility>

namespace tl::app {

inline void run_on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tl::app
