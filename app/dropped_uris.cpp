/*
 * Sorts the entries of a dropped URI list into local paths and skipped URIs, keeping the list's
 * order within both. GLib parses and decodes each URI; the host check then decides whether the
 * resulting path belongs to this machine.
 */
#include "app/dropped_uris.h"

#include <glib.h>

namespace tl::app {
namespace {

bool is_this_machine(const char* host, std::string_view this_host) {
  if (!host || !*host) return true;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  // The copy supplies the terminating zero that a string_view need not have.
  return !this_host.empty() && g_ascii_strcasecmp(host, std::string(this_host).c_str()) == 0;
}

}  // namespace

DroppedPaths paths_from_uris(const std::vector<std::string>& uris, std::string_view this_host) {
  DroppedPaths out;
  for (const auto& uri : uris) {
    if (uri.empty() || uri[0] == '#') continue;  // comment lines of the list
    GError* error = nullptr;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, &error);
    // A URI that GLib cannot convert leaves `path` null, so it is skipped just like one with a
    // foreign host.
    if (path && is_this_machine(host, this_host)) out.paths.emplace_back(path);
    else out.skipped.push_back(uri);
    g_free(path);
    g_free(host);
    g_clear_error(&error);
  }
  return out;
}

DroppedPaths paths_from_uris(const std::vector<std::string>& uris) {
  return paths_from_uris(uris, g_get_host_name());
}

}  // namespace tl::app
