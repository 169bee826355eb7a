// Helpers for the record tables: a base fixture, edits that set, null or drop keys,
// a parse that reports FormatError as "no record", and the check of a fixture that has
// every key of a record.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/models/json_keys.h"

namespace record_table {

using Json = json_keys::Json;

// Put in an edit to remove the key instead of setting it.
inline const Json kMissing = "\x01<missing>";

using Edits = std::vector<std::pair<std::string, Json>>;

inline Json with(Json base, const Edits& edits) {
  for (const auto& [k, v] : edits) {
    if (v == kMissing) base.erase(k);
    else base[k] = v;
  }
  return base;
}

template <class R>
std::optional<R> parse(const Json& j) {
  try {
    return R::fromJson(j);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// One row: edits to the base fixture, and either a check of the parsed record or
// nothing (the parse must fail).
template <class R>
struct Row {
  const char* name;
  Edits edits;
  std::function<void(const R&)> check;  // empty: the parse must fail
};

template <class R>
void run(const Json& base, const std::vector<Row<R>>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = parse<R>(with(base, row.edits));
    if (!row.check) {
      EXPECT_FALSE(r.has_value()) << "parsed but should fail";
    } else if (!r) {
      ADD_FAILURE() << "failed to parse";
    } else {
      row.check(*r);
    }
  }
}

// ---- every key present ----

// The keys a record reads: whether it keeps each, and for a nested record (or a list of
// them) its keys and how it writes one of them back.
struct KeySet {
  struct Entry {
    bool kept = true;
    std::shared_ptr<const KeySet> nested;
    std::function<Json(const Json&)> rewrite;
  };
  std::map<std::string, Entry> keys;
};

// Runs a record's key list and only writes the names down. A key that the record reads
// through its own code (`find`) has no nested keys here.
class KeyLister {
 public:
  using Key = json_keys::Key;
  using Kind = json_keys::Kind;
  static constexpr bool reading = true;

  template <class R>
  static std::shared_ptr<const KeySet> of() {
    KeyLister l;
    R r{};
    R::keys(l, r);
    return std::make_shared<const KeySet>(std::move(l.set_));
  }

  const Json* find(Key k) {
    add(k);
    return nullptr;
  }
  [[noreturn]] void fail(Key k, std::string_view what) {
    throw std::logic_error("key list failed without input at " + std::string(k) + ": " + std::string(what));
  }
  template <class... A> void text(Key k, A&&...) { add(k); }
  template <class... A> void integer(Key k, A&&...) { add(k); }
  template <class... A> void number(Key k, A&&...) { add(k); }
  template <class... A> void numberAsInteger(Key k, A&&...) { add(k); }
  template <class... A> void boolean(Key k, A&&...) { add(k); }
  template <class... A> void anyText(Key k, A&&...) { add(k); }
  template <class... A> void texts(Key k, A&&...) { add(k); }
  template <class... A> void objects(Key k, A&&...) { add(k); }
  template <class... A> void integerMap(Key k, A&&...) { add(k); }
  template <class... A> void textMap(Key k, A&&...) { add(k); }
  template <class... A> void dateTime(Key k, A&&...) { add(k); }
  void notKept(Key k, Kind) { add(k, false); }
  void requiredNotKept(Key k, Kind) { add(k, false); }
  template <class T> void record(Key k, T&) { addNested<T>(k); }
  template <class T> void record(Key k, std::optional<T>&) { addNested<T>(k); }
  template <class T> void recordOr(Key k, T&) { addNested<T>(k); }
  template <class T> void records(Key k, std::vector<T>&) { addNested<T>(k); }
  template <class T> void records(Key k, std::vector<T>&, json_keys::RequiredTag) { addNested<T>(k); }

 private:
  void add(Key k, bool kept = true) { set_.keys[std::string(k)] = {kept, nullptr, nullptr}; }
  template <class T>
  void addNested(Key k) {
    set_.keys[std::string(k)] = {true, of<T>(), [](const Json& j) { return T::fromJson(j).toJson(); }};
  }
  KeySet set_;
};

// Fixture keys inside nested records that their record never reads.
inline void expectNestedKeysRead(const KeySet& keys, const Json& value, const std::string& at) {
  if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) expectNestedKeysRead(keys, value[i], at + "[" + std::to_string(i) + "]");
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [k, v] : value.items()) {
    auto it = keys.keys.find(k);
    if (it == keys.keys.end()) {
      ADD_FAILURE() << "the fixture's " << at << "." << k << " is never read";
    } else if (it->second.nested) {
      expectNestedKeysRead(*it->second.nested, v, at + "." + k);
    }
  }
}

// What a record writes of `fixture`: the keys it keeps, each nested record as that record
// writes itself (its own all-keys fixture checks that).
inline Json keptPart(const KeySet& keys, const Json& fixture) {
  Json out = Json::object();
  for (const auto& [k, v] : fixture.items()) {
    auto it = keys.keys.find(k);
    if (it == keys.keys.end() || !it->second.kept) continue;
    const auto& rewrite = it->second.rewrite;
    if (!rewrite) {
      out[k] = v;
    } else if (v.is_array()) {
      out[k] = Json::array();
      for (const auto& e : v) out[k].push_back(rewrite(e));
    } else {
      out[k] = rewrite(v);
    }
  }
  return out;
}

// A record read from a fixture that holds every key of it, each with a value unlike its
// default. The record must read exactly the fixture's keys: a misspelt key shows twice,
// as one the fixture lacks and as one never read (`anyUnread` are keys of any type that
// the record may leave alone). `check` finds each value in its field. The record writes
// the fixture back without the keys it does not keep; `written` edits that where the
// written form differs (a date-time in UTC, a number cut to an integer).
template <class R>
void expectAllKeys(const Json& fixture, const std::function<void(const R&)>& check, const Edits& written = {},
                   const std::set<std::string>& anyUnread = {}) {
  SCOPED_TRACE(::testing::internal::GetTypeName<R>());
  const auto keys = KeyLister::of<R>();
  for (const auto& [k, e] : keys->keys)
    if (!fixture.contains(k)) ADD_FAILURE() << "the record reads " << k << ", which the fixture lacks";
  for (const auto& [k, v] : fixture.items()) {
    auto it = keys->keys.find(k);
    if (it == keys->keys.end()) {
      if (!anyUnread.contains(k)) ADD_FAILURE() << "the fixture's " << k << " is never read";
    } else if (it->second.nested) {
      expectNestedKeysRead(*it->second.nested, v, k);
    }
  }
  std::optional<R> r;
  try {
    r = R::fromJson(fixture);
  } catch (const FormatError& e) {
    FAIL() << "the fixture does not parse: " << e.what();
  }
  check(*r);
  // Compared without member order: the order of written keys is not the point here.
  const auto plain = [](const Json& j) { return nlohmann::json::parse(j.dump()); };
  const nlohmann::json want = plain(with(keptPart(*keys, fixture), written));
  const nlohmann::json got = plain(r->toJson());
  EXPECT_EQ(got, want) << "written back differently: " << nlohmann::json::diff(want, got).dump();
}

}  // namespace record_table
