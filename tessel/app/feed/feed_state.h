// The merchant feed's state: where the list is searched (device, delivery address,
// chosen city or the demo point), the first page and the pages after it, the location
// notices and the far banner, sort and filters, the pledge strip and the mini-app
// pull-down. Home mode (the 首页 tab) has a header and re-checks the device position on
// returning to the foreground; embedded mode (a category page) has neither.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/paged.h"
#include "shared/models/merchant_models.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/place_models.h"
#include "shared/start/permission_helper.h"

namespace prefs {
class Store;
}

namespace feed {

inline constexpr double kDemoLat = 30.6612, kDemoLng = 104.0823;
inline constexpr size_t kPageSize = 50;
inline constexpr auto kRecheckEvery = std::chrono::minutes(5);

inline constexpr const char* kPledgeHiddenKey = "home_pledge_hidden";
inline constexpr const char* kMiniHintKey = "home_miniapps_hint_seen";
inline constexpr const char* kPledgeFallback = "商家总负担 5% 封顶,配送费 100% 归骑手";
inline constexpr const char* kNoLocationNotice = "未获取到定位,正在展示演示区域的商家(下拉重试)";
inline constexpr const char* kDemoCityNotice = "您所在区域暂未开通,正在展示演示城市商家";
inline constexpr const char* kCityFailed = "这个城市暂时查不到位置,换一个试试";
inline constexpr const char* kPledgeHiddenSnack = "已收起。想看分账明细,「我的 → 这钱怎么算的」一直在";

struct Filters {
  std::optional<int64_t> radiusM;
  std::optional<double> minRating;
  bool promoOnly = false;
  std::optional<int64_t> maxMinOrderCents;
  int count() const { return int(radiusM.has_value()) + int(minRating.has_value()) + int(promoOnly) +
                             int(maxMinOrderCents.has_value()); }
  bool operator==(const Filters&) const = default;
};

struct SortKey {
  const char* key;
  const char* label;
};
inline constexpr SortKey kSorts[] = {{"distance", "离我近"}, {"rating", "评分优先"}, {"sales", "月售优先"}};

// The mini-app pull-down: pull distances from drags at the top of the list, a haptic tap
// when 120 px is crossed, and on release the panel (past 120) or a refresh (56 or more).
class PullMachine {
 public:
  enum class Release { none, openPanel, refresh };
  static constexpr double kOpenAt = 120, kRefreshAt = 56;

  // Overscroll by a drag while at the top (negative: pulling down past it).
  bool dragOverscroll(double overscroll, double pixelsFromTop);
  // A drag moved the list to `position` (negative: bouncing past the top).
  bool dragUpdate(double position);
  // The drag ended.
  Release released();
  // The panel opened by a release has closed.
  void panelClosed() { panelOpen_ = false; }

  double pull() const { return pull_; }
  bool pastOpen() const { return pastOpen_; }
  bool byOverscroll() const { return byOverscroll_; }
  bool panelOpen() const { return panelOpen_; }
  double progress() const;

  std::function<bool()> enabled;  // mini-apps on offer in home mode
  std::function<void()> haptic;

 private:
  bool take(double candidate, bool byOverscroll);
  double pull_ = 0;
  bool pastOpen_ = false, byOverscroll_ = false, panelOpen_ = false;
};

// The texts of the three strings of the mini-app peek.
std::string miniAppsPeekText(double pull);

class FeedState : public ScreenState {
 public:
  struct Host {
    // The delivery address chosen on the home tab, or none.
    std::function<std::optional<models::Address>()> address;
    std::function<void(std::string name, bool fallback)> onPlace;
    std::function<void()> onUseHere;
    // The screen asking for location, while it is shown.
    std::function<std::optional<PermissionRationale::Asker>()> asker;
  };

  FeedState(ApiClient& client, prefs::Store& store, std::string bizType, std::optional<std::string> category,
            Host host = {});
  ~FeedState() override;

  void setAsker(std::function<std::optional<PermissionRationale::Asker>()> asker) { host_.asker = std::move(asker); }
  // Creation steps (pledge, mini-app list, hint, channel configuration in home mode).
  void start();

  ApiClient& client() const { return client_; }
  prefs::Store& store() const { return store_; }
  std::optional<models::Address> currentAddress() const;
  const std::string& bizType() const { return bizType_; }
  const std::optional<std::string>& category() const { return category_; }
  bool homeMode() const { return !category_.has_value(); }

