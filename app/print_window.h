#pragma once
// Windows the page opens with window.open, and printing. The page opens a
// window only for the document editor's print view: a blank window it
// writes the printout into, then asks for it to be printed with the message
// `tallyleafPrint`. Such a window shows what the page wrote and nothing
// else: it cannot navigate or open windows of its own. The message, and
// window.print() in any window, bring up the system print dialog (which
// also saves PDFs).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tl::app {

// Lets `view` (the program's web view, inside `parent`) open print windows
// and print through the system dialog.
void attach_print_windows(WebKitWebView* view, GtkWindow* parent);

}  // namespace tl::app
