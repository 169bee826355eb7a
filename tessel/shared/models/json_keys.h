// The key rules every record is read by. A record lists its keys once, in a template
// `keys(V& v, R& r)`; the Reader applies the rules when parsing and the Writer turns the
// same list into JSON, so both directions share one table.
//
//   required        v.text("name", r.name)                     missing, null or wrong type fails
//   default X       v.text("detail", r.detail, "")             missing or null gives X
//   optional        v.integer("floor", r.floor)   (std::optional field)
//   read, not kept  v.notKept("sort", Kind::integer)           present value must have the type
//   any, as text    v.anyText("order_kind", r.orderKind, "food")
//
// integer accepts only an integer literal (12, not 12.0); numberAsInteger accepts any
// number and cuts it toward zero. Every failure is a FormatError; nothing partial escapes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/models/format_error.h"
#include "shared/models/iso_time.h"

namespace json_keys {

// Replies keep the server's member order (fee parts are shown in it).
using Json = nlohmann::ordered_json;
using Key = std::string_view;
using WallTime = iso_time::WallTime;

enum class Kind { text, integer, number, boolean, list, object, any };

struct RequiredTag {};
inline constexpr RequiredTag required{};

// The text form of any JSON value: a string as itself, anything else as its JSON text.
std::string textForm(const Json& v);
// An integer literal within int64, else no value.
std::optional<int64_t> integerOf(const Json& v);
// Any number cut toward zero; no value for a non-number or one outside int64.
std::optional<int64_t> truncatedOf(const Json& v);

class Reader {
 public:
  static constexpr bool reading = true;

  // Fails unless `j` is an object. `record` names the record in error texts.
  Reader(const Json& j, std::string_view record);

  const Json& source() const { return j_; }
  // The value of a key, or null when it is missing or JSON null.
  const Json* find(Key k) const;
  [[noreturn]] void fail(Key k, std::string_view what) const;

  void text(Key k, std::string& out);
  void text(Key k, std::string& out, std::string_view def);
  void text(Key k, std::optional<std::string>& out);

  void integer(Key k, int64_t& out);
  void integer(Key k, int64_t& out, int64_t def);
  void integer(Key k, std::optional<int64_t>& out);

  void number(Key k, double& out);
  void number(Key k, double& out, double def);
  void number(Key k, std::optional<double>& out);

  void numberAsInteger(Key k, int64_t& out);
  void numberAsInteger(Key k, int64_t& out, int64_t def);
  void numberAsInteger(Key k, std::optional<int64_t>& out);

  void boolean(Key k, bool& out);
  void boolean(Key k, bool& out, bool def);
  void boolean(Key k, std::optional<bool>& out);

  void anyText(Key k, std::string& out, std::string_view def);

  // Lists default to empty.
  void texts(Key k, std::vector<std::string>& out);
  // A list whose elements are not examined here (each must be an object when read).
  void objects(Key k, std::vector<Json>& out);
  // An object of integers / of any values kept as text, in the server's order.
  void integerMap(Key k, std::vector<std::pair<std::string, int64_t>>& out);
  void textMap(Key k, std::vector<std::pair<std::string, std::string>>& out);

  // Missing or null: no value; not a text: fails; a text that does not parse: no value.
  void dateTime(Key k, std::optional<WallTime>& out);

  void notKept(Key k, Kind kind);
  void requiredNotKept(Key k, Kind kind);

  // Nested records.
  template <class T>
  void record(Key k, T& out) {
    const Json* v = find(k);
    if (!v) fail(k, "is required");
    out = nested<T>(k, *v);
  }
  template <class T>
  void recordOr(Key k, T& out) {  // missing or null keeps the default record
    if (const Json* v = find(k)) out = nested<T>(k, *v);
  }
  template <class T>
  void record(Key k, std::optional<T>& out) {
    const Json* v = find(k);
    out.reset();
    if (v) out = nested<T>(k, *v);
  }
  template <class T>
  void records(Key k, std::vector<T>& out) {
    out.clear();
    if (const Json* v = find(k)) out = listOf<T>(k, *v);
  }
  template <class T>
  void records(Key k, std::vector<T>& out, RequiredTag) {
    const Json* v = find(k);
    if (!v) fail(k, "is required");
    out = listOf<T>(k, *v);
  }

