/*
 * Exercises the typed key-value store on real SQLite files in temporary folders. Most tests write
 * through one Store, then open a second one on the same path, so that what they read must have
 * come from disk. Helpers reach around the store to damage its table, make it refuse a row, or
 * look at the files it leaves behind. Together the tests fix what happens to bad rows, unusable
 * files, failed batches and a path that cannot be written.
 */
#include "runtime/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include <glib/gstdio.h>

#include "support/temp_dir.h"

namespace {

using prefs::Store;
using prefs::Value;

// Runs a statement over a separate connection, which lets a test plant rows and triggers that the
// Store's own methods would not write. The ASSERT only leaves this helper; the calling test goes
// on.
void sql(const std::string& path, const char* statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  // err stays null on success, hence the empty text in the message; sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// A failed read returns a marker text instead of an empty string, so it cannot pass for an empty
// file. The length is passed on because the contents may hold zero bytes.
std::string readFile(const std::string& path) {
  gchar* data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return "<unreadable>";
  std::string out(data, len);
  g_free(data);
  return out;
}

// Lists the files that were moved aside, known by ".corrupt-" in their names. SQLite's -wal and
// -shm companions are left out, so one moved database counts once.
std::vector<std::string> asideFiles(const TempDir& dir) {
  std::vector<std::string> out;
  GDir* d = g_dir_open(dir.path().c_str(), 0, nullptr);
  while (const char* n = g_dir_read_name(d)) {
    if (std::string_view(n).find(".corrupt-") != std::string_view::npos &&
        !std::string_view(n).ends_with("-wal") && !std::string_view(n).ends_with("-shm"))
      out.push_back(dir.file(n));
  }
  g_dir_close(d);
  return out;
}

TEST(Prefs, TypedValuesSurviveReopenInA0600File) {
  TempDir dir;
  // The folder "sub" does not exist yet; the store has to create it.
  const std::string path = dir.file("sub/prefs.sqlite");
  {
    Store s(path);
    EXPECT_TRUE(s.persistent());
    EXPECT_TRUE(s.setString("s", "你好 👋"));
    EXPECT_TRUE(s.setString("empty", ""));
    // This value lies beyond the 53 bits a double holds exactly, so a detour through floating
    // point would change it.
    EXPECT_TRUE(s.setInt("i", -9007199254740993));
    EXPECT_TRUE(s.setBool("b", false));
    EXPECT_TRUE(s.setDouble("d", 0.1));
    // SQLite turns a NaN bound as a real into NULL, so a plain column write would lose this value.
    EXPECT_TRUE(s.setDouble("nan", std::nan("")));
    EXPECT_TRUE(s.setStringList("l", {"a", "", "é\"x\\"}));
    EXPECT_TRUE(s.setStringList("none", {}));
    EXPECT_TRUE(s.setInt("s2", 1));
    EXPECT_TRUE(s.setString("s2", "now text"));  // a key may change type
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Store s(path);
  EXPECT_EQ(s.getString("s"), "你好 👋");
  EXPECT_EQ(s.getString("empty"), "");
  EXPECT_EQ(s.getInt("i"), -9007199254740993);
  EXPECT_EQ(s.getBool("b"), false);
  EXPECT_EQ(s.getDouble("d"), 0.1);
  ASSERT_TRUE(s.getDouble("nan"));
  // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct round trip.
  EXPECT_TRUE(std::isnan(*s.getDouble("nan")));
  EXPECT_EQ(s.getStringList("l"), (prefs::StringList{"a", "", "é\"x\\"}));
  EXPECT_EQ(s.getStringList("none"), prefs::StringList{});
  EXPECT_EQ(s.getString("s2"), "now text");
  // Asking for another type than the one stored gives nothing.
  EXPECT_EQ(s.getInt("s"), std::nullopt);
  EXPECT_EQ(s.getString("b"), std::nullopt);
  EXPECT_EQ(s.getBool("missing"), std::nullopt);
  // The keys come back sorted, though they were written in another order.
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"b", "d", "empty", "i", "l", "nan", "none", "s", "s2"}));
}

TEST(Prefs, SeveralMegabyteValueAndRemove) {
  TempDir dir;
  const std::string path = dir.file("p.sqlite");
  std::string big(6 * 1024 * 1024, '\0');
  // The pattern repeats after 251 bytes and contains zero bytes and invalid UTF-8, so text that is
  // cut at a zero or re-encoded would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  {
    Store s(path);
    ASSERT_TRUE(s.setString("big", big));
    ASSERT_TRUE(s.setString("gone", "x"));
    EXPECT_TRUE(s.remove("gone"));
    // Removing a key that does not exist counts as success.
    EXPECT_TRUE(s.remove("never-there"));
    EXPECT_FALSE(s.contains("gone"));
  }
  Store s(path);
  EXPECT_EQ(s.getString("big"), big);
  EXPECT_FALSE(s.contains("gone"));
}

