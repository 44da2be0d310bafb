#pragma once
// Workspace sound and video for the page. WebKitGTK's media player cannot
// read a custom scheme (it hands the URL straight to GStreamer), so media
// files are served over HTTP on the loopback instead: the same scope, the
// same range rules, under a random per-run token that only the page knows.
#include <libsoup/soup.h>

#include <string>

#include "app/asset_scope.h"

namespace tl::app {

class MediaServer {
 public:
  explicit MediaServer(const AssetScope& scope);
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
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static void on_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  // The percent-encoded file path after the token; empty without the token.
  std::string file_path(SoupServerMessage* msg) const;

  const AssetScope& scope_;
  SoupServer* server_ = nullptr;
  std::string token_;
  std::string origin_;
};

}  // namespace tl::app