  // ---- origin
  double originLat() const { return originLat_; }
  double originLng() const { return originLng_; }
  bool located() const { return located_; }
  bool demoCity() const { return demoCity_; }
  std::optional<std::pair<double, double>> here() const;
  const std::string& hereName() const { return hereName_; }
  const std::string& cityName() const { return cityName_; }

  // ---- the list: the newest load's first page, then the pages after it; an older load
  // never replaces it, and a page asked for before a reload is dropped
  void reload();
  bool hasResult() const { return list_.loaded() || error().has_value(); }
  // What the list shows; a reload keeps it until its first page arrives.
  const std::vector<models::Merchant>& items() const { return list_.items(); }
  // The first page's failure, kept on screen while a retry runs.
  std::optional<std::string> error() const;
  // A first page is on its way.
  bool reloading() const { return list_.loading(); }
  size_t count() const { return list_.items().size(); }
  const models::Merchant& merchantAt(size_t i) const { return list_.items().at(i); }
  bool loadingMore() const { return list_.loadingMore(); }
  bool noMore() const { return list_.end(); }
  // The last next page failed: the next scroll asks again.
  bool moreFailed() const { return list_.moreFailed(); }
  // A next page may be asked for now (a full first page, nothing in flight).
  bool canAskMore() const { return list_.canAskMore(); }
  // The next page, offset by the shops already shown. True when one was taken.
  Task<bool> loadMore();

  // ---- notices, banner, city
  std::optional<std::string> locationNotice() const;
  bool farFromHere() const;
  // The delivery address's text, as the far banner names it.
  std::string farAddressText() const;
  // "切到当前位置": the host drops its address.
  void useHere();
  void dismissFar();
  // The host changed the delivery address.
  void addressChanged();
  bool addressChangedFlag() const { return addressChanged_; }
  Task<void> useCity(std::string city);
  // On resumed (home mode).
  Task<void> recheckHere();
  std::optional<kv_clock::WallTime> lastHereCheck() const { return lastHereCheck_; }

  // ---- sort and filters
  const std::string& sort() const { return sort_; }
  const Filters& filters() const { return filters_; }
  void setSort(std::string key);
  void applyFilters(Filters f);
  void clearFilters();

  // ---- header
  bool pledgeHidden() const { return pledgeHidden_; }
  void hidePledge();
  bool miniHintSeen() const { return miniHintSeen_; }
  void markMiniHintSeen();
  const std::vector<models::MiniAppCard>& miniApps() const { return miniApps_; }
  void setMiniAppsForTests(std::vector<models::MiniAppCard> apps) { miniApps_ = std::move(apps); }
  void loadMiniApps();
  PullMachine& pull() { return pull_; }

  // Snackbars the view shows (text, milliseconds).
  sigc::signal<void(std::string, int)> snack;

 private:
  using Page = Paged<models::Merchant>::Page;
  Task<Page> page(size_t index, size_t offset, bool atOrigin);
  Task<std::vector<models::Merchant>> load();
  Task<std::vector<models::Merchant>> fetch(double lat, double lng, size_t offset);
  // A new first page: located afresh, or at the origin as it stands (a chosen city).
  void restart(bool atOrigin);
  Task<void> resolveHereName();
  std::optional<int64_t> addressId() const;

  ApiClient& client_;
  ApiClient api_;  // ends with the page
  prefs::Store& store_;
  std::string bizType_;
  std::optional<std::string> category_;
  Host host_;

  double originLat_ = kDemoLat, originLng_ = kDemoLng;
  bool located_ = true, demoCity_ = false;
  std::optional<double> hereLat_, hereLng_;
  std::string hereName_;
  std::optional<kv_clock::WallTime> lastHereCheck_;
  bool farDismissed_ = false, addressChanged_ = false;
  std::optional<std::pair<double, double>> changedAt_;
  std::string cityName_;
  std::optional<int64_t> lastAddressId_;

  std::string sort_ = "distance";
  Filters filters_;

  Paged<models::Merchant> list_;
  bool nextAtOrigin_ = false;
  std::optional<std::string> shownError_;

  bool pledgeHidden_ = false;
  bool miniHintSeen_ = true;
  std::vector<models::MiniAppCard> miniApps_;
  PullMachine pull_;
};

}  // namespace feed
