// The device this machine last signed in with by QR code or one click: its key is a
// credential, so it lives with the secrets ("qr_login_device_v1", one JSON object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct QrLoginMemory {
  static constexpr const char* kKey = "qr_login_device_v1";

  std::string key;  // never empty in a loaded record
  int64_t deviceId = 0;
  int64_t userId = 0;
  std::string name;
  std::string avatarUrl;

  // The stored record; none when absent, empty-keyed or unreadable. Never fails.
  static std::optional<QrLoginMemory> load();
  // Overwrites the record; failures are swallowed.
  void save() const;
  static void clear();

  // The stored form: {"key","device_id","user_id","name","avatar_url"} in that order.
  std::string toJsonText() const;
  static std::optional<QrLoginMemory> fromJsonText(const std::string& text);
  bool operator==(const QrLoginMemory&) const = default;
};
