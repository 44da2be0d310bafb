#include "search/search_index.h"

#include <algorithm>
#include <system_error>

namespace tl::search {

namespace {

constexpr const char* kSchema = R"sql(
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
CREATE VIRTUAL TABLE IF NOT EXISTS units USING fts5(
  name, title, body,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);
)sql";

// Matches in the file name weigh most, then the title, then the text.
// Snippets are made afterwards for the rows kept only: SQLite would make one
// for every matching row before sorting, and a common word matches thousands.
constexpr const char* kSearchSql = R"sql(
SELECT r.rel_path, r.page, units.rowid
FROM units JOIN unit_rows r ON r.id = units.rowid
WHERE units MATCH ?1
ORDER BY bm25(units, 10.0, 5.0, 1.0)
LIMIT ?2
)sql";
constexpr const char* kSnippetSql = R"sql(
SELECT snippet(units, -1, '', '', '…', 16) FROM units WHERE units MATCH ?1 AND rowid = ?2
)sql";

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

Result<void> check_sound(sqlite3* db) {
  if (auto rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) return fail(sql_error(db));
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

SearchIndex::~SearchIndex() = default;

Result<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto writer = connect(file);
    if (writer) {
      if (auto sound = check_sound(writer->get()); sound) {
        auto reader = connect(file);
        if (!reader) return fail(reader.error());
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
  for (const char* sql : {"DELETE FROM units WHERE rowid IN (SELECT id FROM unit_rows WHERE rel_path = ?1)",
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

Result<void> SearchIndex::put(const std::string& rel_path, const FileStamp& stamp, const std::vector<TextUnit>& whole) {
  sqlite3* db = writer_.get();
  if (auto r = remove_rows(rel_path); !r) return r;
  const std::vector<TextUnit> units = in_pieces(whole);
  Stmt row, text;
  if (auto p = prepare(db, "INSERT INTO unit_rows(rel_path, page) VALUES (?1, ?2)", row); !p) return p;
  if (auto p = prepare(db, "INSERT INTO units(rowid, name, title, body) VALUES (?1, ?2, ?3, ?4)", text); !p) return p;
  std::string name = name_words(rel_path);
  // A file without text (an image, an empty note) is still found by its name.
  std::vector<TextUnit> none(1);
  const auto& rows = units.empty() ? none : units;
  bool first = true;
  for (const auto& unit : rows) {
    sqlite3_reset(row.s);
    sqlite3_bind_text(row.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
    if (unit.page) sqlite3_bind_int(row.s, 2, *unit.page);
    else sqlite3_bind_null(row.s, 2);
    if (sqlite3_step(row.s) != SQLITE_DONE) return fail(sql_error(db));
    sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    sqlite3_reset(text.s);
    sqlite3_bind_int64(text.s, 1, id);
    const std::string empty;
    const std::string& n = first ? name : empty;
    const std::string& t = first ? unit.title : empty;
    sqlite3_bind_text(text.s, 2, n.data(), static_cast<int>(n.size()), SQLITE_STATIC);
    sqlite3_bind_text(text.s, 3, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    sqlite3_bind_text(text.s, 4, unit.body.data(), static_cast<int>(unit.body.size()), SQLITE_STATIC);
    if (sqlite3_step(text.s) != SQLITE_DONE) return fail(sql_error(db));
    first = false;
  }
  return put_file_row(db, rel_path, stamp, nullptr);
}

Result<void> SearchIndex::put_skipped(const std::string& rel_path, const FileStamp& stamp, const std::string& reason) {
  if (auto r = remove_rows(rel_path); !r) return r;
  // Its name stays findable.
  sqlite3* db = writer_.get();
  Stmt row, text;
  if (auto p = prepare(db, "INSERT INTO unit_rows(rel_path, page) VALUES (?1, NULL)", row); !p) return p;
  sqlite3_bind_text(row.s, 1, rel_path.data(), static_cast<int>(rel_path.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(row.s) != SQLITE_DONE) return fail(sql_error(db));
  if (auto p = prepare(db, "INSERT INTO units(rowid, name, title, body) VALUES (?1, ?2, '', '')", text); !p) return p;
  std::string name = name_words(rel_path);
  sqlite3_bind_int64(text.s, 1, sqlite3_last_insert_rowid(db));
  sqlite3_bind_text(text.s, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(text.s) != SQLITE_DONE) return fail(sql_error(db));
  return put_file_row(db, rel_path, stamp, &reason);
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
  Stmt st;
  if (auto p = prepare(db, kSearchSql, st); !p) return fail(p.error());
  sqlite3_bind_text(st.s, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.s, 2, limit);
  std::vector<Hit> hits;
  std::vector<sqlite3_int64> rowids;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    Hit h;
    h.rel_path = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    if (sqlite3_column_type(st.s, 1) != SQLITE_NULL) h.page = sqlite3_column_int(st.s, 1);
    rowids.push_back(sqlite3_column_int64(st.s, 2));
    hits.push_back(std::move(h));
  }
  if (rc != SQLITE_DONE) return fail(sql_error(db));
  Stmt snip;
  if (auto p = prepare(db, kSnippetSql, snip); !p) return fail(p.error());
  sqlite3_bind_text(snip.s, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    sqlite3_reset(snip.s);
    sqlite3_bind_int64(snip.s, 2, rowids[i]);
    rc = sqlite3_step(snip.s);
    if (rc == SQLITE_ROW) {
      if (auto text = sqlite3_column_text(snip.s, 0)) hits[i].snippet = reinterpret_cast<const char*>(text);
    } else if (rc != SQLITE_DONE) {
      return fail(sql_error(db));
    }
  }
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
