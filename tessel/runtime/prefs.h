// The key-value preference store: one SQLite table of typed values, write-through
// with an in-memory cache. A corrupt or unreadable file is moved aside and the store
// starts empty. Values may be several MB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prefs {

using StringList = std::vector<std::string>;
using Value = std::variant<std::string, int64_t, bool, double, StringList>;

class Store {
 public:
  // Opens (creating it 0600) the store at `path`.
  explicit Store(std::string path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::optional<std::string> getString(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<StringList> getStringList(const std::string& key) const;
  // The value whatever its type.
  std::optional<Value> get(const std::string& key) const;
  bool contains(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Each returns false when the write failed (the cache keeps the old value then).
  bool set(const std::string& key, const Value& v);
  bool setString(const std::string& key, const std::string& v);
  bool setInt(const std::string& key, int64_t v);
  bool setBool(const std::string& key, bool v);
  bool setDouble(const std::string& key, double v);
  bool setStringList(const std::string& key, const StringList& v);
  bool remove(const std::string& key);
  // Sets and removes several keys as one transaction: all or nothing.
  bool setMany(const std::vector<std::pair<std::string, std::optional<Value>>>& changes);

  const std::string& path() const { return path_; }
  // False when neither the file nor a fresh one could be opened: values then last
  // only until the process ends.
  bool persistent() const;

  struct Impl;

 private:
  std::string path_;
  Impl* impl_;
};

// The app's store, in the XDG data dir ($XDG_DATA_HOME/corvane/prefs.sqlite).
Store& instance();
// Tests: use a store at another path from now on (the old one is closed).
void useStoreAt(const std::string& path);

}  // namespace prefs
