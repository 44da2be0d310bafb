#include "search/search_index.h"

#include <algorithm>
#include <system_error>

#include <zlib.h>

namespace tl::search {

namespace {

// Bumped whenever the tables change: an index of another version is made afresh.
constexpr int kSchemaVersion = 2;

// The text itself is kept zlib-compressed in unit_text; the FTS5 table holds
// only the inverted index over it (external content) and reads the text back
// through unit_view, for snippets and for removing a row's words.
constexpr const char* kSchema = R"sql(
PRAGMA auto_vacuum=INCREMENTAL;
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS files(
  rel_path TEXT PRIMARY KEY,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  skipped TEXT
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS unit_rows(
  id INTEGER PRIMARY KEY,
  rel_path TEXT NOT NULL,
  page INTEGER
);
CREATE INDEX IF NOT EXISTS unit_rows_by_path ON unit_rows(rel_path);
CREATE TABLE IF NOT EXISTS unit_text(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  title TEXT NOT NULL,
  body_size INTEGER NOT NULL,
  body BLOB NOT NULL
);
CREATE VIEW IF NOT EXISTS unit_view AS
  SELECT id, name, title, tl_inflate(body, body_size) AS body FROM unit_text;
CREATE VIRTUAL TABLE IF NOT EXISTS units USING fts5(
  name, title, body,
  content = 'unit_view', content_rowid = 'id',
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);
)sql";

// Matches in the file name weigh most, then the title, then the text.
// Only the kept rows are joined to their paths, and snippets are made
// afterwards for them alone: SQLite would otherwise do both for every
// matching row before sorting, and a common word matches thousands.
constexpr const char* kSearchSql = R"sql(
SELECT r.rel_path, r.page, m.id
FROM (SELECT rowid AS id, bm25(units, 10.0, 5.0, 1.0) AS score
      FROM units WHERE units MATCH ?1 ORDER BY score LIMIT ?2) m
JOIN unit_rows r ON r.id = m.id
ORDER BY m.score
)sql";
// One pass of the query over the kept rows' span: a lookup per row would
// evaluate the query again each time, and a prefix without its own prefix
// index ("mito*") costs a merge of every matching word's list per evaluation.
// tl_kept() drops the other rows before their snippet is made.
constexpr const char* kSnippetSql = R"sql(
SELECT rowid, snippet(units, -1, '', '', '…', 16) FROM units
WHERE units MATCH ?1 AND rowid BETWEEN ?2 AND ?3 AND tl_kept(?4, rowid)
)sql";
constexpr const char* kKeptRows = "tl_kept_rows";

void kept_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto kept = static_cast<const std::vector<sqlite3_int64>*>(sqlite3_value_pointer(argv[0], kKeptRows));
  sqlite3_result_int(ctx, kept && std::binary_search(kept->begin(), kept->end(), sqlite3_value_int64(argv[1])));
}

// A row's text never exceeds the per-file text cap; a larger stored size is damage.
constexpr std::int64_t kMaxBodyBytes = 65 * 1024 * 1024;

void inflate_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto data = static_cast<const Bytef*>(sqlite3_value_blob(argv[0]));
  auto data_size = static_cast<uLong>(sqlite3_value_bytes(argv[0]));
  std::int64_t size = sqlite3_value_int64(argv[1]);
  if (size == 0) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  if (!data || size < 0 || size > kMaxBodyBytes)
    return sqlite3_result_error_code(ctx, SQLITE_CORRUPT);
  std::string out(static_cast<std::size_t>(size), '\0');
  uLongf out_size = static_cast<uLongf>(size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, data, data_size) != Z_OK ||
      out_size != static_cast<uLongf>(size))
    return sqlite3_result_error_code(ctx, SQLITE_CORRUPT);
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// The fastest level: on this kind of text it stores about 6% more than the
// best one at three times the speed, and compressing is in the indexer's path.
std::optional<std::string> deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_SPEED) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

Error sql_error(sqlite3* db) {
  return std::string(sqlite3_errmsg(db)) + " (sqlite error " + std::to_string(sqlite3_extended_errcode(db)) + ")";
}

Result<Connection> connect(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection c(db);
  if (rc != SQLITE_OK) return fail(db ? sql_error(db) : std::string("cannot open the search index"));
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_create_function(db, "tl_inflate", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                              inflate_function, nullptr, nullptr) != SQLITE_OK)
    return fail(sql_error(db));
  if (sqlite3_create_function(db, "tl_kept", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, kept_function, nullptr,
                              nullptr) != SQLITE_OK)
    return fail(sql_error(db));
  return c;
}

