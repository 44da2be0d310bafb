#pragma once
// One workspace's full-text index in an SQLite FTS5 database kept outside
// the workspace. The text is stored compressed beside the index (snippets
// are cut from it). Rows: one per file, one per PDF page or deck slide; a table
// of files remembers each file's size and modification time (so an unchanged
// file is never read again, even after a crash) and why a file was skipped.
//
// One connection writes (the indexer's thread), another reads (searches);
// the database runs in WAL mode so a search never waits for indexing.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/json.h"
#include "base/result.h"
#include "search/extract.h"

namespace tl::search {

struct FileStamp {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct Hit {
  std::string rel_path;
  std::optional<int> page;
  std::string snippet;
};

struct Skipped {
  std::string rel_path;
  std::string reason;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    std::swap(db_, o.db_);
    return *this;
  }
  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  sqlite3* db_ = nullptr;
};

// Whether an SQLite failure means the database file itself is damaged.
bool is_corruption(int sqlite_code);

class SearchIndex {
 public:
  // Opens (creating when needed) the database at `file`. A file that is not
  // a sound index is deleted and made afresh.
  static Result<std::unique_ptr<SearchIndex>> open(const std::filesystem::path& file);
  ~SearchIndex();

  const std::filesystem::path& file() const { return file_; }

  // --- writer side (one thread) ---
  Result<std::map<std::string, FileStamp>> stamps();
  Result<void> begin();
  Result<void> commit();
  // Replaces everything the index holds for the file. A long text without
  // pages is kept as several rows, each found on its own.
  Result<void> put(const std::string& rel_path, const FileStamp& stamp, const std::vector<TextUnit>& units);
  Result<void> put_skipped(const std::string& rel_path, const FileStamp& stamp, const std::string& reason);
  Result<void> remove(const std::string& rel_path);
  // Whether the index holds exactly the words of the stored text.
  Result<void> verify();
  // Returns unused space to the file system; outside a transaction.
  Result<void> compact();

  // --- reader side (any thread) ---
  Result<std::vector<Hit>> search(const std::string& match_expression, int limit);
  Result<std::vector<Skipped>> skipped();

 private:
  SearchIndex(std::filesystem::path file, Connection writer, Connection reader);
  Result<void> exec(const char* sql);
  Result<void> remove_rows(const std::string& rel_path);

  std::filesystem::path file_;
  Connection writer_;
  std::mutex reader_mutex_;
  Connection reader_;
  sqlite3_stmt* ranked_ = nullptr;
  sqlite3_stmt* snippet_ = nullptr;
};

// The file name's words and the title go into the boosted columns of a
// file's first row only, so a name match lists the file once, not once per page.
std::string name_words(const std::string& rel_path);

}  // namespace tl::search
