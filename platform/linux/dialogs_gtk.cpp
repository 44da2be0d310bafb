/*
 * Shows GTK file choosers and message boxes without waiting for the answer, which arrives later
 * through the "response" signal. The caller's callback travels as a heap object in the signal's
 * user data. The response handler moves the callback out, frees that object, lets go of the dialog
 * and calls the callback last. Message and confirm boxes share show_box and one handler.
 */
#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <utility>

namespace tl::platform {
namespace {

template <class F>
struct Pending {
  F done;
};

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<Pending<std::function<void(std::optional<std::vector<std::string>>)>>*>(data);
  std::optional<std::vector<std::string>> result;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Made non-empty only on acceptance, so cancelling or closing the dialog leaves nullopt.
    result.emplace();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      // Both the strings and the list belong to the caller, so each name is copied and freed here
      // and the list after the loop.
      result->emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  // Taken out before `pending` is deleted and run last, so the callback may open another dialog
  // without this one still being around.
  auto done = std::move(pending->done);
  delete pending;
  g_object_unref(dialog);
  done(std::move(result));
}

struct BoxPending {
  std::function<void(bool)> done;
};

void on_box_response(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<BoxPending*>(data);
  auto done = std::move(pending->done);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Any response but OK, closing the window included, counts as false.
  done(response == GTK_RESPONSE_OK);
}

void show_box(WindowHandle parent, GtkMessageType type, GtkButtonsType buttons, const std::string& title,
              const std::string& message, std::function<void(bool)> done) {
  // The message goes in through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL, type, buttons,
                                             "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Makes the Enter key choose OK.
  if (buttons == GTK_BUTTONS_OK_CANCEL) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), new BoxPending{std::move(done)});
  gtk_widget_show(dialog);
}

}  // namespace

void show_open_dialog(WindowHandle parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
  // This is no widget and has no parent to own it; the reference returned here is held until
  // on_chooser_response drops it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  // The answer is read as file names, so places without a local path are kept out.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Start where the caller asks (its own folder), else at home rather than in
  // "Recent", which is empty on a new machine and offers no folders.
  bool started = !options.folder.empty() &&
                 g_file_test(options.folder.c_str(), G_FILE_TEST_IS_DIR) &&
                 gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.folder.c_str());
  if (!started) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  auto* pending = new Pending<std::function<void(std::optional<std::vector<std::string>>)>>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_message(WindowHandle parent, const std::string& title, const std::string& message,
                  std::function<void()> done) {
  // The box has one button, so the answer is dropped and closing it in another way calls `done`
  // too.
  show_box(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, message, [done = std::move(done)](bool) { done(); });
}

void show_confirm(WindowHandle parent, const std::string& title, const std::string& message,
                  std::function<void(bool)> done) {
  show_box(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, title, message, std::move(done));
}

}  // namespace tl::platform
