/*
 * Keeps typed preferences in one SQLite table and mirrors every readable row in a map. The
 * constructor opens, checks and loads the file; if any of that fails it moves the file aside and
 * tries a fresh one, then falls back to an in-memory database. Reads touch only the map. Every
 * write goes through Impl::apply, which encodes all values first, runs the statements, and updates
 * the map only once SQLite has accepted them, so the two agree after a failure. A value is stored
 * with a type tag, and encode and decode must agree on both.
 */
#include "runtime/prefs.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "runtime/kv_clock.h"

namespace prefs {
namespace {

// Type tags of the `type` column.
constexpr const char* kTypeTags[] = {"string", "int", "bool", "double", "list"};

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A value ready to bind: the list already turned into JSON text.
struct Encoded {
  // Points at one of the static tags, so it is never freed and stays valid while bound.
  const char* type;
  std::variant<std::string, int64_t, double> bind;
};

// Gives nullopt only for a list that JSON cannot hold; a plain string is bound as its raw bytes.
std::optional<Encoded> encode(const std::string& key, const Value& v) {
  // The tag is picked by the variant's index, so the tag table must keep the order of Value's
  // alternatives: an int64_t has index 1 and gets "int".
  const char* tag = kTypeTags[v.index()];
  if (auto* s = std::get_if<std::string>(&v)) return Encoded{tag, *s};
  if (auto* i = std::get_if<int64_t>(&v)) return Encoded{tag, *i};
  // SQLite has no boolean storage class, so true becomes the integer 1 and only the tag tells it
  // from an int.
  if (auto* b = std::get_if<bool>(&v)) return Encoded{tag, int64_t{*b ? 1 : 0}};
  if (auto* d = std::get_if<double>(&v)) return Encoded{tag, *d};
  try {
    return Encoded{tag, nlohmann::json(std::get<StringList>(v)).dump()};
  } catch (const nlohmann::json::exception&) {
    g_warning("prefs: the list for \"%s\" holds text that is not UTF-8; not stored", key.c_str());
    return std::nullopt;
  }
}

// Reads one row's value, or nothing when the row does not hold what its tag says.
std::optional<Value> decode(std::string_view type, sqlite3_stmt* s, int col) {
  const int kind = sqlite3_column_type(s, col);
  auto text = [&] {
    // The text is fetched before its byte count, the order SQLite asks for, and the count keeps
    // text with embedded zero bytes whole.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return std::string(p ? p : "", sqlite3_column_bytes(s, col));
  };
  if (type == "string" && kind == SQLITE_TEXT) return Value{text()};
  if (type == "int" && kind == SQLITE_INTEGER) return Value{int64_t{sqlite3_column_int64(s, col)}};
  if (type == "bool" && kind == SQLITE_INTEGER) return Value{sqlite3_column_int64(s, col) != 0};
  // SQLite stores NaN as NULL.
  if (type == "double" && kind == SQLITE_NULL) return Value{std::nan("")};
  if (type == "double" && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)) return Value{sqlite3_column_double(s, col)};
  if (type == "list" && kind == SQLITE_TEXT) {
    // With exceptions turned off, bad JSON yields a discarded value, which is not an array and so
    // is refused below.
    auto j = nlohmann::json::parse(text(), nullptr, false);
    if (!j.is_array()) return std::nullopt;
    StringList out;
    for (const auto& e : j) {
      // One element of another type rejects the whole list rather than shortening it.
      if (!e.is_string()) return std::nullopt;
      out.push_back(e.get<std::string>());
    }
    return Value{std::move(out)};
  }
  return std::nullopt;
}

// Finds a free name so that the rename cannot overwrite a file kept earlier: if the name ending in
// "corrupt-1000" exists, "corrupt-1000-1" is tried, then "corrupt-1000-2".
std::string asideName(const std::string& path) {
  const std::string base = path + ".corrupt-" + std::to_string(kv_clock::nowMs());
  std::string name = base;
  for (int i = 1; g_file_test(name.c_str(), G_FILE_TEST_EXISTS); ++i) name = base + "-" + std::to_string(i);
  return name;
}

// Keeps the bad file (and its journal) under another name so nothing is lost.
void moveAside(const std::string& path) {
  const std::string aside = asideName(path);
  if (g_rename(path.c_str(), aside.c_str()) != 0) {
    g_warning("prefs: could not move %s aside: %s", path.c_str(), g_strerror(errno));
    return;
  }
  // The journals keep their suffixes so they still pair with the renamed database, and a fresh
  // database at the old path does not meet a journal that is not its own.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string from = path + suffix;
    if (g_file_test(from.c_str(), G_FILE_TEST_EXISTS)) g_rename(from.c_str(), (aside + suffix).c_str());
  }
  g_warning("prefs: %s was unreadable and is kept as %s; starting empty", path.c_str(), aside.c_str());
}

}  // namespace

