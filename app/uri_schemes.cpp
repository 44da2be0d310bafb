/*
 * Answers the web view's requests for two custom URI schemes: one serves the program's embedded
 * files, inflated in memory, the other what prepare_asset_reply finds for the given scope.
 * Registration hands WebKit a handler with a pointer to the policy or the scope. For each request
 * the handler builds a body stream and a header list, finishes the request with them and drops its
 * own references. A missing or damaged embedded file and a failed range read end in finish_error,
 * while a reply without a descriptor sends its reason as the body.
 */
#include "app/uri_schemes.h"

#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/embedded_assets.h"
#include "app/origin.h"

namespace tl::app {
namespace {

// Finishes the request, so a caller must return straight after it. The text is copied into the
// bytes and need not outlive the call.
void finish_error(WebKitURISchemeRequest* request, unsigned status, const char* text) {
  GBytes* bytes = g_bytes_new(text, std::char_traits<char>::length(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kAssetPolicy).c_str());
  // An error must not be kept and shown again once the same address can be served.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the header list, which is why it is not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  const auto& policy = *static_cast<const std::string*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* asset = find_embedded_asset(path);
  if (!asset) return finish_error(request, 404, "not found");
  // Read from the environment once, by the first request that finds its asset.
  static const bool trace = std::getenv("TALLYLEAF_TRACE_STARTUP") != nullptr;
  auto t0 = std::chrono::steady_clock::now();
  auto body = inflate_asset(*asset);
  if (!body) return finish_error(request, 500, "damaged asset");
  if (trace)
    std::fprintf(stderr, "tallyleaf start-up: served %s (%zu bytes, inflated in %.2f ms)\n", path.c_str(), body->size(),
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

  // Moved to the heap so that the bytes can point into it without a second copy. WebKit may still
  // read the stream after this function returns; the string is deleted when the last reference to
  // the bytes goes.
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
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Reads `length` bytes at `offset`; empty when the file came up short.
GBytes* read_slice(int fd, std::uint64_t offset, std::uint64_t length) {
  // g_malloc(0) returns null, so an empty slice still gets a one-byte buffer.
  auto* slice = static_cast<char*>(g_malloc(length ? length : 1));
  std::uint64_t got = 0;
  while (got < length) {
    // One pread may return less than asked. With offset 100 and length 50, a first read of 30
    // bytes is followed by one for 20 bytes at 130.
    ssize_t n = pread(fd, slice + got, length - got, static_cast<off_t>(offset + got));
    // End of file or an error stops the loop, and the check below turns the shortfall into null.
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  if (got != length) {
    g_free(slice);
    return nullptr;
  }
  // The bytes now own the buffer and free it with g_free, so it is released here only on the
  // failure path.
  return g_bytes_new_take(slice, length);
}

// Takes one of three paths to a body: the open file streamed, a slice of it held in memory, or the
// reason text. An open descriptor in the reply belongs to this function, which closes it or passes
// it to a stream that does.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scope = *static_cast<const AssetScope*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* url_path = webkit_uri_scheme_request_get_path(request);
  const char* range = nullptr;
  if (SoupMessageHeaders* req_headers = webkit_uri_scheme_request_get_http_headers(request))
    range = soup_message_headers_get_one(req_headers, "Range");
  AssetReply reply = prepare_asset_reply(scope, url_path ? url_path : "", method ? method : "GET", range,
                                         kAppOrigin);

  GInputStream* stream = nullptr;
  // Holds for a reply without a descriptor; an open file replaces it with the length of its own
  // body.
  std::uint64_t length = reply.reason.size();
  if (reply.fd >= 0) {
    length = reply.length;
    if (reply.status == 200) {
      stream = g_unix_input_stream_new(reply.fd, TRUE);  // streamed, and closed with the stream
    } else {
      // A stream on the descriptor would run on to the end of the file, so a partial reply is cut
      // out first: offset 100 and length 50 give bytes 100 to 149.
      GBytes* bytes = read_slice(reply.fd, reply.offset, reply.length);
      // The slice is a copy, so the descriptor can go now; closing it before the null check covers
      // the error return too.
      close(reply.fd);
      if (!bytes) return finish_error(request, 500, "read failed");
      stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
    }
  } else {
    // Copied because reply is local, while the stream may be read after it is gone.
    GBytes* bytes = g_bytes_new(reply.reason.data(), reply.reason.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Used when the reply names no type; otherwise the loop picks up its Content-Type, since the
  // response needs it both as a header and as its own property.
  std::string type = "application/octet-stream";
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (name == "Content-Type") type = value;
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, reply.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// The policy is kept by address, with no destroy callback, so the caller's string must outlive
// every request. The cast only fits the untyped pointer; serve_app reads it as const.
void register_app_scheme(WebKitWebContext* context, const std::string& policy) {
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_app,
                                         const_cast<std::string*>(&policy), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  // Lets pages of other origins send cross-origin requests here, still subject to the reply's CORS
  // headers.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
}

// The scope is also kept by address and must stay alive; each request reads it afresh, so a change
// made after registration applies to later requests.
void register_asset_scheme(WebKitWebContext* context, const AssetScope& scope) {
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve_asset,
                                         const_cast<AssetScope*>(&scope), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Without this, a page from a secure origin could have these files held back as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
}

}  // namespace tl::app
