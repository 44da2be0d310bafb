/*
 * Four signal handlers on the view share one heap-allocated DropState. Motion accepts the drag and
 * reports its progress, drop only requests the data, and the data handler turns the received URIs
 * into paths, emits the result and ends the drag. A drag that a handler does not claim returns
 * early with the emission still running, so WebKit's own handling follows. The event sink is held
 * by pointer and must outlive the view's drag signals.
 */
#include "app/drop_target.h"

#include <gtk/gtk.h>

#include "base/json.h"

namespace tl::app {
namespace {

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kEvent = "window-drag";

struct DropState {
  EventSink* events = nullptr;
  // True from "enter" until the next "leave" or drop, so the page gets one "enter" per visit
  // however many motions follow.
  bool inside = false;
};

void send(DropState* st, const char* kind) {
  st->events->emit(kEvent, Json{{"kind", kind}});
}

// Ours when it comes from outside the page and offers a file list.
bool is_ours(GtkWidget* widget, GdkDragContext* context) {
  // GTK gives null here for a drag from another program, which therefore passes this test.
  if (gtk_drag_get_source_widget(context) == widget) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!is_ours(widget, context)) return FALSE;
  auto* st = static_cast<DropState*>(data);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!st->inside) {
    st->inside = true;
    send(st, "enter");
  }
  // The first motion sends "enter" and then "over"; later ones send "over" alone.
  send(st, "over");
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* st = static_cast<DropState*>(data);
  // GTK sends a leave before every drop as well.
  if (!st->inside || !is_ours(widget, context)) return;
  // Cleared before the drop too, so a dropped file reaches the page as "leave" followed by "drop".
  st->inside = false;
  send(st, "leave");
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_ours(widget, context)) return FALSE;
  // The data arrives later, in on_data. Returning TRUE claims the drop, which obliges on_data to
  // call gtk_drag_finish.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  if (gtk_drag_get_source_widget(context) == widget) return;
  // Data that was requested as another type is left to WebKit.
  if (gtk_selection_data_get_target(selection) != gdk_atom_intern_static_string(kUriList)) return;
  auto* st = static_cast<DropState*>(data);
  std::vector<std::string> uris;
  // Null when the selection holds no URIs; the event is still sent and the drag still finished.
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  DroppedPaths dropped = paths_from_uris(uris);
  st->inside = false;
  st->events->emit(kEvent, Json{{"kind", "drop"}, {"paths", dropped.paths}, {"skipped", dropped.skipped}});
  // Success, and no deletion at the source, since the drag was accepted as a copy.
  gtk_drag_finish(context, TRUE, FALSE, time);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

}  // namespace

void attach_drop_target(WebKitWebView* view, EventSink& events) {
  auto* st = new DropState{&events, false};
  GtkWidget* w = GTK_WIDGET(view);
  // Connected before WebKit's class handlers run (signals run user handlers
  // first for RUN_LAST signals), and each stops the emission when it acts.
  g_signal_connect(w, "drag-motion", G_CALLBACK(on_motion), st);
  g_signal_connect(w, "drag-leave", G_CALLBACK(on_leave), st);
  g_signal_connect(w, "drag-drop", G_CALLBACK(on_drop), st);
  g_signal_connect(w, "drag-data-received", G_CALLBACK(on_data), st);
  // The view owns the state from here. Attach once per view: setting this key again would delete
  // the state that the earlier handlers still use.
  g_object_set_data_full(G_OBJECT(view), "tallyleaf-drop-target", st, [](gpointer p) { delete static_cast<DropState*>(p); });
}

}  // namespace tl::app
