#include "app/uri_schemes.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/embedded_assets.h"
#include "app/origin.h"

namespace tl::app {
namespace {

// Largest slice answered to one range request; players ask for the rest.
constexpr std::uint64_t kMaxRangeSlice = 4u << 20;

std::string origin_string(std::string_view s) { return std::string(s); }

void finish_error(WebKitURISchemeRequest* request, unsigned status, const char* text) {
  GBytes* bytes = g_bytes_new(text, std::char_traits<char>::length(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kAssetPolicy).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_app(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* asset = find_embedded_asset(path);
  if (!asset) return finish_error(request, 404, "not found");
  auto body = inflate_asset(*asset);
  if (!body) return finish_error(request, 500, "damaged asset");

  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  std::string type = content_type_for(path);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The header list replaces the content type set above, so it is in both.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scope = *static_cast<const AssetScope*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0)
    return finish_error(request, 405, "method not allowed");
  const char* url_path = webkit_uri_scheme_request_get_path(request);
  auto requested = decode_asset_path(url_path ? url_path : "");
  if (!requested) return finish_error(request, 400, "bad path");
  auto path = scope.resolve(*requested);
  if (!path) return finish_error(request, 403, "forbidden");

  // Opened without following a final link: the canonical path has none, so
  // one appearing now means the file was swapped since the check.
  int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return finish_error(request, 404, "not found");
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return finish_error(request, 404, "not a file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);

  RangeRequest range;
  if (SoupMessageHeaders* req_headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(req_headers, "Range")) range = parse_range(value, size);
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kAssetPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin_string(kAppOrigin).c_str());

  if (range.kind == RangeKind::Unsatisfiable) {
    close(fd);
    std::string content_range = "bytes */" + std::to_string(size);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
    GInputStream* stream = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
    webkit_uri_scheme_response_set_status(response, 416, nullptr);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }

  GInputStream* stream = nullptr;
  std::uint64_t length = size;
  unsigned status = 200;
  if (range.kind == RangeKind::Satisfiable) {
    std::uint64_t start = range.range.start;
    std::uint64_t end = std::min(range.range.end, start + kMaxRangeSlice - 1);
    length = end - start + 1;
    auto* slice = static_cast<char*>(g_malloc(length));
    std::uint64_t got = 0;
    while (got < length) {
      ssize_t n = pread(fd, slice + got, length - got, static_cast<off_t>(start + got));
      if (n <= 0) break;
      got += static_cast<std::uint64_t>(n);
    }
    close(fd);
    if (got != length) {
      g_free(slice);
      soup_message_headers_unref(headers);
      return finish_error(request, 500, "read failed");
    }
    stream = g_memory_input_stream_new_from_data(slice, static_cast<gssize>(length), g_free);
    status = 206;
    std::string content_range =
        "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
  } else {
    stream = g_unix_input_stream_new(fd, TRUE);
  }

  std::string type = content_type_for(path->filename().string());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_app, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
}

void register_asset_scheme(WebKitWebContext* context, const AssetScope& scope) {
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve_asset,
                                         const_cast<AssetScope*>(&scope), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
}

}  // namespace tl::app
