// The stays tests' fixture: the fake platform with the stays seed, the client signed in
// as the seed's demo user (whose bookings, tickets and complaints the seed holds), and
// helpers to count requests and wait for a state.
#pragma once

#include <string>

#include "area_orders.h"
#include "area_stays_vouchers.h"
#include "shared/models/place_models.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class StaysTest : public PlatformTest {
 protected:
  StaysTest();
  area_stays_vouchers::Model& stays() { return fp.model<area_stays_vouchers::Model>(); }
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  size_t count(const std::string& method, const std::string& path) const { return fp.requestsTo(method, path).size(); }
  // Runs the loop until `done` (10 s at most).
  bool until(const std::function<bool()>& done) { return test_loop::runUntil(done); }
  // The demo user's booking in `status`.
  std::string stayIn(const std::string& status);
  // An address-book entry for the errand form.
  static models::Address address(std::string text, double lat, double lng, std::string contact, std::string phone,
                                 std::optional<int64_t> floor = std::nullopt, std::optional<bool> elevator = std::nullopt);
  int64_t demo = 0;
  // Today is a fixed day for the app and the platform alike (10:00 in Shanghai).
  test_loop::ShiftedClock today{std::chrono::sys_days{std::chrono::year{2026} / 6 / 10} + std::chrono::hours(2)};
};
