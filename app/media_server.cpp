#include "app/media_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/origin.h"
#include "app/secret_token.h"

namespace tl::app {
namespace {

constexpr std::uint64_t kChunk = 256u << 10;
// Connections waiting to be accepted. With GIO's default of 10, a burst of
// clients fills the queue: the rest believe they are connected while the
// kernel ignores them, and a player's connection behind them waits for
// seconds. Queued ones are taken in (or turned away) quickly.
constexpr int kBacklog = 1024;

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

// Milliseconds since the route last sent data on this connection, or since
// it was accepted. The kernel keeps the time of the last data sent, so a
// response stuck behind a client that stopped reading counts as silence too,
// and a client trickling a request it never finishes is silent throughout.
gint64 silent_ms(GSocket* socket, gint64 accepted_us, gint64 now_us) {
  gint64 since_accept = (now_us - accepted_us) / 1000;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(g_socket_get_fd(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return since_accept;
  return std::min<gint64>(since_accept, info.tcpi_last_data_sent);
}

}  // namespace

MediaServer::MediaServer(const AssetScope& scope, MediaLimits limits) : scope_(scope), limits_(limits) {}

MediaServer::~MediaServer() {
  if (sweep_) g_source_remove(sweep_);
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  for (Connection& c : connections_) g_object_unref(c.socket);
}

bool MediaServer::start() {
  auto token = random_secret();
  if (!token) return false;
  token_ = *token;
  server_ = soup_server_new("server-header", "Tallyleaf", nullptr);
  soup_server_add_early_handler(server_, nullptr, on_headers, this, nullptr);
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
  g_signal_connect(server_, "request-started", G_CALLBACK(on_request_started), this);

  // The listening socket is made here for its backlog; libsoup accepts on it.
  GError* error = nullptr;
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  if (socket) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_socket_set_listen_backlog(socket, kBacklog);
    if (g_socket_bind(socket, address, FALSE, &error) && g_socket_listen(socket, &error) &&
        soup_server_listen_socket(server_, socket, static_cast<SoupServerListenOptions>(0), &error)) {
      GSocketAddress* bound = g_socket_get_local_address(socket, &error);
      if (bound) {
        origin_ = "http://127.0.0.1:" + std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)));
        g_object_unref(bound);
      }
    }
    g_object_unref(address);
    g_object_unref(loopback);
    g_object_unref(socket);
  }
  if (error) {
    g_warning("no media server: %s", error->message);
    g_error_free(error);
  }
  return !origin_.empty();
}

std::size_t MediaServer::forget_closed() {
  std::size_t open = 0;
  std::erase_if(connections_, [&](Connection& c) {
    if (g_socket_is_closed(c.socket)) {
      g_object_unref(c.socket);
      return true;
    }
    if (!c.closing) ++open;
    return false;
  });
  return open;
}

// Ends a connection libsoup holds: after the shutdown its pending read or
// write fails, and libsoup closes and drops the connection itself.
void MediaServer::close_connection(Connection& c) {
  g_socket_shutdown(c.socket, TRUE, TRUE, nullptr);
  c.closing = true;
}

// Runs as libsoup starts on a request, before reading anything of it: for a
// new connection, this is where it is given a place or turned away.
void MediaServer::on_request_started(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* self = static_cast<MediaServer*>(data);
  GSocket* socket = soup_server_message_get_socket(msg);
  if (!socket) return;
  for (const Connection& c : self->connections_)
    if (c.socket == socket) return;  // the next request on a kept-alive connection

  if (self->forget_closed() >= self->limits_.max_connections) {
    // Full: the newcomer takes the place of the connection silent longest,
    // or is turned away when every place is in use.
    gint64 now = g_get_monotonic_time();
    Connection* quietest = nullptr;
    gint64 longest = -1;
    for (Connection& c : self->connections_) {
      if (c.closing) continue;
      gint64 silent = silent_ms(c.socket, c.accepted_us, now);
      if (silent > longest) longest = silent, quietest = &c;
    }
    if (!quietest || longest < static_cast<gint64>(self->limits_.evict_after_ms)) {
      g_socket_shutdown(socket, TRUE, TRUE, nullptr);
      return;
    }
    self->close_connection(*quietest);
  }
  self->connections_.push_back({G_SOCKET(g_object_ref(socket)), g_get_monotonic_time()});
  if (!self->sweep_) {
    guint every = std::clamp(self->limits_.idle_ms / 4, 50u, 5000u);
    self->sweep_ = g_timeout_add(every, on_sweep, self);
  }
}

gboolean MediaServer::on_sweep(gpointer data) {
  auto* self = static_cast<MediaServer*>(data);
  self->forget_closed();
  gint64 now = g_get_monotonic_time();
  for (Connection& c : self->connections_)
    if (!c.closing && silent_ms(c.socket, c.accepted_us, now) >= self->limits_.idle_ms) self->close_connection(c);
  if (!self->connections_.empty()) return G_SOURCE_CONTINUE;
  self->sweep_ = 0;
  return G_SOURCE_REMOVE;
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
