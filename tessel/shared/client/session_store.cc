/*
 * Turns a session into string fields of one secret item and back, with the phone number, shop id
 * and device id in the preferences. save and load share the field names, so a renamed key must
 * change in both. The token time travels through formatLocal and parseLocal, where empty text
 * stands for no time.
 */
#include "shared/client/session_store.h"

#include <glib.h>

#include <charconv>

#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "shared/client/random_hex.h"

namespace session_store {
namespace {

constexpr const char* kItem = "corvane_session";

std::optional<int64_t> toInt(const std::string& s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Accepts the text only if the number uses all of it, so "12x" and "" give none.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string field(const secrets::Fields& f, const char* key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
}

}  // namespace

std::string formatLocal(kv_clock::WallTime t) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  GDateTime* whole = g_date_time_new_from_unix_local(us / 1000000);
  if (!whole) return "";
  // Whole seconds and the rest are added separately: 1500000 microseconds become second 1 plus
  // 500000, printed as ".500".
  GDateTime* dt = g_date_time_add(whole, us % 1000000);
  g_date_time_unref(whole);
  if (!dt) return "";
  gchar* base = g_date_time_format(dt, "%Y-%m-%dT%H:%M:%S");
  char ms[8];
  // Integer division cuts below the millisecond: 1999 microseconds print as ".001".
  g_snprintf(ms, sizeof ms, ".%03d", g_date_time_get_microsecond(dt) / 1000);
  std::string out = std::string(base) + ms;
  g_free(base);
  g_date_time_unref(dt);
  return out;
}

std::optional<kv_clock::WallTime> parseLocal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  GTimeZone* local = g_time_zone_new_local();
  // The local zone applies when the text names none, which is how formatLocal writes it.
  GDateTime* dt = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  if (!dt) return std::nullopt;
  const int64_t us = g_date_time_to_unix(dt) * 1000000 + g_date_time_get_microsecond(dt);
  g_date_time_unref(dt);
  return kv_clock::WallTime(std::chrono::microseconds(us));
}

bool save(const Saved& s) {
  const secrets::Fields fields{
      {"auth_token", s.token},
      {"auth_token_at", s.tokenAt ? formatLocal(*s.tokenAt) : ""},
      {"auth_user_id", std::to_string(s.userId)},
      {"auth_user_name", s.name},
      {"auth_user_phone", s.phone},
      {"auth_role", s.role},
  };
  // The secret goes first; if that fails, the preference keeps the earlier phone number.
  if (!secrets::write(kItem, fields)) return false;
  // The login page offers the last phone number again, also after a sign-out.
  return prefs::instance().setString("auth_user_phone", s.phone);
}

std::optional<Saved> load() {
  auto item = secrets::read(kItem);
  if (!item) return std::nullopt;
  Saved s;
  s.token = field(*item, "auth_token");
  if (s.token.empty()) return std::nullopt;
  auto id = toInt(field(*item, "auth_user_id"));
  // A bad user id discards the whole session, while an unreadable token time merely leaves tokenAt
  // unset.
  if (!id) return std::nullopt;
  s.userId = *id;
  s.tokenAt = parseLocal(field(*item, "auth_token_at"));
  s.name = field(*item, "auth_user_name");
  s.phone = field(*item, "auth_user_phone");
  s.role = field(*item, "auth_role");
  s.shopId = prefs::instance().getInt("merchant_shop_id");
  return s;
}

bool clear() {
  const bool removed = secrets::remove(kItem);
  // The preference removal stands on the left so that it runs even when removing the secret
  // failed.
  return prefs::instance().remove("merchant_shop_id") && removed;
}

std::string deviceId() {
  auto& store = prefs::instance();
  if (auto id = store.getString("device_id"); id && !id->empty()) return *id;
  const std::string id = random_hex::make(32);
  // An id that could not be stored is not handed out, since the next run would make a different
  // one.
  if (id.empty() || !store.setString("device_id", id)) return "";
  return id;
}

}  // namespace session_store
