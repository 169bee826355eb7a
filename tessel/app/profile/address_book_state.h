// The address book apart from its page: the user's addresses ordered by the default
// first and then by distance from the last known position, the nearest one marked, and
// the two row actions (make default, delete). No GTK here.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/place_models.h"

namespace address_pages {

struct SortedBook {
  std::vector<models::Address> list;
  std::optional<int64_t> nearestId;
  double nearestMeters = 0;
};

// Default first, then nearer first; the first address at the smallest distance is the
// nearest. Unchanged, without a nearest, when a coordinate is missing or there is at
// most one address.
SortedBook sortAddressBook(const std::vector<models::Address>& list, std::optional<double> lat,
                           std::optional<double> lng);

}  // namespace address_pages

namespace address_book_state {

class AddressBookState : public ScreenState {
 public:
  AddressBookState(ApiClient& root, bool picking);
  static std::shared_ptr<AddressBookState> create(ApiClient& root, bool picking) {
    return std::make_shared<AddressBookState>(root, picking);
  }

  bool picking() const { return picking_; }
  bool loaded() const { return loaded_; }
  const std::vector<models::Address>& addresses() const { return list_; }
  // The nearest address as recorded by the last load that named one.
  const std::optional<int64_t>& nearestId() const { return nearestId_; }
  double nearestMeters() const { return nearestMeters_; }
  // The note row above the list: shown while a nearest address is recorded.
  bool showsSortNote() const { return nearestId_.has_value(); }
  bool isNearest(const models::Address& a) const { return nearestId_ && *nearestId_ == a.id; }
  // "<contact> <phone>", and on the nearest address " · 离你 <distance>" when it is not 0.
  std::string contactLine(const models::Address& a) const;

  // GET /addresses, the last known position, the order. A failure says so in `snack` and
  // keeps what was shown; every reply that arrives while open is shown (the last wins).
  Task<void> load();
  // PATCH {"is_default": true}, then a reload; a failure says so, without a reload.
  Task<void> makeDefault(int64_t id);
  // DELETE at once, then a reload; a failure says so, without a reload.
  Task<void> remove(int64_t id);

  sigc::signal<void(const std::string&)> snack;

 private:
  Task<void> afterAction(Task<void> action);

  ApiClient& root_;
  ApiClient api_;
  bool picking_;
  bool loaded_ = false;
  std::vector<models::Address> list_;
  std::optional<int64_t> nearestId_;
  double nearestMeters_ = 0;
};

}  // namespace address_book_state
