#include "app/qr_login/qr_login_memory.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "runtime/secrets.h"
#include "shared/models/json_keys.h"

namespace {

using Json = nlohmann::ordered_json;

// The secret item's one field.
constexpr const char* kField = "json";

}  // namespace

std::string QrLoginMemory::toJsonText() const {
  Json j;
  j["key"] = key;
  j["device_id"] = deviceId;
  j["user_id"] = userId;
  j["name"] = name;
  j["avatar_url"] = avatarUrl;
  return j.dump();
}

std::optional<QrLoginMemory> QrLoginMemory::fromJsonText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    const Json j = Json::parse(text);
    if (!j.is_object()) return std::nullopt;
    // Our own stored form: a value of the wrong type means it is not ours, so it fails
    // whole (the record reader's rules) rather than being read leniently.
    json_keys::Reader r(j, "QrLoginMemory");
    QrLoginMemory m;
    r.text("key", m.key, "");
    if (m.key.empty()) return std::nullopt;
    r.numberAsInteger("device_id", m.deviceId, 0);
    r.numberAsInteger("user_id", m.userId, 0);
    r.text("name", m.name, "");
    r.text("avatar_url", m.avatarUrl, "");
    return m;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QrLoginMemory> QrLoginMemory::load() {
  const std::optional<secrets::Fields> item = secrets::read(kKey);
  if (!item) return std::nullopt;
  auto it = item->find(kField);
  return it == item->end() ? std::nullopt : fromJsonText(it->second);
}

void QrLoginMemory::save() const {
  if (!secrets::write(kKey, {{kField, toJsonText()}})) g_debug("the QR login device could not be stored");
}

void QrLoginMemory::clear() {
  if (!secrets::remove(kKey)) g_debug("the QR login device could not be removed");
}