Result<void> prepare(sqlite3* db, const char* sql, Stmt& st) {
  if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) return fail(sql_error(db));
  return {};
}

void remove_database(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(std::filesystem::path(file.string() + suffix), ec);
}

Result<int> single_int(sqlite3* db, const char* sql) {
  Stmt st;
  if (auto p = prepare(db, sql, st); !p) return fail(p.error());
  if (sqlite3_step(st.s) != SQLITE_ROW) return fail(sql_error(db));
  return sqlite3_column_int(st.s, 0);
}

Result<void> check_sound(sqlite3* db) {
  // A fresh file gets the tables; one made by another version is not used.
  auto version = single_int(db, "PRAGMA user_version");
  if (!version) return fail(version.error());
  if (*version != kSchemaVersion) {
    auto tables = single_int(db, "SELECT count(*) FROM sqlite_master");
    if (!tables) return fail(tables.error());
    if (*tables != 0) return fail("search index of another version");
  }
  if (auto rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) return fail(sql_error(db));
  if (*version != kSchemaVersion) {
    const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sql_error(db));
  }
  Stmt st;
  if (auto p = prepare(db, "PRAGMA quick_check", st); !p) return p;
  if (sqlite3_step(st.s) != SQLITE_ROW) return fail(sql_error(db));
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
  if (!text || std::string_view(text) != "ok") return fail("damaged search index");
  return {};
}

}  // namespace

bool is_corruption(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string name_words(const std::string& rel_path) {
  auto slash = rel_path.find_last_of('/');
  return slash == std::string::npos ? rel_path : rel_path.substr(slash + 1);
}

SearchIndex::SearchIndex(std::filesystem::path file, Connection writer, Connection reader)
    : file_(std::move(file)), writer_(std::move(writer)), reader_(std::move(reader)) {}

SearchIndex::~SearchIndex() {
  sqlite3_finalize(ranked_);
  sqlite3_finalize(snippet_);
}

Result<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto writer = connect(file);
    if (writer) {
      if (auto sound = check_sound(writer->get()); sound) {
        auto reader = connect(file);
        if (!reader) return fail(reader.error());
        // Searches read the index's pages in place rather than copying them
        // through a small page cache on every query.
        sqlite3_exec(reader->get(), "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
        return std::unique_ptr<SearchIndex>(new SearchIndex(file, std::move(*writer), std::move(*reader)));
      }
    }
    // Not a sound index (damaged, truncated, something else): start afresh.
    writer = Connection();
    remove_database(file);
  }
  return fail("cannot create the search index at " + file.string());
}

Result<void> SearchIndex::exec(const char* sql) {
  if (sqlite3_exec(writer_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(sql_error(writer_.get()));
  return {};
}

Result<void> SearchIndex::begin() { return exec("BEGIN IMMEDIATE"); }
Result<void> SearchIndex::commit() { return exec("COMMIT"); }

Result<std::map<std::string, FileStamp>> SearchIndex::stamps() {
  Stmt st;
  if (auto p = prepare(writer_.get(), "SELECT rel_path, size, mtime_ns FROM files", st); !p) return fail(p.error());
  std::map<std::string, FileStamp> out;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0))] =
        FileStamp{sqlite3_column_int64(st.s, 1), sqlite3_column_int64(st.s, 2)};
  if (rc != SQLITE_DONE) return fail(sql_error(writer_.get()));
  return out;
}

Result<void> SearchIndex::remove_rows(const std::string& rel_path) {
  sqlite3* db = writer_.get();
  // The index forgets a row's words by reading its text back, so the text goes last.
  for (const char* sql : {"DELETE FROM units WHERE rowid IN (SELECT id FROM unit_rows WHERE rel_path = ?1)",
                          "DELETE FROM unit_text WHERE id IN (SELECT id FROM unit_rows WHERE rel_path = ?1)",
                          "DELETE FROM unit_rows WHERE rel_path = ?1"}) {
    Stmt st;
    if (auto p = prepare(db, sql, st); !p) return p;
    sqlite3_bind_text(st.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sql_error(db));
  }
  return {};
}

