#pragma once
// Files dropped on the window. WebKit never tells the page a dropped file's
// path, so the window takes drops of file lists itself and sends the page
// "window-drag" events: {"kind":"enter"|"over"|"leave"} and, for a drop,
// {"kind":"drop","paths":[absolute paths],"skipped":[what was not a file]}.
#include <webkit2/webkit2.h>

#include "app/dropped_uris.h"
#include "core/event_sink.h"

namespace tl::app {

// Makes `view` take file drops instead of WebKit (which would navigate to a
// dropped file). Drags that start inside the page or carry no file list are
// left to WebKit.
void attach_drop_target(WebKitWebView* view, EventSink& events);

}  // namespace tl::app
