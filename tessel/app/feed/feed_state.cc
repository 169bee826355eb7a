/*
 * Decides where the merchant list is searched and keeps its results, notices and pull-down state
 * together. A reload goes through `restart` to the paged list, which calls back into `page`; that
 * picks `load`, which finds an origin first, or `fetch`, which queries at the stored origin. Later
 * pages reuse the stored origin, sort and filters, so changing the sort or the filters starts a
 * new first page. The coroutines hold the state through shared_from_this, so a shared_ptr must own
 * it before `start` is called.
 */
#include "app/feed/feed_state.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/feed/feed_format.h"
#include "shared/start/channel_config.h"
#include "shared/start/locate.h"
#include "runtime/prefs.h"
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/coord_utils.h"

namespace feed {

using models::Merchant;

// ---------------------------------------------------------------- pull machine

double PullMachine::progress() const { return std::clamp(pull_ / kOpenAt, 0.0, 1.0); }

// Stores the new distance and taps only on the way across kOpenAt. Going 100, 125, 130 taps once,
// at 125; falling back to 110 clears pastOpen_, so the next crossing taps again.
bool PullMachine::take(double candidate, bool byOverscroll) {
  const bool past = candidate >= kOpenAt;
  if (past && !pastOpen_ && haptic) haptic();
  pull_ = candidate;
  pastOpen_ = past;
  byOverscroll_ = byOverscroll;
  return true;
}

// Adds up steps: with 50 pulled, an overscroll of -10 makes 60. An offset below zero still counts
// as the top.
bool PullMachine::dragOverscroll(double overscroll, double pixelsFromTop) {
  if (!enabled || !enabled()) return false;
  if (overscroll >= 0 || std::max(0.0, pixelsFromTop) != 0) return false;
  return take(pull_ - overscroll, true);
}

// Here `position` is the whole distance past the top, so it replaces the pull instead of adding to
// it.
bool PullMachine::dragUpdate(double position) {
  if (!enabled || !enabled()) return false;
  if (position >= 0) return false;
  return take(-position, false);
}

// Reads both outcomes before clearing the pull they depend on. A release at 130 opens the panel,
// one at 60 refreshes and one at 40 does nothing. While the panel is open, a release at 130 also
// does nothing, since a refresh needs a pull that stayed under kOpenAt.
PullMachine::Release PullMachine::released() {
  if (!enabled || !enabled() || pull_ <= 0) return Release::none;
  const bool open = pastOpen_ && !panelOpen_;
  const bool refresh = !pastOpen_ && pull_ >= kRefreshAt;
  pull_ = 0;
  pastOpen_ = false;
  if (open) {
    panelOpen_ = true;
    return Release::openPanel;
  }
  return refresh ? Release::refresh : Release::none;
}

std::string miniAppsPeekText(double pull) {
  if (pull / PullMachine::kOpenAt >= 1) return "松手打开小程序";
  if (pull >= PullMachine::kRefreshAt) return "松手刷新 · 继续下拉打开小程序";
  return "继续下拉";
}

// ---------------------------------------------------------------- state

FeedState::FeedState(ApiClient& client, prefs::Store& store, std::string bizType, std::optional<std::string> category,
                     Host host)
    : client_(client),
      api_(client.within(cancelScope())),
      store_(store),
      bizType_(std::move(bizType)),
      category_(std::move(category)),
      host_(std::move(host)) {
  pull_.enabled = [this] { return homeMode() && !miniApps_.empty(); };
  list_.fetch = [this](const Paged<Merchant>::At& at) {
    // The offset is the shops already shown; a first page says where it starts.
    const bool atOrigin = at.page == 0 && std::exchange(nextAtOrigin_, false);
    return page(at.page, list_.items().size(), atOrigin);
  };
  // The starting address is the baseline, so `addressChanged` reloads only for a different id.
  lastAddressId_ = addressId();
}

FeedState::~FeedState() = default;

void FeedState::start() {
  if (homeMode()) {
    // Pledge flag, then the mini-app list and its hint; failures leave the defaults.
    pledgeHidden_ = store_.getBool(kPledgeHiddenKey).value_or(false);
    loadMiniApps();
    miniHintSeen_ = store_.getBool(kMiniHintKey).value_or(false);
    auto self = std::static_pointer_cast<FeedState>(shared_from_this());
    // The state is passed as an argument, not captured: the coroutine frame keeps its parameters,
    // while the captures of this temporary lambda would be gone once it first suspends.
    detach([](std::shared_ptr<FeedState> s) -> Task<void> {
      co_await ChannelConfig::load(s->client_, s->store_);
      if (s->mounted()) s->changed.emit();
    }(self));
  }
  reload();
}

std::optional<std::pair<double, double>> FeedState::here() const {
  if (!hereLat_ || !hereLng_) return std::nullopt;
  return std::make_pair(*hereLat_, *hereLng_);
}

std::optional<models::Address> FeedState::currentAddress() const {
  if (!host_.address) return std::nullopt;
  return host_.address();
}

std::optional<int64_t> FeedState::addressId() const {
  const auto a = currentAddress();
  if (!a) return std::nullopt;
  return a->id;
}

// ---- the list

void FeedState::reload() { restart(false); }

void FeedState::restart(bool atOrigin) {
  nextAtOrigin_ = atOrigin;
  // The failure on screen stays there until the new first page has an answer.
  shownError_ = error();
  detach(list_.reset(*this, newGeneration(), false));
}

std::optional<std::string> FeedState::error() const {
  if (list_.loading()) return shownError_;
  if (const auto& e = list_.error()) return e->message;
  return std::nullopt;
}

Task<bool> FeedState::loadMore() { return list_.next(*this); }

Task<FeedState::Page> FeedState::page(size_t index, size_t offset, bool atOrigin) {
  auto self = shared_from_this();
  std::vector<Merchant> items;
  if (index > 0) {
    items = co_await fetch(originLat_, originLng_, offset);
  } else if (atOrigin) {
    items = co_await fetch(originLat_, originLng_, 0);
  } else {
    // Only this branch locates anew; the other two trust the stored origin.
    items = co_await load();
  }
  co_return Page::bySize(std::move(items), kPageSize);
}

Task<std::vector<Merchant>> FeedState::load() {
  auto self = shared_from_this();
  const std::optional<models::Address> address = host_.address ? host_.address() : std::nullopt;
  if (!address) {
    std::optional<PermissionRationale::Asker> asker;
    // The asker belongs to a screen, so it is fetched only while the state is mounted; otherwise
    // the position is resolved without one.
    if (mounted() && host_.asker) asker = host_.asker();
    const locate::MyLocation here = co_await locate::resolveMyLocation(asker);
    located_ = here.real;
    originLat_ = here.lat;
    originLng_ = here.lng;
    if (here.real) {
      hereLat_ = here.lat;
      hereLng_ = here.lng;
      lastHereCheck_ = kv_clock::now();
      detach(resolveHereName());
    } else if (host_.onPlace) {
      host_.onPlace("", true);
    }
  } else {
    located_ = true;
    originLat_ = address->lat;
    originLng_ = address->lng;
  }
  demoCity_ = false;
  const double lat = originLat_, lng = originLng_;
  std::vector<Merchant> result = co_await fetch(lat, lng, 0);
  // The demo point is tried only for a real device position with no shops. An empty result at a
  // delivery address stays empty. The origin moves only if the demo query finds shops, so that
  // later pages continue in the same place.
  if (result.empty() && located_ && !address) {
    std::vector<Merchant> demo = co_await fetch(kDemoLat, kDemoLng, 0);
    if (!demo.empty()) {
      demoCity_ = true;
      originLat_ = kDemoLat;
      originLng_ = kDemoLng;
      result = std::move(demo);
    }
  }
  co_return result;
}

Task<std::vector<Merchant>> FeedState::fetch(double lat, double lng, size_t offset) {
  MerchantQuery q;
  q.bizType = bizType_;
  q.category = category_;
  q.lat = lat;
  q.lng = lng;
  q.sort = sort_;
  q.radiusM = filters_.radiusM;
  q.minRating = filters_.minRating;
  q.promoOnly = filters_.promoOnly;
  q.maxMinOrderCents = filters_.maxMinOrderCents;
  q.offset = static_cast<int64_t>(offset);
  return api_.merchants(std::move(q));
}

// ---- notices, banner, city

std::optional<std::string> FeedState::locationNotice() const {
  if (!hasResult() || error()) return std::nullopt;
  // The demo city is tested first because located_ is still true in that case.
  if (demoCity_) return std::string(kDemoCityNotice);
  if (!located_) return std::string(kNoLocationNotice);
  return std::nullopt;
}

bool FeedState::farFromHere() const {
  if (!host_.address || farDismissed_ || addressChanged_ || !hereLat_ || !hereLng_) return false;
  const auto a = host_.address();
  if (!a) return false;
  return feed_format::earthDistanceMeters(a->lat, a->lng, *hereLat_, *hereLng_) > feed_format::kFarMeters;
}

std::string FeedState::farAddressText() const {
  const auto a = currentAddress();
  return a ? a->address : "";
}

void FeedState::useHere() {
  if (host_.onUseHere) host_.onUseHere();
}

void FeedState::dismissFar() {
  farDismissed_ = true;
  changed.emit();
}

void FeedState::addressChanged() {
  const auto id = addressId();
  if (id == lastAddressId_) return;
  lastAddressId_ = id;
  // A fresh choice of address silences the far banner. The device position at that moment is kept,
  // so that `recheckHere` can tell when the user has moved on.
  addressChanged_ = true;
  changedAt_ = here();
  reload();
}

Task<void> FeedState::useCity(std::string city) {
  if (city.empty()) co_return;
  auto self = shared_from_this();
  // The choice is stored before the lookup, so it is kept even if the lookup fails or the page
  // goes away.
  CityPref(store_).save(city);
  if (!mounted()) co_return;
  cityName_ = city;
  changed.emit();
  std::vector<models::PoiTip> tips;
  try {
    tips = co_await api_.geoTips(city, city);
  } catch (const std::exception&) {
    if (mounted()) snack.emit(kCityFailed, 4000);
    co_return;
  }
  if (tips.empty() || !mounted()) co_return;
  located_ = true;
  demoCity_ = false;
  originLat_ = tips.front().lat;
  originLng_ = tips.front().lng;
  // Starts at the origin set just above; a plain `reload` would run `load` and replace the chosen
  // city with the address or device position.
  restart(true);
}

Task<void> FeedState::recheckHere() {
  if (!mounted() || !homeMode()) co_return;
  const auto now = kv_clock::now();
  if (lastHereCheck_ && now - *lastHereCheck_ < kRecheckEvery) co_return;
  // Stamped before waiting, so a second resume during the lookup is turned away, and a failed
  // attempt also counts towards the five minutes.
  lastHereCheck_ = now;
  auto self = shared_from_this();
  try {
    std::optional<locate::Position> fix = co_await locate::geolocation().lastKnownPosition();
    if (!fix) fix = co_await locate::deviceCurrentPosition(locate::LocationAccuracy::low, locate::kLocateLimit);
    // The device reports WGS-84, so the fix is shifted to GCJ-02 before it is compared with the
    // stored positions.
    const auto [a, b] = coord_utils::wgs84ToGcj02(fix->latitude, fix->longitude);
    if (!mounted()) co_return;
    if (addressChanged_ && changedAt_ &&
        feed_format::earthDistanceMeters(changedAt_->first, changedAt_->second, a, b) > feed_format::kFarMeters) {
      addressChanged_ = false;
    }
    hereLat_ = a;
    hereLng_ = b;
    const bool hasAddress = host_.address && host_.address();
    // With no address the list follows the device: once the origin is too far away, the feed
    // reloads. It returns here because `load` starts its own name lookup after a real fix.
    if (!hasAddress && feed_format::earthDistanceMeters(originLat_, originLng_, a, b) > feed_format::kFarMeters) {
      reload();
      co_return;
    }
    if (farFromHere()) changed.emit();
    detach(resolveHereName());
  } catch (const std::exception&) {
    // Not locating now is no error: the feed stays where it was.
  }
}

Task<void> FeedState::resolveHereName() {
  if (!hereLat_ || !hereLng_) co_return;
  auto self = shared_from_this();
  // Copied before the wait, since a recheck may change the position meanwhile.
  const double lat = *hereLat_, lng = *hereLng_;
  try {
    const models::PoiTip tip = co_await api_.geoReverse(lat, lng);
    if (!mounted()) co_return;
    // A place without a name shows its district. A failed lookup keeps the previous name.
    hereName_ = tip.name.empty() ? tip.district : tip.name;
    if (host_.onPlace) host_.onPlace(hereName_, false);
    if (farFromHere()) changed.emit();
  } catch (const std::exception&) {
  }
}

// ---- sort and filters

void FeedState::setSort(std::string key) {
  sort_ = std::move(key);
  reload();
}

void FeedState::applyFilters(Filters f) {
  filters_ = f;
  reload();
}

void FeedState::clearFilters() { applyFilters(Filters{}); }

// ---- header

void FeedState::hidePledge() {
  pledgeHidden_ = true;
  changed.emit();
  store_.setBool(kPledgeHiddenKey, true);
  if (mounted()) snack.emit(kPledgeHiddenSnack, 4000);
}

void FeedState::markMiniHintSeen() {
  if (miniHintSeen_) return;
  miniHintSeen_ = true;
  changed.emit();
  store_.setBool(kMiniHintKey, true);
}

void FeedState::loadMiniApps() {
  // No mini-app list is offered in the feed: the pull-down stays a plain refresh.
}

}  // namespace feed