namespace {
Result<void> put_file_row(sqlite3* db, const std::string& rel_path, const FileStamp& stamp, const std::string* reason) {
  Stmt st;
  if (auto p = prepare(db, "INSERT OR REPLACE INTO files(rel_path, size, mtime_ns, skipped) VALUES (?1, ?2, ?3, ?4)", st);
      !p)
    return p;
  sqlite3_bind_text(st.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st.s, 2, stamp.size);
  sqlite3_bind_int64(st.s, 3, stamp.mtime_ns);
  if (reason) sqlite3_bind_text(st.s, 4, reason->data(), static_cast<int>(reason->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(st.s, 4);
  if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sql_error(db));
  return {};
}
}  // namespace

namespace {
// A snippet costs a pass over its row's text, so a long text without pages
// (a book as one .txt) is stored as several rows of about this size.
constexpr std::size_t kPieceBytes = 16 * 1024;

std::vector<TextUnit> in_pieces(const std::vector<TextUnit>& units) {
  std::vector<TextUnit> out;
  for (const auto& u : units) {
    if (u.page || u.body.size() <= 2 * kPieceBytes) {
      out.push_back(u);
      continue;
    }
    std::size_t at = 0;
    while (at < u.body.size()) {
      std::size_t end = std::min(u.body.size(), at + kPieceBytes);
      // Cut at white space, never inside a word or a UTF-8 sequence.
      if (end < u.body.size()) {
        std::size_t space = u.body.find_first_of(" \n\t", end);
        end = space == std::string::npos ? u.body.size() : space + 1;
      }
      TextUnit piece;
      if (out.empty() || at == 0) piece.title = u.title;
      piece.body = u.body.substr(at, end - at);
      out.push_back(std::move(piece));
      at = end;
    }
  }
  return out;
}
}  // namespace

namespace {
// Adds one row: its place, its compressed text, and the text's words to the index.
class RowWriter {
 public:
  explicit RowWriter(sqlite3* db) : db_(db) {}

  Result<void> prepare_all() {
    if (auto p = prepare(db_, "INSERT INTO unit_rows(rel_path, page) VALUES (?1, ?2)", row_); !p) return p;
    if (auto p = prepare(db_, "INSERT INTO unit_text(id, name, title, body_size, body) VALUES (?1, ?2, ?3, ?4, ?5)",
                         stored_);
        !p)
      return p;
    return prepare(db_, "INSERT INTO units(rowid, name, title, body) VALUES (?1, ?2, ?3, ?4)", words_);
  }

