/*
 * Prepares each stays test by seeding the fake platform and signing the client in as the seed's
 * demo user, with a token that same platform issued; the helpers find that user's bookings and
 * build addresses.
 */
#include "stays_fixture.h"

#include "area_auth.h"

StaysTest::StaysTest() {
  fp.seedFirst("stays");
  // Looked up after seeding, since the user comes from the seed.
  demo = area_auth::demoUser(fp);
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
}

std::string StaysTest::stayIn(const std::string& status) {
  for (const auto& [no, o] : stays().stayOrders)
    if (o["status"] == status && o["user_id"] == demo) return no;
  // Does not stop the test: the caller goes on with an empty number.
  ADD_FAILURE() << "no booking in " << status;
  return "";
}

models::Address StaysTest::address(std::string text, double lat, double lng, std::string contact, std::string phone,
                                   std::optional<int64_t> floor, std::optional<bool> elevator) {
  models::Address a;
  a.address = std::move(text);
  a.lat = lat;
  a.lng = lng;
  a.contactName = std::move(contact);
  a.contactPhone = std::move(phone);
  a.floor = floor;
  a.hasElevator = elevator;
  return a;
}
