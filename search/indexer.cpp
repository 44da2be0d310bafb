/*
 * Runs indexing passes on one background thread and answers searches and status requests on the
 * callers' threads. refresh() raises a flag that run() turns into a pass(), which walks the
 * workspace, compares it with the stored stamps and writes the differences in batched
 * transactions. Both sides copy index_ under mutex_ and then use the copy unlocked, so a pass can
 * swap the index while a search is running. A failed write or search sets rebuild_, and the next
 * pass deletes the database and fills a new one.
 */
#include "search/indexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/os_error.h"
#include "core/unique_fd.h"
#include "core/workspace_paths.h"
#include "platform/app_dirs.h"
#include "search/extract.h"
#include "search/query.h"
#include "search/search_index.h"

namespace tl::search {

namespace {

constexpr std::int64_t kMaxContainerBytes = 512ll << 20;
constexpr int kDefaultLimit = 50;
constexpr int kMaxLimit = 500;

// Fills from the last digit backwards, so the result is always 16 characters with leading zeros:
// 0x2a gives "000000000000002a".
std::string hex64(std::uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
  return out;
}

// FNV-1a: stable across builds, unlike std::hash.
std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Folds seconds and nanoseconds into one count: 2 s and 5 ns become 2000000005.
FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Regular files below the workspace, hidden entries (the data folder among
// them) and links left out.
// `complete` is false when the walk ended early (a folder vanished under
// it, the program is ending): then what it did not see is not gone.
std::map<std::string, FileStamp> walk(const std::filesystem::path& root, const std::atomic<bool>& stop, bool& complete) {
  namespace fs = std::filesystem;
  std::map<std::string, FileStamp> out;
  complete = false;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (stop.load()) break;
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (name.starts_with(".")) {
      // Without this the iterator would still descend into a hidden folder after its own entry is
      // skipped.
      it.disable_recursion_pending();
      continue;
    }
    struct stat st{};
    // lstat does not follow a link, so a link fails the regular-file test even when it points to a
    // regular file. Folders fail it too, but the iterator still enters them.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out[p.lexically_relative(root).generic_string()] = stamp_of(st);
  }
  complete = !ec && !stop.load();
  return out;
}

// Outcome of one read. With neither bytes nor skipped set, the file is either gone or of a kind
// indexed by name alone; an empty file that was read has bytes set to an empty string.
struct Read {
  std::optional<std::string> bytes;
  std::optional<std::string> skipped;  // why not
  FileStamp stamp;
  bool gone = false;
};

Read read_file(int root_fd, const std::string& rel, FileKind kind, const Budget& budget) {
  Read r;
  // O_NONBLOCK keeps the open from hanging if the path has become a FIFO with no writer.
  auto fd = open_beneath(root_fd, rel, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!fd) {
    // Error 2 is ENOENT. Here both gone and skipped are set, which pass() tells apart from gone
    // alone.
    if (fd.error().ends_with("(os error 2)")) r.gone = true;
    r.skipped = fd.error();
    return r;
  }
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    r.gone = true;
    return r;
  }
  // Taken from the open descriptor before reading, so a write that lands during the read leaves a
  // newer time on disk and the next pass reads the file again.
  r.stamp = stamp_of(st);
  if (kind == FileKind::None) return r;
  if (kind == FileKind::Text && static_cast<std::size_t>(st.st_size) > budget.max_text) {
    r.skipped = kTooMuchText;
    return r;
  }
  if (st.st_size > kMaxContainerBytes) {
    r.skipped = "larger than 512 MiB";
    return r;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // read() may return less than asked. The size from fstat bounds the loop, so a file that grows
  // meanwhile is read only up to its earlier length.
  while (got < bytes.size()) {
    ssize_t n = ::read(fd->get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.skipped = last_os_error();
      return r;
    }
    if (n == 0) break;  // cut short meanwhile
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  r.bytes = std::move(bytes);
  return r;
}

}  // namespace

Result<std::filesystem::path> index_file_for(const std::filesystem::path& workspace) {
  std::filesystem::path base;
  // A relative XDG_DATA_HOME is treated as if it were unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    auto home = platform::home_dir();
    if (!home) return fail(home.error());
    base = *home / ".local" / "share";
  }
  return base / platform::kAppId / "search" / (hex64(fnv1a(workspace.string())) + ".sqlite");
}

Indexer::Indexer(ConfigState& config, EventSink& events) : config_(config), events_(events) {}

Indexer::~Indexer() { stop(); }

// Starts the thread on first use. The request is a flag, not a count, so several calls before a
// pass begins lead to one pass; after stop() this does nothing.
void Indexer::refresh() {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  requested_ = true;
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

// The thread is moved out under the lock but joined outside it, because run() needs mutex_ to wake
// and see stopping_. A second call finds nothing to join.
void Indexer::stop() {
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    t = std::move(thread_);
    wake_.notify_one();
  }
  if (t.joinable()) t.join();
}

void Indexer::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) return;
      // Gather a burst of changes (a save is several) into one pass.
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_.load(); });
      if (stopping_) return;
      // Cleared before the pass, so a refresh() arriving while it runs leads to another one.
      requested_ = false;
      indexing_ = true;
    }
    pass();
    indexing_ = false;
  }
}

