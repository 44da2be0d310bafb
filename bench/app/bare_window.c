/* The baseline for the window benchmarks: a bare WebKitGTK window of the
 * same size loading one static page, with nothing of Tallyleaf in it. The
 * page draws a dark bar where the shell's first sidebar header appears, so
 * both programs are timed to the same pixel. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title></head>"
    "<body style='margin:0;background:#f4efe6;font-family:sans-serif'>"
    "<div style='position:absolute;left:22px;top:136px;width:220px;height:28px;background:#111'></div>"
    "<p style='position:absolute;left:260px;top:136px'>A static page.</p></body></html>";

static void on_activate(GtkApplication *app, gpointer data) {
  (void)data;
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
}

int main(int argc, char **argv) {
  GtkApplication *app = gtk_application_new("app.tallyleaf.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
