#include "app/media_server.h"

#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "app/origin.h"
#include "app/secret_token.h"

namespace tl::app {
namespace {

constexpr std::uint64_t kChunk = 256u << 10;

// A body sent a chunk at a time, so a long video is never read whole.
struct Stream {
  int fd;
  std::uint64_t pos;
  std::uint64_t end;  // exclusive
};

void append_next(SoupServerMessage* msg, Stream* s) {
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (s->pos >= s->end) {
    soup_message_body_complete(body);
    return;
  }
  std::uint64_t want = std::min(kChunk, s->end - s->pos);
  auto* buf = static_cast<char*>(g_malloc(want));
  ssize_t n = pread(s->fd, buf, want, static_cast<off_t>(s->pos));
  if (n <= 0) {  // the file shrank: end early; the client sees a short body
    g_free(buf);
    s->pos = s->end;
    soup_message_body_complete(body);
    return;
  }
  s->pos += static_cast<std::uint64_t>(n);
  soup_message_body_append_bytes(body, g_bytes_new_take(buf, static_cast<gsize>(n)));
}

void on_wrote_chunk(SoupServerMessage* msg, gpointer data) {
  append_next(msg, static_cast<Stream*>(data));
  soup_server_message_unpause(msg);
}

void on_finished(SoupServerMessage*, gpointer data) {
  auto* s = static_cast<Stream*>(data);
  close(s->fd);
  delete s;
}

}  // namespace

MediaServer::MediaServer(const AssetScope& scope) : scope_(scope) {}

MediaServer::~MediaServer() {
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

bool MediaServer::start() {
  auto token = random_secret();
  if (!token) return false;
  token_ = *token;
  server_ = soup_server_new("server-header", "Tallyleaf", nullptr);
  soup_server_add_early_handler(server_, nullptr, on_headers, this, nullptr);
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    g_warning("no media server: %s", error->message);
    g_error_free(error);
    return false;
  }
  GSList* uris = soup_server_get_uris(server_);
  if (uris) origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return !origin_.empty();
}

std::string MediaServer::file_path(SoupServerMessage* msg) const {
  // libsoup hands the path over decoded ("/<token>/home/…"); it is encoded
  // back so that both roads to a file share one decoder.
  char* escaped = g_uri_escape_string(g_uri_get_path(soup_server_message_get_uri(msg)), "/", FALSE);
  std::string encoded = escaped ? escaped : "";
  g_free(escaped);
  std::string_view path = encoded;
  if (path.size() > token_.size() + 1 && path[0] == '/' && same_secret(path.substr(1, token_.size()), token_) &&
      path[token_.size() + 1] == '/')
    return std::string(path.substr(token_.size() + 1));
  return {};
}

namespace {

void refuse(SoupServerMessage* msg, unsigned status, std::string_view text) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, text.data(), text.size());
}

// Answers straight from the request's headers and hangs up, so that libsoup
// never reads (and buffers) whatever body the client goes on sending.
void refuse_and_close(SoupServerMessage* msg, unsigned status, std::string_view text) {
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (!stream) return refuse(msg, status, text);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) +
                     "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                     "\r\nConnection: close\r\n\r\n" + std::string(text);
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), head.data(), head.size(), nullptr, nullptr,
                            nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

}  // namespace

void MediaServer::on_headers(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  // Runs once the headers are in, before any body is read: a request without
  // the token, with another method or with a body is answered at once and
  // its body never buffered.
  auto* self = static_cast<MediaServer*>(data);
  if (self->file_path(msg).empty()) return refuse_and_close(msg, 404, "not found");
  std::string_view method = soup_server_message_get_method(msg);
  if (method != "GET" && method != "HEAD") return refuse_and_close(msg, 405, "method not allowed");
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_NONE &&
      !(soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) == 0))
    return refuse_and_close(msg, 413, "no request body is accepted");
}

void MediaServer::on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto* self = static_cast<MediaServer*>(data);
  std::string rest = self->file_path(msg);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(msg);
  if (rest.empty()) return refuse(msg, 404, "not found");

  const char* range = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Range");
  AssetReply reply = prepare_asset_reply(self->scope_, rest, soup_server_message_get_method(msg), range, kAppOrigin);
  for (const auto& [name, value] : reply.headers)
    if (name != "Content-Type") soup_message_headers_append(response_headers, name.c_str(), value.c_str());
  std::string type = "application/octet-stream";
  for (const auto& [name, value] : reply.headers)
    if (name == "Content-Type") type = value;
  soup_server_message_set_status(msg, reply.status, nullptr);
  if (reply.fd < 0) {
    soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, reply.reason.data(), reply.reason.size());
    return;
  }
  soup_message_headers_set_content_type(response_headers, type.c_str(), nullptr);
  soup_message_headers_set_content_length(response_headers, static_cast<goffset>(reply.length));
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  soup_message_body_set_accumulate(body, FALSE);
  auto* stream = new Stream{reply.fd, reply.offset, reply.offset + reply.length};
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), stream);
  g_signal_connect(msg, "finished", G_CALLBACK(on_finished), stream);
  append_next(msg, stream);
}

}  // namespace tl::app