void Indexer::report(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_report_ < std::chrono::milliseconds(100)) return;
  last_report_ = now;
  events_.emit(kSearchProgress, Json{{"indexed", indexed_.load()}, {"total", total_.load()}});
}

void Indexer::pass() {
  std::optional<std::string> dir;
  {
    std::lock_guard lock(config_.mutex());
    dir = config_.locked().workspaceDir;
  }
  std::shared_ptr<SearchIndex> index;
  bool rebuild;
  {
    std::lock_guard lock(mutex_);
    index = index_;
    rebuild = std::exchange(rebuild_, false);
  }
  auto ws = dir ? open_workspace_dir(*dir) : Result<WorkspaceDir>(fail("no workspace"));
  if (!ws) {
    std::lock_guard lock(mutex_);
    index_.reset();
    // With no workspace open, searches return no hits and the counters read zero.
    indexed_ = total_ = 0;
    return;
  }
  // A new workspace, a damaged index, or its file deleted under us: (re)open.
  std::error_code ec;
  if (!index || ws->canonical != workspace_ || rebuild || !std::filesystem::exists(index->file(), ec)) {
    auto file = index_file_for(ws->canonical);
    if (!file) return;
    if (rebuild) {
      // Both references are dropped before the files are deleted; a search under way may still
      // hold its own.
      std::lock_guard lock(mutex_);
      index_.reset();
      index.reset();
      for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(std::filesystem::path(file->string() + suffix), ec);
    }
    auto opened = SearchIndex::open(*file);
    if (!opened) return;
    index = std::shared_ptr<SearchIndex>(std::move(*opened));
    workspace_ = ws->canonical;
    std::lock_guard lock(mutex_);
    index_ = index;
  }

  bool complete = false;
  auto found = walk(ws->canonical, stopping_, complete);
  auto stored = index->stamps();
  if (!stored || stopping()) return;
  std::vector<std::string> removed, changed;
  // After an incomplete walk a missing path proves nothing, so no file is removed.
  for (const auto& [rel, stamp] : *stored)
    if (complete && !found.contains(rel)) removed.push_back(rel);
  for (const auto& [rel, stamp] : found) {
    auto s = stored->find(rel);
    if (s == stored->end() || !(s->second == stamp)) changed.push_back(rel);
  }
  total_ = static_cast<long long>(found.size());
  // Unchanged files count as done from the start: with 100 found and 3 changed, progress begins at
  // 97 of 100.
  indexed_ = static_cast<long long>(found.size() - changed.size());
  if (removed.empty() && changed.empty()) {
    indexing_ = false;
    return;
  }
  indexing_ = true;
  report(true);

  auto damaged = [&] {
    // A write failed: when the database itself is at fault, start it afresh.
    std::lock_guard lock(mutex_);
    // No notify is needed: this runs on the indexer thread, and run() tests requested_ before it
    // waits again.
    rebuild_ = true;
    requested_ = true;
    indexing_ = false;
  };
  if (!index->begin()) return damaged();
  for (const auto& rel : removed)
    if (!index->remove(rel)) return damaged();

  auto batch_start = std::chrono::steady_clock::now();
  for (const auto& rel : changed) {
    // Breaking out still reaches the commit below, so finished files are kept; the rest still
    // differ in stamp and are picked up by a later pass.
    if (stopping()) break;
    FileKind kind = kind_of(rel);
    Budget budget;
    Read r = read_file(ws->fd.get(), rel, kind, budget);
    Result<void> put;
    // The path now holds something other than a regular file, so its entry goes.
    if (r.gone && !r.skipped) {
      put = index->remove(rel);
    } else if (r.skipped) {
      // A vanished file was never opened and has no stamp of its own, so the walk's stands in. The
      // recorded stamp keeps a skipped file from being retried until it changes.
      put = index->put_skipped(rel, r.gone ? found[rel] : r.stamp,
                               r.gone ? std::string("vanished while being read") : *r.skipped);
    } else if (!r.bytes) {
      put = index->put(rel, r.stamp, {});
    } else {
      Result<std::vector<TextUnit>> units = fail("");
      // An exception from extraction becomes this file's skip reason instead of ending the pass.
      try {
        units = extract_text(kind, *r.bytes, budget);
      } catch (const std::exception& e) {
        units = fail(std::string("cannot be read: ") + e.what());
      }
      put = units ? index->put(rel, r.stamp, *units) : index->put_skipped(rel, r.stamp, units.error());
    }
    if (!put) return damaged();
    ++indexed_;
    auto now = std::chrono::steady_clock::now();
    // Commit now and then, so a kill loses little and searches see progress.
    if (now - batch_start > std::chrono::milliseconds(250)) {
      if (!index->commit() || !index->begin()) return damaged();
      batch_start = now;
    }
    report(false);
  }
  if (!index->commit()) return damaged();
  // Comes after the commit because the log cannot be checkpointed inside an open transaction.
  index->compact();
  indexing_ = false;
  report(true);
}