// Holds the connection, its two long-lived statements and the cache. With `db` null, reads find an
// empty cache and writes return false.
struct Store::Impl {
  sqlite3* db = nullptr;
  bool persistent = false;
  std::map<std::string, Value> cache;
  Stmt upsert, del;

  ~Impl() { close(); }

  void close() {
    // The statements go before the connection, since sqlite3_close_v2 would otherwise keep it
    // alive until the last of them is finalised.
    upsert.reset();
    del.reset();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    cache.clear();
  }

  bool exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    g_warning("prefs: %s", err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    return false;
  }

  // Returns null after a warning when the SQL does not compile. The persistent flag hints to
  // SQLite that the statement will be kept for long.
  Stmt prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      g_warning("prefs: %s", sqlite3_errmsg(db));
      sqlite3_finalize(s);
      return nullptr;
    }
    return Stmt(s);
  }

  // Opens `file` (a path or ":memory:"), checks it and loads every row. False leaves
  // the store closed.
  bool open(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // A failed open usually still leaves a handle that carries the message and has to be closed;
      // it is null only when memory ran out.
      g_warning("prefs: cannot open %s: %s", file.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
      close();
      return false;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // SQLite may quietly open a write-protected file read-only despite the read-write flag, so
    // this has to be asked separately.
    if (sqlite3_db_readonly(db, "main") == 1) {
      g_warning("prefs: %s is read-only", file.c_str());
      close();
      return false;
    }
    bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") && quickCheck() &&
              exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)") &&
              load();
    if (ok) {
      // Needs the table to exist already. The update replaces the type along with the value, so a
      // key may change type.
      upsert = prepare(
          "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
      del = prepare("DELETE FROM prefs WHERE key = ?1");
      ok = upsert && del;
    }
    if (!ok) close();
    return ok;
  }

  bool quickCheck() {
    Stmt s = prepare("PRAGMA quick_check");
    // A sound database gives a single row, "ok"; otherwise the first row describes a problem.
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return false;
    const auto* r = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    if (r && std::string_view(r) == "ok") return true;
    g_warning("prefs: integrity check failed");
    return false;
  }

  // A row that does not decode is left out of the cache but stays in the table until its key is
  // written or removed. An error partway returns false, and open() then clears what was loaded.
  bool load() {
    Stmt s = prepare("SELECT key, type, value FROM prefs");
    if (!s) return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
      if (!k || !t) continue;
      std::string key(k, sqlite3_column_bytes(s.get(), 0));
      if (auto v = decode(t, s.get(), 2)) {
        cache[key] = std::move(*v);
      } else {
        g_warning("prefs: skipping \"%s\": its value does not match its type", key.c_str());
      }
    }
    if (rc != SQLITE_DONE) g_warning("prefs: reading failed: %s", sqlite3_errmsg(db));
    return rc == SQLITE_DONE;
  }

  bool step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    // Resetting makes the statement reusable, and clearing the bindings drops pointers to the
    // caller's strings before those go away.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_DONE) return true;
    g_warning("prefs: write failed: %s", sqlite3_errmsg(db));
    return false;
  }

  bool write(const std::string& key, const Encoded& e) {
    sqlite3_stmt* s = upsert.get();
    // SQLITE_STATIC means no copy is made, so the key and the encoded value must outlive step().
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, e.type, -1, SQLITE_STATIC);
    if (auto* str = std::get_if<std::string>(&e.bind)) {
      sqlite3_bind_text64(s, 3, str->data(), str->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (auto* i = std::get_if<int64_t>(&e.bind)) {
      sqlite3_bind_int64(s, 3, *i);
    } else {
      sqlite3_bind_double(s, 3, std::get<double>(e.bind));
    }
    return step(s);
  }

  // Removing a key that has no row also succeeds.
  bool erase(const std::string& key) {
    sqlite3_bind_text(del.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return step(del.get());
  }

  // Applies changes inside one transaction; the cache changes only when it commits.
  bool apply(const std::vector<std::pair<std::string, std::optional<Value>>>& changes) {
    if (!db) return false;
    std::vector<std::optional<Encoded>> encoded;
    for (const auto& [key, v] : changes) {
      if (!v) {
        encoded.emplace_back();
        continue;
      }
      // Everything is encoded before the database is touched, so one unstorable list refuses the
      // whole batch.
      auto e = encode(key, *v);
      if (!e) return false;
      encoded.push_back(std::move(e));
    }
    // A single statement is already atomic in SQLite. For two changes, say set "a" and remove "b",
    // a failed removal rolls "a" back too.
    const bool txn = changes.size() > 1;
    // Takes the write lock at the start, so contention shows up here and not halfway through the
    // batch.
    if (txn && !exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (size_t i = 0; ok && i < changes.size(); ++i) {
      ok = encoded[i] ? write(changes[i].first, *encoded[i]) : erase(changes[i].first);
    }
    if (txn) {
      if (ok) ok = exec("COMMIT");
      if (!ok) exec("ROLLBACK");
    }
    if (!ok) return false;
    // Applied in the same order as the statements, so when a key occurs twice the last change wins
    // in both places.
    for (const auto& [key, v] : changes) {
      if (v) {
        cache[key] = *v;
      } else {
        cache.erase(key);
      }
    }
    return true;
  }

  // Matches the stored type exactly: a key holding an int gives nullopt when read as a double.
  template <typename T>
  std::optional<T> get(const std::string& key) const {
    auto it = cache.find(key);
    if (it == cache.end()) return std::nullopt;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
  }
};

namespace {

// Creates the file 0600 (and its folder 0700) before SQLite opens it.
void prepareFile(const std::string& path) {
  g_autofree char* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  // Opening without truncation leaves existing contents alone, and SQLite takes an empty file as a
  // new database.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // The mode given to open() applies only to a file it creates, so an existing one is narrowed
    // here.
    fchmod(fd, 0600);
    ::close(fd);
  }
}

}  // namespace

Store::Store(std::string path) : path_(std::move(path)), impl_(new Impl) {
  prepareFile(path_);
  if (impl_->open(path_)) {
    impl_->persistent = true;
    return;
  }
  // The failed open has already closed its connection, so the file is no longer in use here when
  // it is renamed.
  moveAside(path_);
  prepareFile(path_);
  if (impl_->open(path_)) {
    impl_->persistent = true;
    return;
  }
  // Nowhere to write: keep working for this run only.
  g_warning("prefs: %s cannot be used; preferences last only until exit", path_.c_str());
  // `persistent` stays false on this path.
  impl_->open(":memory:");
}

Store::~Store() { delete impl_; }

bool Store::persistent() const { return impl_->persistent; }

std::optional<std::string> Store::getString(const std::string& key) const { return impl_->get<std::string>(key); }
std::optional<int64_t> Store::getInt(const std::string& key) const { return impl_->get<int64_t>(key); }
std::optional<bool> Store::getBool(const std::string& key) const { return impl_->get<bool>(key); }
std::optional<double> Store::getDouble(const std::string& key) const { return impl_->get<double>(key); }
std::optional<StringList> Store::getStringList(const std::string& key) const { return impl_->get<StringList>(key); }
std::optional<Value> Store::get(const std::string& key) const {
  auto it = impl_->cache.find(key);
  if (it == impl_->cache.end()) return std::nullopt;
  return it->second;
}
bool Store::contains(const std::string& key) const { return impl_->cache.count(key) > 0; }
// The keys come in ascending byte order, as the map holds them.
std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : impl_->cache) out.push_back(k);
  return out;
}

