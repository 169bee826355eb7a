/*
 * Applies the key rules to a parsed JSON object, and builds the maps and times for the way back.
 * Typed reads start at find, which treats a missing key and null alike, and pass through need,
 * which fails on absence, or maybe, which hands absence on as a null pointer. Both check the type
 * before the value is converted. Errors about a key go through fail, which puts the record and key
 * in front, so nested records build up a path to the bad value.
 */
#include "shared/models/json_keys.h"

#include <cmath>
#include <limits>

namespace json_keys {
namespace {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::text: return "a text";
    case Kind::integer: return "an integer";
    case Kind::number: return "a number";
    case Kind::boolean: return "a bool";
    case Kind::list: return "a list";
    case Kind::object: return "an object";
    case Kind::any: return "any value";
  }
  return "?";
}

bool isKind(const Json& v, Kind k) {
  switch (k) {
    case Kind::text: return v.is_string();
    // Goes through integerOf, so a literal beyond int64 already fails here. The integer readers
    // rely on this when they dereference integerOf without a check.
    case Kind::integer: return integerOf(v).has_value();
    case Kind::number: return v.is_number();
    case Kind::boolean: return v.is_boolean();
    case Kind::list: return v.is_array();
    case Kind::object: return v.is_object();
    case Kind::any: return true;
  }
  return false;
}

}  // namespace

std::string textForm(const Json& v) {
  // Returned directly because dump would put the text in quotes.
  if (v.is_string()) return v.get_ref<const std::string&>();
  // Replace rather than throw: a value with broken UTF-8 still has a text form.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<int64_t> integerOf(const Json& v) {
  // The library counts unsigned values as integers too, so they are left to the next branch, where
  // one above the int64 maximum is refused instead of wrapping to a negative number.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
  }
  return std::nullopt;
}

std::optional<int64_t> truncatedOf(const Json& v) {
  if (v.is_number_float()) {
    // The range test below is written as a negation so that NaN, which fails both comparisons, is
    // refused as well.
    const double d = v.get<double>();
    // int64 covers [-2^63, 2^63); anything beyond it has no integer value here.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int64_t>(std::trunc(d));
  }
  // Integer literals skip the double, which could not hold each value above 2^53 exactly.
  return integerOf(v);
}

// Keeps a reference to `j` and a view of `record`, so both must outlive the reader.
Reader::Reader(const Json& j, std::string_view record) : j_(j), record_(record) {
  if (!j.is_object()) throw FormatError(std::string(record) + ": expected an object");
}