Result<Json> Indexer::search(const std::string& query, int limit) {
  if (limit <= 0) limit = kDefaultLimit;
  limit = std::min(limit, kMaxLimit);
  Json hits = Json::array();
  auto expr = to_match_expression(query);
  std::shared_ptr<SearchIndex> index;
  {
    std::lock_guard lock(mutex_);
    index = index_;
  }
  // Text without a word, or no open index, gives an empty result rather than an error.
  if (!expr || !index) return Json{{"hits", hits}};
  auto found = index->search(*expr, limit);
  if (!found) {
    // The query is always well-formed, so a failure is the database's own.
    {
      std::lock_guard lock(mutex_);
      rebuild_ = true;
    }
    // Called after the lock is released, since refresh() takes the same non-recursive mutex_.
    refresh();
    return fail("the search index is being rebuilt; try again in a moment");
  }
  for (const auto& h : *found) {
    Json hit{{"rel_path", h.rel_path}};
    if (h.page) hit["page"] = *h.page;
    hit["snippet"] = h.snippet;
    hits.push_back(std::move(hit));
  }
  return Json{{"hits", hits}};
}

Json Indexer::status() {
  std::shared_ptr<SearchIndex> index;
  {
    std::lock_guard lock(mutex_);
    index = index_;
  }
  Json skipped = Json::array();
  if (index)
    if (auto list = index->skipped())
      for (const auto& s : *list) skipped.push_back(Json{{"rel_path", s.rel_path}, {"reason", s.reason}});
  bool busy = indexing_.load();
  {
    std::lock_guard lock(mutex_);
    // A request still waiting for its pass counts as busy too.
    busy = busy || requested_;
  }
  return Json{{"state", busy ? "indexing" : "ready"},
              {"indexed", indexed_.load()},
              {"total", total_.load()},
              {"skipped", skipped}};
}

}  // namespace tl::search
