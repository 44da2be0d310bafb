#pragma once
// Workspace sound and video for the page. WebKitGTK's media player cannot
// read a custom scheme (it hands the URL straight to GStreamer), so media
// files are served over HTTP on the loopback instead: the same scope, the
// same range rules, under a random per-run token that only the page knows.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/asset_scope.h"

namespace tl::app {

// How many connections the route holds and how long a silent one may stay.
// Any local program can connect; these keep a flood of idle or slow
// connections from holding the route (and the window's descriptors).
struct MediaLimits {
  // A player needs a few connections at once; more is a flood.
  std::size_t max_connections = 64;
  // A connection the route has sent nothing on for this long (since it was
  // accepted or since its last response bytes) is closed.
  unsigned idle_ms = 15000;
  // When all places are taken, a newcomer takes the place of the connection
  // silent longest, if that one has been silent at least this long.
  unsigned evict_after_ms = 1000;
};

class MediaServer {
 public:
  explicit MediaServer(const AssetScope& scope, MediaLimits limits = {});
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Listens on 127.0.0.1 at a free port; false when that fails (the page
  // then has no media road, everything else works).
  bool start();
  // "http://127.0.0.1:<port>" ("" before start).
  const std::string& origin() const { return origin_; }
  // origin + "/<token>": prefix of every media URL.
  std::string base() const { return origin_.empty() ? "" : origin_ + "/" + token_; }

 private:
  struct Connection {
    GSocket* socket;  // owned
    gint64 accepted_us;
    bool closing = false;
  };

  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static void on_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer self);
  static gboolean on_sweep(gpointer self);
  // The percent-encoded file path after the token; empty without the token.
  std::string file_path(SoupServerMessage* msg) const;
  // Drops the connections that are closed; the number still open.
  std::size_t forget_closed();
  void close_connection(Connection& c);

  const AssetScope& scope_;
  MediaLimits limits_;
  SoupServer* server_ = nullptr;
  guint sweep_ = 0;
  std::vector<Connection> connections_;
  std::string token_;
  std::string origin_;
};

}  // namespace tl::app
