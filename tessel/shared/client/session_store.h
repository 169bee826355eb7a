// Where the session lives between runs. The token is a secret: the whole session is one
// secret item (written and removed as one unit, so a new token never stands beside an
// older user's id or role). The phone number and the device id are plain preferences:
// both outlive a sign-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/kv_clock.h"

namespace session_store {

struct Saved {
  std::string token;
  std::optional<kv_clock::WallTime> tokenAt;  // none when absent or unreadable
  int64_t userId = 0;
  std::string name;
  std::string phone;
  std::string role;
  std::optional<int64_t> shopId;  // merchant_shop_id, never written by this app
};

// Writes the session item, then the kept phone number. False when the item could not
// be written (nothing of the new session is stored then).
bool save(const Saved& s);
// The stored session, or none when there is none (an empty token counts as none), it
// cannot be read, or its user id is not a number.
std::optional<Saved> load();
// Removes the session item and merchant_shop_id; the phone and device id stay.
bool clear();

// This installation's device id: 32 lower-case hex digits, made once; "" on failure.
std::string deviceId();

// tokenAt as stored: ISO-8601 local date-time without zone, milliseconds
// (2025-03-01T09:30:00.000).
std::string formatLocal(kv_clock::WallTime t);
std::optional<kv_clock::WallTime> parseLocal(const std::string& text);

}  // namespace session_store
