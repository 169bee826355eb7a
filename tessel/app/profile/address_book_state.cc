/*
 * Loads the user's addresses, orders them against the platform's last known position and publishes
 * list, nearest address and loaded flag together through `changed`. The row actions write first
 * and then run the same load, so the list on show comes from the server and is not patched
 * locally. Loading uses the client bound to the page's cancel scope, while the writes use the root
 * client. After a wait, the coroutines look at mounted() before they touch members or emit.
 */
#include "app/profile/address_book_state.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "shared/client/api_errors.h"
#include "shared/maps/coord_utils.h"
#include "shared/start/locate.h"

namespace address_pages {

SortedBook sortAddressBook(const std::vector<models::Address>& list, std::optional<double> lat,
                           std::optional<double> lng) {
  if (!lat || !lng || list.size() <= 1) return {list, std::nullopt, 0};
  const double la = *lat, ln = *lng;
  const auto distance = [la, ln](const models::Address& a) { return coord_utils::distanceMeters(la, ln, a.lat, a.lng); };
  // Distances are worked out once per address and kept beside it, so the comparator does not
  // compute them again.
  std::vector<std::pair<double, models::Address>> keyed;
  keyed.reserve(list.size());
  for (const auto& a : list) keyed.emplace_back(distance(a), a);
  // A default address goes first whatever its distance, and the stable sort leaves equal distances
  // in the order received. A default at 900 m with others at 300 m and 120 m comes out as 900,
  // 120, 300.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    if (x.second.isDefault != y.second.isDefault) return x.second.isDefault;
    return x.first < y.first;
  });
  SortedBook out;
  out.list.reserve(keyed.size());
  // The nearest needs its own search because the first row may be a distant default. In 900, 120,
  // 300 best falls to 900, then 120, and stays there. The strict comparison lets the earlier row
  // win a tie.
  double best = std::numeric_limits<double>::infinity();
  for (auto& [d, a] : keyed) {
    if (d < best) {
      best = d;
      out.nearestId = a.id;
      out.nearestMeters = d;
    }
    out.list.push_back(std::move(a));
  }
  return out;
}

}  // namespace address_pages

namespace address_book_state {

namespace {

// The platform's last known fix, as it reports it: no fresh fix, no prompt, no conversion.
Task<std::optional<locate::Position>> lastKnown() {
  try {
    Task<std::optional<locate::Position>> asked = locate::geolocation().lastKnownPosition();
    co_return co_await std::move(asked);
  } catch (...) {
    // Any failure counts as having no position, so load() still shows the addresses, in the order
    // received.
    co_return std::nullopt;
  }
}

}  // namespace

AddressBookState::AddressBookState(ApiClient& root, bool picking)
    : root_(root), api_(root.within(cancelScope())), picking_(picking) {}

std::string AddressBookState::contactLine(const models::Address& a) const {
  std::string line = a.contactName + " " + a.contactPhone;
  if (isNearest(a) && nearestMeters_ > 0) line += " · 离你 " + coord_utils::distanceLabel(nearestMeters_);
  return line;
}

Task<void> AddressBookState::load() {
  // Keeps the state alive across the waits even if the page lets go of it meanwhile.
  auto self = shared_from_this();
  std::vector<models::Address> list;
  try {
    Task<std::vector<models::Address>> call = api_.addresses();
    list = co_await std::move(call);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
    co_return;
  }
  if (!mounted()) co_return;
  Task<std::optional<locate::Position>> asking = lastKnown();
  const std::optional<locate::Position> here = co_await std::move(asking);
  if (!mounted()) co_return;
  std::optional<double> lat, lng;
  if (here) lat = here->latitude, lng = here->longitude;
  address_pages::SortedBook sorted = address_pages::sortAddressBook(list, lat, lng);
  // A load without a nearest keeps the earlier record.
  if (sorted.nearestId) {
    nearestId_ = sorted.nearestId;
    nearestMeters_ = sorted.nearestMeters;
  }
  // No wait lies between these assignments, so a redraw cannot see a new list with a half-updated
  // record.
  list_ = std::move(sorted.list);
  loaded_ = true;
  changed.emit();
}

Task<void> AddressBookState::afterAction(Task<void> action) {
  auto self = shared_from_this();
  try {
    co_await std::move(action);
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther));
    co_return;
  }
  if (!mounted()) co_return;
  Task<void> reload = load();
  co_await std::move(reload);
}

namespace {

// Writes the user started go on the run's client: the page closing does not stop them.
Task<void> patchDefault(ApiClient& root, int64_t id, ApiClient::Json body) {
  // id and body are parameters by value, so the coroutine holds them after makeDefault has
  // returned.
  Task<models::Address> call = root.updateAddress(id, std::move(body));
  co_await std::move(call);
}

Task<void> deleteOne(ApiClient& root, int64_t id) {
  Task<ApiClient::Json> call = root.deleteAddress(id);
  co_await std::move(call);
}

}  // namespace

Task<void> AddressBookState::makeDefault(int64_t id) {
  ApiClient::Json body{{"is_default", true}};
  return afterAction(patchDefault(root_, id, std::move(body)));
}

Task<void> AddressBookState::remove(int64_t id) { return afterAction(deleteOne(root_, id)); }

}  // namespace address_book_state
