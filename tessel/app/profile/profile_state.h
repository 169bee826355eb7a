// The 我的 tab's data: who is signed in, the configuration's switches, the held orders,
// counts and credit, and the ledger flag; the one load that fills them in a fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/service/order_filter.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/models/account_records.h"
#include "shared/models/credit_brief.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/order_models.h"
#include "shared/models/stay_models.h"

namespace prefs {
class Store;
}

namespace profile_state {
inline constexpr const char* kLedgerHiddenKey = "profile_ledger_hidden";
// "138 **** 5678" for exactly 11 characters (code points); anything else unchanged.
std::string maskPhone(const std::string& phone);
// "<year> 年 <month> 月加入" (local time, month without a leading zero).
std::string joinedText(const kv_clock::WallTime& at);
// Typed text without its surrounding white space (what the editors send).
std::string trimmed(const std::string& typed);
}  // namespace profile_state

class ProfileState : public ScreenState {
 public:
  // `client` is the run's client; `store` keeps the ledger flag.
  ProfileState(ApiClient& client, prefs::Store& store);

  // The one loader: starts every request at once, applies the replies in the fixed order.
  Task<void> load();
  // Reads the ledger flag from the store.
  void restoreLedger();
  // Hides the ledger card for good and stores it.
  void hideLedger();

  bool signedIn() const;
  const std::optional<models::UserProfile>& profile() const { return profile_; }
  bool marketing() const { return marketing_; }
  bool video() const { return video_; }
  bool music() const { return music_; }
  bool forum() const { return forum_; }
  const std::vector<models::Order>& orders() const { return orders_; }
  const std::vector<models::StayOrder>& stayOrders() const { return stayOrders_; }
  const std::optional<OrderCounts>& counts() const { return counts_; }
  const std::optional<models::CreditBrief>& credit() const { return credit_; }
  const std::vector<models::MiniAppCard>& miniApps() const { return miniApps_; }
  bool ledgerHidden() const { return ledgerHidden_; }

  // The identity row's name and phone (the profile's, else the client's cached ones).
  std::string shownName() const;
  std::string shownPhone() const;
  // The masked phone and the joining month, empty parts dropped, joined by " · ".
  std::string secondLine() const;
  // The risk banner's title; empty without a banner.
  std::string riskTitle() const;
  // The grid of 实名认证 and 生日与推送 (else a single 实名认证 row).
  bool birthdayGrid() const;
  // The filter's count: from the counts when held, else the held lists that match.
  int64_t count(OrderFilter f) const;
  // The orders card's per-channel marks (channel key, total) in table order, voucher last
  // with the tickets' total.
  std::vector<std::pair<std::string, int64_t>> orderMarks() const;
  // The held orders that 进行中 matches.
  std::vector<models::Order> activeOrders() const;

  // The credit brief again after the credit page closed; a failure keeps the old one.
  Task<void> refreshCredit();

  // Replies applied in the last load (tests and figures count redraws by it).
  int appliedSteps() const { return appliedSteps_; }

 private:
  // Who the client is signed in as (none when signed out): replies of another session are dropped.
  std::optional<int64_t> sessionKey() const;
  void applied();

  ApiClient& client_;
  ApiClient api_;  // the client's session, ended with the tab
  prefs::Store& store_;
  std::optional<models::UserProfile> profile_;
  bool marketing_ = false;
  bool video_, music_, forum_;
  std::vector<models::Order> orders_;
  std::vector<models::StayOrder> stayOrders_;
  std::optional<OrderCounts> counts_;
  std::optional<models::CreditBrief> credit_;
  std::vector<models::MiniAppCard> miniApps_;
  bool ledgerHidden_ = false;
  int appliedSteps_ = 0;
};
