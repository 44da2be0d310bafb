#include "platform/trash.h"

#include <gio/gio.h>

namespace tl::platform {

// The freedesktop trash: the item and a .trashinfo record with its original
// place go to the trash folder of its file system.
Result<void> move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (ok) return {};
  std::string message = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return fail(message);
}

}  // namespace tl::platform