const Json* Reader::find(Key k) const {
  auto it = j_.find(k);
  if (it == j_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Reader::fail(Key k, std::string_view what) const {
  // Gives texts such as "CreditBrief.score: must be a number".
  throw FormatError(std::string(record_) + "." + std::string(k) + ": " + std::string(what));
}

const Json& Reader::need(Key k, Kind kind) const {
  const Json* v = find(k);
  // fail does not return, so `v` is not null below.
  if (!v) fail(k, "is required");
  if (!isKind(*v, kind)) fail(k, std::string("must be ") + kindName(kind));
  return *v;
}

const Json* Reader::maybe(Key k, Kind kind) const {
  const Json* v = find(k);
  if (v && !isKind(*v, kind)) fail(k, std::string("must be ") + kindName(kind));
  return v;
}

void Reader::text(Key k, std::string& out) { out = need(k, Kind::text).get<std::string>(); }
void Reader::text(Key k, std::string& out, std::string_view def) {
  const Json* v = maybe(k, Kind::text);
  out = v ? v->get<std::string>() : std::string(def);
}
void Reader::text(Key k, std::optional<std::string>& out) {
  const Json* v = maybe(k, Kind::text);
  // Resets on absence, so a value already in the field does not survive the read.
  if (v) out = v->get<std::string>(); else out.reset();
}

void Reader::integer(Key k, int64_t& out) { out = *integerOf(need(k, Kind::integer)); }
void Reader::integer(Key k, int64_t& out, int64_t def) {
  const Json* v = maybe(k, Kind::integer);
  out = v ? *integerOf(*v) : def;
}
void Reader::integer(Key k, std::optional<int64_t>& out) {
  const Json* v = maybe(k, Kind::integer);
  if (v) out = *integerOf(*v); else out.reset();
}

void Reader::number(Key k, double& out) { out = need(k, Kind::number).get<double>(); }
// An integer literal passes as a number too and is converted to a double.
void Reader::number(Key k, double& out, double def) {
  const Json* v = maybe(k, Kind::number);
  out = v ? v->get<double>() : def;
}
void Reader::number(Key k, std::optional<double>& out) {
  const Json* v = maybe(k, Kind::number);
  if (v) out = v->get<double>(); else out.reset();
}

namespace {
// A value can pass as a number and still not fit: 1e30 is a number but has no int64 form, so the
// range is checked here.
int64_t truncatedOrFail(const Reader& r, Key k, const Json& v) {
  auto t = truncatedOf(v);
  if (!t) r.fail(k, "is out of range");
  return *t;
}
}  // namespace

void Reader::numberAsInteger(Key k, int64_t& out) { out = truncatedOrFail(*this, k, need(k, Kind::number)); }
void Reader::numberAsInteger(Key k, int64_t& out, int64_t def) {
  const Json* v = maybe(k, Kind::number);
  out = v ? truncatedOrFail(*this, k, *v) : def;
}
void Reader::numberAsInteger(Key k, std::optional<int64_t>& out) {
  const Json* v = maybe(k, Kind::number);
  if (v) out = truncatedOrFail(*this, k, *v); else out.reset();
}

void Reader::boolean(Key k, bool& out) { out = need(k, Kind::boolean).get<bool>(); }
void Reader::boolean(Key k, bool& out, bool def) {
  const Json* v = maybe(k, Kind::boolean);
  out = v ? v->get<bool>() : def;
}
void Reader::boolean(Key k, std::optional<bool>& out) {
  const Json* v = maybe(k, Kind::boolean);
  if (v) out = v->get<bool>(); else out.reset();
}

void Reader::anyText(Key k, std::string& out, std::string_view def) {
  // Uses find instead of maybe, so no type can fail; only a missing key or null gives the default.
  const Json* v = find(k);
  out = v ? textForm(*v) : std::string(def);
}

void Reader::texts(Key k, std::vector<std::string>& out) {
  out.clear();
  const Json* v = maybe(k, Kind::list);
  if (!v) return;
  out.reserve(v->size());
  for (const auto& e : *v) {
    // A null element is not a text, so it fails the whole list.
    if (!e.is_string()) fail(k, "must be a list of texts");
    out.push_back(e.get<std::string>());
  }
}

void Reader::objects(Key k, std::vector<Json>& out) {
  out.clear();
  // Copies the elements unchecked, nulls included.
  if (const Json* v = maybe(k, Kind::list)) out.assign(v->begin(), v->end());
}

void Reader::integerMap(Key k, std::vector<std::pair<std::string, int64_t>>& out) {
  out.clear();
  const Json* v = maybe(k, Kind::object);
  if (!v) return;
  for (const auto& [name, value] : v->items()) {
    auto n = integerOf(value);
    // One value that is null, 3.0 or beyond int64 fails the whole map.
    if (!n) fail(k, "must hold integers");
    out.emplace_back(name, *n);
  }
}

void Reader::textMap(Key k, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  const Json* v = maybe(k, Kind::object);
  if (!v) return;
  // A null value is kept as the text "null".
  for (const auto& [name, value] : v->items()) out.emplace_back(name, textForm(value));
}

void Reader::dateTime(Key k, std::optional<WallTime>& out) {
  const Json* v = maybe(k, Kind::text);
  out = v ? iso_time::parse(v->get_ref<const std::string&>()) : std::nullopt;
}

// Called only for its type check; the value is dropped.
void Reader::notKept(Key k, Kind kind) { maybe(k, kind); }
void Reader::requiredNotKept(Key k, Kind kind) { need(k, kind); }

void Writer::integerMap(Key k, const std::vector<std::pair<std::string, int64_t>>& v) {
  Json o = Json::object();
  // When a name occurs twice, the later value replaces the earlier one at its first position.
  for (const auto& [name, value] : v) o[name] = value;
  put(k, std::move(o));
}

void Writer::textMap(Key k, const std::vector<std::pair<std::string, std::string>>& v) {
  Json o = Json::object();
  for (const auto& [name, value] : v) o[name] = value;
  put(k, std::move(o));
}

void Writer::dateTime(Key k, const std::optional<WallTime>& v) {
  // An absent time is written as null, so the key stays present. Anything finer than a millisecond
  // is lost in writing.
  if (v) put(k, iso_time::utcMillis(*v)); else put(k, nullptr);
}

}  // namespace json_keys