  // A record list from a whole reply (the reply itself must be a list).
  template <class T>
  static std::vector<T> list(const Json& v, std::string_view what) {
    if (!v.is_array()) throw FormatError(std::string(what) + ": expected a list");
    std::vector<T> out;
    out.reserve(v.size());
    size_t i = 0;
    for (const auto& e : v) {
      try {
        out.push_back(T::fromJson(e));
      } catch (const FormatError& err) {
        throw FormatError(std::string(what) + "[" + std::to_string(i) + "]: " + err.what());
      }
      ++i;
    }
    return out;
  }

 private:
  template <class T>
  T nested(Key k, const Json& v) const {
    try {
      return T::fromJson(v);
    } catch (const FormatError& err) {
      fail(k, err.what());
    }
  }
  template <class T>
  std::vector<T> listOf(Key k, const Json& v) const {
    try {
      return list<T>(v, "list");
    } catch (const FormatError& err) {
      fail(k, err.what());
    }
  }
  const Json& need(Key k, Kind kind) const;           // present and of the kind
  const Json* maybe(Key k, Kind kind) const;          // absent/null, or of the kind
  const Json& j_;
  std::string_view record_;
};

class Writer {
 public:
  static constexpr bool reading = false;
  Json out = Json::object();

  void text(Key k, const std::string& v, std::string_view = {}) { put(k, v); }
  void text(Key k, const std::optional<std::string>& v) { putOpt(k, v); }
  void integer(Key k, int64_t v, int64_t = 0) { put(k, v); }
  void integer(Key k, const std::optional<int64_t>& v) { putOpt(k, v); }
  void number(Key k, double v, double = 0) { put(k, v); }
  void number(Key k, const std::optional<double>& v) { putOpt(k, v); }
  void numberAsInteger(Key k, int64_t v, int64_t = 0) { put(k, v); }
  void numberAsInteger(Key k, const std::optional<int64_t>& v) { putOpt(k, v); }
  void boolean(Key k, bool v, bool = false) { put(k, v); }
  void boolean(Key k, const std::optional<bool>& v) { putOpt(k, v); }
  void anyText(Key k, const std::string& v, std::string_view) { put(k, v); }
  void texts(Key k, const std::vector<std::string>& v) { put(k, v); }
  void objects(Key k, const std::vector<Json>& v) { put(k, v); }
  void integerMap(Key k, const std::vector<std::pair<std::string, int64_t>>& v);
  void textMap(Key k, const std::vector<std::pair<std::string, std::string>>& v);
  void dateTime(Key k, const std::optional<WallTime>& v);
  void notKept(Key, Kind) {}
  void requiredNotKept(Key, Kind) {}

  template <class T>
  void record(Key k, const T& v) { put(k, v.toJson()); }
  template <class T>
  void recordOr(Key k, const T& v) { put(k, v.toJson()); }
  template <class T>
  void record(Key k, const std::optional<T>& v) {
    if (v) put(k, v->toJson()); else put(k, nullptr);
  }
  template <class T>
  void records(Key k, const std::vector<T>& v, RequiredTag = {}) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(e.toJson());
    put(k, std::move(a));
  }

  template <class V>
  void put(Key k, V&& v) { out[std::string(k)] = std::forward<V>(v); }
  template <class V>
  void putOpt(Key k, const std::optional<V>& v) {
    if (v) put(k, *v); else put(k, nullptr);
  }
};

// fromJson / toJson of a record whose keys are listed in `R::keys`.
template <class R>
R read(const Json& j, std::string_view name) {
  Reader rd(j, name);
  R r;
  R::keys(rd, r);
  return r;
}
template <class R>
Json write(const R& r) {
  Writer w;
  R::keys(w, r);
  return std::move(w.out);
}

}  // namespace json_keys

// Defines T::fromJson and T::toJson from T::keys.
#define KV_RECORD_JSON(T)                                                                     \
  T T::fromJson(const json_keys::Json& j) { return json_keys::read<T>(j, #T); }               \
  json_keys::Json T::toJson() const { return json_keys::write(*this); }
