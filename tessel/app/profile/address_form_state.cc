/*
 * Holds a new address while it is being entered, from the place search to the saved result. Search
 * text waits on a timer before fetchTips asks for suggestions; a suggestion or a map pick becomes
 * the chosen place, and draft() joins that place with the typed fields into the body save() sends.
 * Changes made through the methods are announced by `changed`, whereas text written straight into
 * fields() is not. Lookups run on the client bound to the form's cancel scope, and the save runs
 * on the root client.
 */
#include "app/profile/address_form_state.h"

#include <charconv>

#include "runtime/num_format.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/maps/city_pref.h"
#include "shared/start/locate.h"

namespace address_form_state {

std::string tagAfterTap(const std::string& current, const std::string& chip) { return chip == current ? "" : chip; }

bool phoneAccepted(const std::string& trimmed) {
  static const text::Regex phone("1[0-9]{10}");
  return phone.matches(trimmed);
}

std::optional<int64_t> floorOf(const std::string& raw) {
  const std::string t = text::trim(raw);
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over here: "+6" gives
  // 6.
  if (begin != end && *begin == '+') ++begin;
  int64_t v = 0;
  const auto [at, err] = std::from_chars(begin, end, v);
  // The whole text must be used up and fit in 64 bits. "6F" stops at the F and gives none, as do
  // an empty text, a lone "+" and an overflowing number.
  if (begin == end || err != std::errc() || at != end) return std::nullopt;
  return v;
}

models::PoiTip placeOfPick(const PickedPlace& picked) {
  models::PoiTip tip;
  // A nameless pick at 31.2, 121.5 is called "地图选点 31.20000,121.50000", so the form has a text to
  // show and store.
  tip.name = !picked.name.empty()
                 ? picked.name
                 : "地图选点 " + num_format::fixed(picked.lat, 5) + "," + num_format::fixed(picked.lng, 5);
  tip.district = picked.address;
  // The empty city is what makes addressOf return the name alone for a map pick.
  tip.city = "";
  tip.lat = picked.lat;
  tip.lng = picked.lng;
  return tip;
}

std::string addressOf(const models::PoiTip& place) {
  const auto startsWith = [](const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; };
  if (place.city.empty() || startsWith(place.name, place.city)) return place.name;
  // The city is added only if the district does not already begin with it. City "杭州市" and name
  // "A座" give "杭州市西湖区A座" both for district "西湖区" and for "杭州市西湖区".
  return (startsWith(place.district, place.city) ? place.district : place.city + place.district) + place.name;
}

Task<std::optional<std::pair<double, double>>> currentPosition() { return locate::permittedPosition(); }

AddressFormState::AddressFormState(ApiClient& root, prefs::Store& store)
    : root_(root), api_(root.within(cancelScope())), store_(store) {}

Task<void> AddressFormState::start() {
  auto self = shared_from_this();
  ApiClient* api = &api_;
  CityPref::CityAt cityAt = [api](double lat, double lng) -> Task<std::string> {
    Task<models::PoiTip> named = api->geoReverse(lat, lng);
    const models::PoiTip tip = co_await std::move(named);
    co_return tip.city;
  };
  Task<std::string> resolving = CityPref(store_).resolve(&locate::lastKnownLatLng, std::move(cityAt));
  const std::string city = co_await std::move(resolving);
  // An empty answer means no city was found, and city_ stays as it is.
  if (!mounted() || city.empty()) co_return;
  city_ = city;
  changed.emit();
}

void AddressFormState::searchChanged(const std::string& text) {
  // Cancelled before the empty check too, so clearing the field also drops a waiting search. Three
  // letters typed 100 ms apart lead to one request, 400 ms after the last.
  searchTimer_.cancel();
  searchText_ = text;
  std::string keyword = text::trim(text);
  if (keyword.empty()) {
    suggestions_.clear();
    changed.emit();
    return;
  }
  // A weak pointer, so a waiting timer does not keep a closed form alive.
  std::weak_ptr<ScreenState> weak = weak_from_this();
  searchTimer_ = timer::after(
      kSearchDelay,
      [weak, keyword] {
        if (auto s = std::static_pointer_cast<AddressFormState>(weak.lock())) detach(s->fetchTips(keyword));
      },
      cancelScope());
}

Task<void> AddressFormState::fetchTips(std::string keyword) {
  auto self = shared_from_this();
  std::optional<std::string> city = city_;
  std::vector<models::PoiTip> tips;
  try {
    Task<std::vector<models::PoiTip>> call = api_.geoTips(std::move(keyword), std::move(city));
    tips = co_await std::move(call);
  } catch (...) {
    co_return;  // silent: the list stays
  }
  if (!mounted()) co_return;
  suggestions_ = std::move(tips);
  changed.emit();
}

void AddressFormState::chooseTip(const models::PoiTip& tip) {
  // tip may refer to an element of suggestions_, so it is copied before that list is cleared.
  chosen_ = tip;
  searchText_ = tip.name;
  suggestions_.clear();
  changed.emit();
}

void AddressFormState::clearChoice() {
  chosen_.reset();
  changed.emit();
}

void AddressFormState::cityChosen(const std::string& city) {
  city_ = city;
  suggestions_.clear();
  CityPref(store_).save(city);
  changed.emit();
  // The repeat goes through searchChanged, so it waits out the same delay and then uses the new
  // city.
  if (!text::trim(searchText_).empty()) searchChanged(searchText_);
}

MapPickerParams AddressFormState::mapParams() {
  MapPickerParams p;
  // This points into the form, so the callbacks below need the form to be alive when called.
  // pickOnMap holds the state while it waits for the picker.
  ApiClient* api = &api_;
  std::weak_ptr<ScreenState> weak = weak_from_this();
  p.reverse = [api](double lat, double lng) -> Task<PlaceName> {
    Task<models::PoiTip> asked = api->geoReverse(lat, lng);
    const models::PoiTip named = co_await std::move(asked);
    co_return PlaceName{named.district, named.name};
  };
  p.around = [api](double lat, double lng) { return api->geoAround(lat, lng); };
  p.tips = [api, weak](std::string keyword) {
    std::string city;
    // The city is read at each search, not when the parameters are made, so a change inside the
    // picker applies to its next search.
    if (auto s = std::static_pointer_cast<AddressFormState>(weak.lock())) city = s->city_;
    return api->geoTips(std::move(keyword), std::optional<std::string>(std::move(city)));
  };
  p.city = city_;
  p.cities = [api] { return api->openCities(); };
  p.onCityChanged = [weak](const std::string& city) {
    if (auto s = std::static_pointer_cast<AddressFormState>(weak.lock()); s && s->mounted()) {
      // Unlike cityChosen, this neither stores the city nor repeats the form's own search.
      s->city_ = city;
      s->changed.emit();
    }
  };
  p.locate = &currentPosition;
  if (chosen_) {
    p.initialLat = chosen_->lat;
    p.initialLng = chosen_->lng;
  }
  return p;
}

void AddressFormState::takePick(const PickedPlace& picked) {
  chosen_ = placeOfPick(picked);
  searchText_ = chosen_->name;
  suggestions_.clear();
  changed.emit();
}

void AddressFormState::setTag(const std::string& tag) {
  fields_.tag = tag;
  changed.emit();
}

void AddressFormState::setDefault(bool on) {
  fields_.isDefault = on;
  changed.emit();
}

void AddressFormState::setProtect(bool on) {
  fields_.protect = on;
  changed.emit();
}

std::optional<std::string> AddressFormState::refusal() const {
  // The place is checked first, so a form lacking everything reports just the place.
  if (!chosen_) return "请先搜索并选择地址";
  if (text::trim(fields_.contact).empty() || !phoneAccepted(text::trim(fields_.phone)))
    return "请填写联系人和正确的手机号";
  return std::nullopt;
}

models::Address AddressFormState::draft() const {
  models::Address a;
  a.contactName = text::trim(fields_.contact);
  a.contactPhone = text::trim(fields_.phone);
  a.address = chosen_ ? addressOf(*chosen_) : "";
  a.detail = text::trim(fields_.detail);
  a.lat = chosen_ ? chosen_->lat : 0;
  a.lng = chosen_ ? chosen_->lng : 0;
  a.isDefault = fields_.isDefault;
  a.protect = fields_.protect;
  // Sent also while protection is off.
  a.salutation = text::trim(fields_.salutation);
  a.tag = fields_.tag;
  // refusal() does not look at the floor: "6楼" is sent as no floor and does not stop the save.
  a.floor = floorOf(fields_.floor);
  a.hasElevator = fields_.elevator;
  return a;
}

namespace {

Task<models::Address> send(ApiClient& root, models::Address a) {
  Task<models::Address> call = root.addAddress(std::move(a));
  co_return co_await std::move(call);
}

}  // namespace

Task<std::optional<models::Address>> AddressFormState::save() {
  auto self = shared_from_this();
  // A second call while one is running returns none without a message.
  if (saving_) co_return std::nullopt;
  if (std::optional<std::string> no = refusal()) {
    snack.emit(*no, 4000);
    co_return std::nullopt;
  }
  saving_ = true;
  changed.emit();
  // The body is built before the wait, so later edits to the fields do not reach this request.
  models::Address body = draft();
  std::optional<models::Address> stored;
  try {
    Task<models::Address> call = send(root_, std::move(body));
    stored = co_await std::move(call);
  } catch (...) {
    if (mounted()) snack.emit(api_errors::messageOf(std::current_exception(), api_errors::kOther), 4000);
  }
  if (mounted()) {
    // Reset after success and failure alike, or the save button would stay disabled and later
    // calls would return none.
    saving_ = false;
    changed.emit();
  }
  // A form closed during the request returns none even when the server stored the address.
  if (!mounted()) co_return std::nullopt;
  co_return stored;
}

}  // namespace address_form_state
