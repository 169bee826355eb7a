// The new-address form apart from its page: the place search (debounced, in one city),
// the chosen place (a suggestion or a map pick), the form's fields, the local checks and
// the body that saving sends. No GTK here.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"
#include "shared/maps/map_picker_state.h"
#include "shared/models/place_models.h"

namespace prefs {
class Store;
}

namespace address_form_state {

inline constexpr auto kSearchDelay = std::chrono::milliseconds(400);
inline constexpr const char* kTags[] = {"家", "公司", "学校"};

// The tag after a tap on `chip`: the chip's text, or "" when it was the selected one.
std::string tagAfterTap(const std::string& current, const std::string& chip);
// A phone the form accepts (after trimming): a 1 and ten more ASCII digits.
bool phoneAccepted(const std::string& trimmed);
// The trimmed floor text as an integer; none when it is not one.
std::optional<int64_t> floorOf(const std::string& text);
// The chosen place a map pick makes: a pick without a name is named by its point.
models::PoiTip placeOfPick(const PickedPlace& picked);
// The address text a chosen place is stored with: a searched place keeps its city and
// district before its name (unless the name starts with them); a map pick, which has no
// city, keeps its name alone.
std::string addressOf(const models::PoiTip& place);

// What the user typed and chose besides the place.
struct Fields {
  std::string detail, contact, phone, salutation, floor;
  bool isDefault = false;
  bool protect = false;
  std::string tag;
  std::optional<bool> elevator;
};

class AddressFormState : public ScreenState {
 public:
  AddressFormState(ApiClient& root, prefs::Store& store);
  static std::shared_ptr<AddressFormState> create(ApiClient& root, prefs::Store& store) {
    return std::make_shared<AddressFormState>(root, store);
  }

  const std::string& searchText() const { return searchText_; }
  const std::vector<models::PoiTip>& suggestions() const { return suggestions_; }
  const std::optional<models::PoiTip>& chosen() const { return chosen_; }
  const std::string& city() const { return city_; }
  bool saving() const { return saving_; }
  bool searchPending() const { return searchTimer_.active(); }
  Fields& fields() { return fields_; }
  const Fields& fields() const { return fields_; }

  // On opening: the city of the last known position, else the saved search city.
  Task<void> start();
  // Every change of the search field's text.
  void searchChanged(const std::string& text);
  // A suggestion was taken (the page has put its name in the field without a search).
  void chooseTip(const models::PoiTip& tip);
  // "重选": the place goes, the text stays.
  void clearChoice();
  // Another city on the chip: stored, the list emptied, the text searched again.
  void cityChosen(const std::string& city);
  // The map picker's inputs, bound to this form while it is open.
  MapPickerParams mapParams();
  // What the picker gave back (the page has put its name in the field).
  void takePick(const PickedPlace& picked);
  void setTag(const std::string& tag);
  void setDefault(bool on);
  void setProtect(bool on);

  // The refusal of the local checks, or none when the form may be sent.
  std::optional<std::string> refusal() const;
  // The address saving sends (the chosen place is required).
  models::Address draft() const;
  // Checks, then POST /addresses on the run's client: the stored address, or none (the
  // refusal or the failure went to `snack`).
  Task<std::optional<models::Address>> save();

  // A snackbar's text and its duration in ms.
  sigc::signal<void(const std::string&, int)> snack;

 private:
  Task<void> fetchTips(std::string keyword);

  ApiClient& root_;
  ApiClient api_;
  prefs::Store& store_;
  std::string searchText_;
  std::vector<models::PoiTip> suggestions_;
  std::optional<models::PoiTip> chosen_;
  std::string city_;
  Fields fields_;
  bool saving_ = false;
  timer::Handle searchTimer_;
};

// The map picker's current position: asks for the location permission once when it is
// denied; none when refused or when no fix can be had.
Task<std::optional<std::pair<double, double>>> currentPosition();

}  // namespace address_form_state
