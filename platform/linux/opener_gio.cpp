/*
 * Turns a link or a path into a URI and passes it through GIO to the desktop's default handler.
 * Both open functions and the fallback of reveal_path end in launch, which converts a GError into
 * a failed Result. open_url has to pass is_openable_url first, while the path functions build
 * their own URI and go to launch without that scheme check.
 */
#include "platform/opener.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace tl::platform {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

Result<void> launch(const char* uri) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &raw)) {
    // GIO leaves the GError to the caller; the guard releases it once the return value has been
    // built.
    std::unique_ptr<GError, GErrorFree> err(raw);
    return fail(err ? err->message : "no application can open this");
  }
  return {};
}

}  // namespace

bool is_openable_url(const std::string& url) {
  std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(url.c_str()), g_free);
  // A plain name such as "notes.txt" has no scheme and is refused here.
  if (!scheme) return false;
  std::string s = scheme.get();
  // Schemes are case-insensitive, so "HTTPS:" has to match "https"; g_ascii_tolower does not
  // depend on the locale.
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

Result<void> open_url(const std::string& url) {
  if (!is_openable_url(url)) return fail("only http, https, mailto and tel links can be opened");
  return launch(url.c_str());
}

Result<void> open_path(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::path(path).is_absolute()) return fail("not an absolute path: " + path);
  if (!std::filesystem::exists(path, ec)) return fail("No such file or directory (os error 2)");
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
  return launch(uri.get());
}

Result<void> reveal_path(const std::string& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
  // The freedesktop file-manager interface selects the item in its folder.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    // The "^as" format reads a null-terminated C array, hence the trailing nullptr.
    const char* uris[] = {uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    // A null reply, from an error or no answer within 5000 ms, falls through to opening the parent
    // folder.
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
  }
  std::unique_ptr<GFile, decltype(&g_object_unref)> parent(g_file_get_parent(file.get()), g_object_unref);
  // The root folder has no parent.
  if (!parent) return fail("no folder to show");
  std::unique_ptr<char, decltype(&g_free)> parent_uri(g_file_get_uri(parent.get()), g_free);
  return launch(parent_uri.get());
}

}  // namespace tl::platform
