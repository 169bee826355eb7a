#include "app/qr_login/qr_login_memory.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "runtime/secrets.h"
#include "shared/models/json_keys.h"

namespace {

using Json = nlohmann::ordered_json;

// The secret item's one field.
constexpr const char* kField = "json";

// A number truncated toward zero; 0 when missing. Throws for another type.
int64_t integerOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return 0;
  const std::optional<int64_t> v = json_keys::truncatedOf(*it);
  if (!v) throw std::runtime_error("not a number in range");
  return *v;
}

std::string textOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  return it->get<std::string>();  // throws for another type
}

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
    QrLoginMemory m;
    m.key = textOf(j, "key");
    if (m.key.empty()) return std::nullopt;
    m.deviceId = integerOf(j, "device_id");
    m.userId = integerOf(j, "user_id");
    m.name = textOf(j, "name");
    m.avatarUrl = textOf(j, "avatar_url");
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
