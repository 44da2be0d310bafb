// A window that offers the file URIs given on its command line as a drag
// of text/uri-list, the way a file manager does. The documents tests press
// on it with xdotool and release over the program's window.
#include <gtk/gtk.h>

static char** uris;

static void on_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                   gpointer user) {
  (void)widget, (void)context, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  uris = argv + 1;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "tallyleaf-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 160, 120);
  gtk_window_move(GTK_WINDOW(win), 1700, 1000);
  GtkWidget* button = gtk_button_new_with_label("drag me");
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_get), NULL);
  gtk_container_add(GTK_CONTAINER(win), button);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