  Result<void> add(const std::string& rel_path, std::optional<int> page, const std::string& name,
                   const std::string& title, const std::string& body) {
    sqlite3_reset(row_.s);
    sqlite3_bind_text(row_.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
    if (page) sqlite3_bind_int(row_.s, 2, *page);
    else sqlite3_bind_null(row_.s, 2);
    if (sqlite3_step(row_.s) != SQLITE_DONE) return fail(sql_error(db_));
    sqlite3_int64 id = sqlite3_last_insert_rowid(db_);

    auto packed = deflated(body);
    if (!packed) return fail("cannot compress the text of " + rel_path);
    sqlite3_reset(stored_.s);
    sqlite3_bind_int64(stored_.s, 1, id);
    sqlite3_bind_text(stored_.s, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stored_.s, 3, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stored_.s, 4, static_cast<sqlite3_int64>(body.size()));
    sqlite3_bind_blob(stored_.s, 5, packed->data(), static_cast<int>(packed->size()), SQLITE_STATIC);
    if (sqlite3_step(stored_.s) != SQLITE_DONE) return fail(sql_error(db_));

    sqlite3_reset(words_.s);
    sqlite3_bind_int64(words_.s, 1, id);
    sqlite3_bind_text(words_.s, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(words_.s, 3, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
    sqlite3_bind_text(words_.s, 4, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    if (sqlite3_step(words_.s) != SQLITE_DONE) return fail(sql_error(db_));
    return {};
  }

 private:
  sqlite3* db_;
  Stmt row_, stored_, words_;
};
}  // namespace

Result<void> SearchIndex::put(const std::string& rel_path, const FileStamp& stamp, const std::vector<TextUnit>& whole) {
  sqlite3* db = writer_.get();
  if (auto r = remove_rows(rel_path); !r) return r;
  const std::vector<TextUnit> units = in_pieces(whole);
  RowWriter writer(db);
  if (auto p = writer.prepare_all(); !p) return p;
  const std::string name = name_words(rel_path);
  const std::string empty;
  // A file without text (an image, an empty note) is still found by its name.
  std::vector<TextUnit> none(1);
  const auto& rows = units.empty() ? none : units;
  bool first = true;
  for (const auto& unit : rows) {
    if (auto r = writer.add(rel_path, unit.page, first ? name : empty, first ? unit.title : empty, unit.body); !r)
      return r;
    first = false;
  }
  return put_file_row(db, rel_path, stamp, nullptr);
}

Result<void> SearchIndex::put_skipped(const std::string& rel_path, const FileStamp& stamp, const std::string& reason) {
  if (auto r = remove_rows(rel_path); !r) return r;
  // Its name stays findable.
  sqlite3* db = writer_.get();
  RowWriter writer(db);
  if (auto p = writer.prepare_all(); !p) return p;
  const std::string empty;
  if (auto r = writer.add(rel_path, std::nullopt, name_words(rel_path), empty, empty); !r) return r;
  return put_file_row(db, rel_path, stamp, &reason);
}

Result<void> SearchIndex::verify() {
  // With rank 1, FTS5 also checks every row's words against the stored text.
  return exec("INSERT INTO units(units, rank) VALUES ('integrity-check', 1)");
}

Result<void> SearchIndex::compact() {
  // After a pass: hand freed pages back and keep the write-ahead log from
  // holding a second copy of what was just written.
  if (auto r = exec("PRAGMA incremental_vacuum"); !r) return r;
  return exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

Result<void> SearchIndex::remove(const std::string& rel_path) {
  if (auto r = remove_rows(rel_path); !r) return r;
  Stmt st;
  if (auto p = prepare(writer_.get(), "DELETE FROM files WHERE rel_path = ?1", st); !p) return p;
  sqlite3_bind_text(st.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sql_error(writer_.get()));
  return {};
}

Result<std::vector<Hit>> SearchIndex::search(const std::string& match, int limit) {
  std::lock_guard lock(reader_mutex_);
  sqlite3* db = reader_.get();
  // Kept prepared: a search runs on every key the student types.
  if (!ranked_ && sqlite3_prepare_v3(db, kSearchSql, -1, SQLITE_PREPARE_PERSISTENT, &ranked_, nullptr) != SQLITE_OK)
    return fail(sql_error(db));
  if (!snippet_ && sqlite3_prepare_v3(db, kSnippetSql, -1, SQLITE_PREPARE_PERSISTENT, &snippet_, nullptr) != SQLITE_OK)
    return fail(sql_error(db));
  struct Done {
    sqlite3_stmt* a;
    sqlite3_stmt* b;
    ~Done() {
      sqlite3_reset(a);
      sqlite3_clear_bindings(a);
      sqlite3_reset(b);
      sqlite3_clear_bindings(b);
    }
  } done{ranked_, snippet_};
  sqlite3_bind_text(ranked_, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  sqlite3_bind_int(ranked_, 2, limit);
  std::vector<Hit> hits;
  std::vector<sqlite3_int64> rowids;
  int rc;
  while ((rc = sqlite3_step(ranked_)) == SQLITE_ROW) {
    Hit h;
    h.rel_path = reinterpret_cast<const char*>(sqlite3_column_text(ranked_, 0));
    if (sqlite3_column_type(ranked_, 1) != SQLITE_NULL) h.page = sqlite3_column_int(ranked_, 1);
    rowids.push_back(sqlite3_column_int64(ranked_, 2));
    hits.push_back(std::move(h));
  }
  if (rc != SQLITE_DONE) return fail(sql_error(db));
  sqlite3_reset(ranked_);
  if (hits.empty()) return hits;
  std::vector<sqlite3_int64> kept = rowids;
  std::sort(kept.begin(), kept.end());
  sqlite3_bind_text(snippet_, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  sqlite3_bind_int64(snippet_, 2, kept.front());
  sqlite3_bind_int64(snippet_, 3, kept.back());
  sqlite3_bind_pointer(snippet_, 4, &kept, kKeptRows, nullptr);
  std::map<sqlite3_int64, std::string> snippets;
  while ((rc = sqlite3_step(snippet_)) == SQLITE_ROW)
    if (auto text = sqlite3_column_text(snippet_, 1))
      snippets[sqlite3_column_int64(snippet_, 0)] = reinterpret_cast<const char*>(text);
  if (rc != SQLITE_DONE) return fail(sql_error(db));
  for (std::size_t i = 0; i < hits.size(); ++i)
    if (auto found = snippets.find(rowids[i]); found != snippets.end()) hits[i].snippet = std::move(found->second);
  return hits;
}

Result<std::vector<Skipped>> SearchIndex::skipped() {
  std::lock_guard lock(reader_mutex_);
  sqlite3* db = reader_.get();
  Stmt st;
  if (auto p = prepare(db, "SELECT rel_path, skipped FROM files WHERE skipped IS NOT NULL ORDER BY rel_path", st); !p)
    return fail(p.error());
  std::vector<Skipped> out;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
    out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)),
                   reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1))});
  if (rc != SQLITE_DONE) return fail(sql_error(db));
  return out;
}

}  // namespace tl::search