bool Store::set(const std::string& key, const Value& v) { return impl_->apply({{key, v}}); }
bool Store::setString(const std::string& key, const std::string& v) { return set(key, Value{v}); }
bool Store::setInt(const std::string& key, int64_t v) { return set(key, Value{v}); }
bool Store::setBool(const std::string& key, bool v) { return set(key, Value{v}); }
bool Store::setDouble(const std::string& key, double v) { return set(key, Value{v}); }
bool Store::setStringList(const std::string& key, const StringList& v) { return set(key, Value{v}); }
bool Store::remove(const std::string& key) { return impl_->apply({{key, std::nullopt}}); }
bool Store::setMany(const std::vector<std::pair<std::string, std::optional<Value>>>& changes) {
  return impl_->apply(changes);
}

namespace {
std::unique_ptr<Store>& current() {
  static std::unique_ptr<Store> s;
  return s;
}
}  // namespace

Store& instance() {
  // The store is opened on first use and kept until exit or until useStoreAt() replaces it.
  auto& s = current();
  if (!s) {
    g_autofree char* path = g_build_filename(g_get_user_data_dir(), "corvane", "prefs.sqlite", nullptr);
    s = std::make_unique<Store>(path);
  }
  return *s;
}

void useStoreAt(const std::string& path) {
  auto& s = current();
  // Closes the old store first; otherwise the new one would open while the old was still
  // connected. References obtained earlier from instance() dangle after this.
  s.reset();
  s = std::make_unique<Store>(path);
}

}  // namespace prefs