TEST(Prefs, RowsThatDoNotMatchTheirTypeAreSkipped) {
  TempDir dir;
  const std::string path = dir.file("p.sqlite");
  { Store(path).setInt("ok", 1); }
  // The rows fail in three ways: text under the type int, a list holding numbers instead of
  // strings, and a type name the store does not know. None of them may cost the good row or make
  // the file count as unusable.
  sql(path, "INSERT INTO prefs VALUES ('badint', 'int', 'text'), ('badlist', 'list', '[1,2]'), ('odd', 'what', 1)");
  Store s(path);
  EXPECT_TRUE(s.persistent());
  EXPECT_EQ(s.keys(), std::vector<std::string>{"ok"});
}

// Each case puts something unusable at the store's path. The store must move it aside, start empty
// and persistent, and write a file that a later Store can read.
TEST(Prefs, UnusableFilesAreMovedAsideAndTheStoreStartsEmpty) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    // True where the moved file must match the original byte for byte. The other cases check only
    // that one entry was moved, as a folder has no bytes to read.
    bool keepsBytes;
  } cases[] = {
      {"garbage", [](const std::string& p) { std::ofstream(p) << std::string(8192, 'x'); }, true},
      {"truncated header", [](const std::string& p) { std::ofstream(p) << "SQLite format 3"; }, true},
      {"other schema", [](const std::string& p) { sql(p, "CREATE TABLE prefs (x)"); }, false},
      {"a folder", [](const std::string& p) { g_mkdir(p.c_str(), 0700); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("prefs.sqlite");
    c.make(path);
    const std::string before = c.keepsBytes ? readFile(path) : "";
    {
      Store s(path);
      EXPECT_TRUE(s.persistent());
      EXPECT_TRUE(s.keys().empty());
      EXPECT_TRUE(s.setString("k", "v"));
    }
    EXPECT_EQ(Store(path).getString("k"), "v");
    const auto aside = asideFiles(dir);
    ASSERT_EQ(aside.size(), 1u);
    if (c.keepsBytes) {
      EXPECT_EQ(readFile(aside[0]), before);
    }
  }
}

TEST(Prefs, NowhereToWriteKeepsValuesForThisRunOnly) {
  TempDir dir;
  // A regular file stands where the parent folder would be, so no database can be created below
  // it. The store then works from memory, and persistent() is what tells the caller.
  std::ofstream(dir.file("plain")) << "a file, not a folder";
  Store s(dir.file("plain/prefs.sqlite"));
  EXPECT_FALSE(s.persistent());
  EXPECT_TRUE(s.setString("k", "v"));
  EXPECT_EQ(s.getString("k"), "v");
  EXPECT_EQ(readFile(dir.file("plain")), "a file, not a folder");
}

TEST(Prefs, SetManyIsAllOrNothing) {
  TempDir dir;
  const std::string path = dir.file("p.sqlite");
  Store s(path);
  ASSERT_TRUE(s.setMany({{"a", Value{int64_t{1}}}, {"b", Value{std::string("x")}}, {"c", Value{true}}}));
  // The database refuses one row of the batch: nothing of the batch may stick.
  sql(path, "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'bad' BEGIN SELECT RAISE(ABORT, 'no'); END");
  // A nullopt value removes its key. The refused row comes last, after a change to a and the
  // removal of c, so both must be undone: a is 1 again and c is still true.
  EXPECT_FALSE(s.setMany({{"a", Value{int64_t{2}}}, {"c", std::nullopt}, {"bad", Value{1.5}}}));
  EXPECT_EQ(s.getInt("a"), 1);
  EXPECT_EQ(s.getBool("c"), true);
  EXPECT_FALSE(s.contains("bad"));
  // A list that cannot be written as JSON (not UTF-8) is refused before anything is written.
  EXPECT_FALSE(s.setMany({{"a", Value{int64_t{3}}}, {"l", Value{prefs::StringList{"\xff\xfe"}}}}));
  EXPECT_FALSE(s.setStringList("l", {"ok", "\xc3"}));
  EXPECT_EQ(s.getInt("a"), 1);

  ASSERT_TRUE(s.setMany({{"a", Value{int64_t{2}}}, {"c", std::nullopt}, {"d", Value{2.5}}}));
  Store again(path);
  EXPECT_EQ(again.getInt("a"), 2);
  EXPECT_FALSE(again.contains("c"));
  EXPECT_EQ(again.getDouble("d"), 2.5);
  EXPECT_EQ(again.getString("b"), "x");
}

// instance() serves whichever path was set last. Going back to the first path finds 7 again, so
// switching stores neither loses values nor carries them across.
TEST(Prefs, InstanceFollowsUseStoreAt) {
  TempDir dir;
  prefs::useStoreAt(dir.file("a.sqlite"));
  EXPECT_EQ(prefs::instance().path(), dir.file("a.sqlite"));
  EXPECT_TRUE(prefs::instance().setInt("n", 7));
  prefs::useStoreAt(dir.file("b.sqlite"));
  EXPECT_FALSE(prefs::instance().contains("n"));
  prefs::useStoreAt(dir.file("a.sqlite"));
  EXPECT_EQ(prefs::instance().getInt("n"), 7);
}

}  // namespace
