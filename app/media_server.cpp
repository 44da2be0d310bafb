#include "app/media_server.h"

#include <unistd.h>

#include <array>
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

void MediaServer::on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto* self = static_cast<MediaServer*>(data);
  // libsoup hands the path over decoded ("/<token>/home/…"); it is encoded
  // back so that both roads to a file share one decoder.
  char* escaped = g_uri_escape_string(g_uri_get_path(soup_server_message_get_uri(msg)), "/", FALSE);
  std::string encoded = escaped ? escaped : "";
  g_free(escaped);
  std::string_view path = encoded;
  std::string_view rest;
  if (path.size() > self->token_.size() + 1 && path[0] == '/' &&
      same_secret(path.substr(1, self->token_.size()), self->token_) && path[self->token_.size() + 1] == '/')
    rest = path.substr(self->token_.size() + 1);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(msg);
  if (rest.empty()) {
    soup_server_message_set_status(msg, 404, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "not found", 9);
    return;
  }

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
