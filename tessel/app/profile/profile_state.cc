/*
 * Gathers what the profile tab shows and derives its texts and counts. load() starts its requests
 * together but applies the replies in a fixed order, emitting changed after each step, so the tab
 * fills from the top whatever order the network answers in. Before each network step is applied it
 * checks that the screen is mounted and the session is still the one it began in. The getters
 * compute from the held members on each call, so they are valid between steps, with some parts new
 * and others old.
 */
#include "app/profile/profile_state.h"

#include <glib.h>

#include <exception>

#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/models/lenient.h"
#include "shared/start/channels.h"
#include "shared/start/remote_copy.h"

namespace profile_state {

// Keeps units 0 to 2 and those from 7 on: "12345678901" becomes "123 **** 8901". Other lengths,
// the empty string included, pass through, which lets secondLine() test the result for emptiness.
std::string maskPhone(const std::string& phone) {
  if (text::utf16Length(phone) != 11) return phone;
  return text::substringUtf16(phone, 0, 3) + " **** " + text::substringUtf16(phone, 7);
}

std::string joinedText(const kv_clock::WallTime& at) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  GDateTime* dt = g_date_time_new_from_unix_local(secs);
  // GLib returns null when the time is outside its supported range; secondLine() would then add an
  // empty part.
  if (dt == nullptr) return "";
  std::string out = std::to_string(g_date_time_get_year(dt)) + " 年 " + std::to_string(g_date_time_get_month(dt)) +
                    " 月加入";
  g_date_time_unref(dt);
  return out;
}

std::string trimmed(const std::string& typed) { return text::trim(typed); }

}  // namespace profile_state

namespace {

using Json = ApiClient::Json;

// A reply, or none when the call failed (the load keeps or clears per step).
template <class T>
Task<std::optional<T>> orNone(Task<T> call) {
  // Turns a failed call into an empty result, so one failing request does not end the whole load.
  // The await has to sit inside the try, because the exception surfaces there.
  try {
    co_return co_await std::move(call);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Task<models::UserProfile> callMe(ApiClient& api) { co_return co_await api.me(); }
Task<Json> callConfig(ApiClient& api) { co_return co_await api.platformConfig(); }
Task<std::vector<models::Order>> callOrders(ApiClient& api) { co_return co_await api.myOrders(); }
Task<std::vector<models::StayOrder>> callStays(ApiClient& api) { co_return co_await api.myStayOrders(); }
// Parsing happens inside the coroutine, so a std::exception thrown by fromJson() also counts as a
// failed call in orNone().
Task<OrderCounts> callCounts(ApiClient& api) {
  const Json reply = co_await api.myOrderCounts();
  co_return OrderCounts::fromJson(reply);
}
Task<std::optional<models::CreditBrief>> callCredit(ApiClient& api) { co_return co_await api.myCreditBrief(); }

// On unless the map holds the literal false.
bool featureOn(const Json& features, const char* key) { return lenient::boolean(features, key) != false; }

}  // namespace

// The three switches start from RemoteCopy's values, so the tab has something to show before the
// configuration arrives; load() then overwrites them.
ProfileState::ProfileState(ApiClient& client, prefs::Store& store)
    : client_(client),
      api_(client.within(cancelScope())),
      store_(store),
      video_(RemoteCopy::feature("video")),
      music_(RemoteCopy::feature("music")),
      forum_(RemoteCopy::feature("forum")) {}

bool ProfileState::signedIn() const { return client_.signedIn(); }

// A signed-in client without a user id gets -1, which keeps it distinct from signed out (none).
// load() and refreshCredit() compare this key before and after waiting.
std::optional<int64_t> ProfileState::sessionKey() const {
  if (!client_.signedIn()) return std::nullopt;
  return client_.userId().value_or(-1);
}

void ProfileState::applied() {
  ++appliedSteps_;
  changed.emit();
}

Task<void> ProfileState::load() {
  auto self = shared_from_this();
  const std::optional<int64_t> session = sessionKey();
  const bool in = session.has_value();
  // Every request goes out before any reply is awaited.
  Task<std::optional<Json>> config = orNone(callConfig(api_));
  // These stay empty when signed out, so no account request is sent, and the steps below run
  // without a reply to clear old data.
  std::optional<Task<std::optional<models::UserProfile>>> me;
  std::optional<Task<std::optional<std::vector<models::Order>>>> orders;
  std::optional<Task<std::optional<std::vector<models::StayOrder>>>> stays;
  std::optional<Task<std::optional<OrderCounts>>> counts;
  // Two levels of optional: the outer is empty when the call failed, the inner when the call
  // succeeded without a brief.
  std::optional<Task<std::optional<std::optional<models::CreditBrief>>>> credit;
  if (in) {
    me.emplace(orNone(callMe(api_)));
    orders.emplace(orNone(callOrders(api_)));
    stays.emplace(orNone(callStays(api_)));
    counts.emplace(orNone(callCounts(api_)));
    credit.emplace(orNone(callCredit(api_)));
  }
  // Counts from zero for each load; one that runs through alone ends at 7, the last step being the
  // mini apps.
  appliedSteps_ = 0;
  // A step counts only while the tab is shown and the session is the one the load began in.
  auto current = [this, session] { return mounted() && sessionKey() == session; };

  std::optional<models::UserProfile> gotMe;
  if (me) gotMe = co_await std::move(*me);
  if (!current()) co_return;
  // Signing out clears the profile, while a failed request keeps the one already shown. Orders and
  // stays below follow the same rule.
  if (!in) profile_.reset();
  else if (gotMe) profile_ = std::move(*gotMe);
  applied();

  const std::optional<Json> gotConfig = co_await std::move(config);
  if (!current()) co_return;
  // A failed or non-object configuration leaves all four switches as they were. The defaults
  // differ: marketing needs a literal true, the three features are on unless literally false.
  if (gotConfig && gotConfig->is_object()) {
    marketing_ = lenient::boolean(*gotConfig, "marketing") == true;
    const Json& features = lenient::map(*gotConfig, "features");
    video_ = featureOn(features, "video");
    music_ = featureOn(features, "music");
    forum_ = featureOn(features, "forum");
  }
  applied();

  std::optional<std::vector<models::Order>> gotOrders;
  if (orders) gotOrders = co_await std::move(*orders);
  if (!current()) co_return;
  if (!in) orders_.clear();
  else if (gotOrders) orders_ = std::move(*gotOrders);
  applied();

  std::optional<std::vector<models::StayOrder>> gotStays;
  if (stays) gotStays = co_await std::move(*stays);
  if (!current()) co_return;
  if (!in) stayOrders_.clear();
  else if (gotStays) stayOrders_ = std::move(*gotStays);
  applied();

  std::optional<OrderCounts> gotCounts;
  if (counts) gotCounts = co_await std::move(*counts);
  if (!current()) co_return;
  // Unlike the order lists, counts are dropped on failure, so count() falls back to the held lists
  // instead of showing outdated numbers.
  counts_ = std::move(gotCounts);
  applied();

  std::optional<std::optional<models::CreditBrief>> gotCredit;
  if (credit) gotCredit = co_await std::move(*credit);
  if (!current()) co_return;
  // A failed call and a reply without a brief both clear the credit here, whereas refreshCredit()
  // keeps the old brief on failure.
  credit_ = gotCredit ? std::move(*gotCredit) : std::nullopt;
  applied();

  miniApps_.clear();
  applied();
}

void ProfileState::restoreLedger() {
  // A flag never stored reads as not hidden.
  ledgerHidden_ = store_.getBool(profile_state::kLedgerHiddenKey).value_or(false);
  changed.emit();
}

void ProfileState::hideLedger() {
  ledgerHidden_ = true;
  store_.setBool(profile_state::kLedgerHiddenKey, true);
  changed.emit();
}

Task<void> ProfileState::refreshCredit() {
  auto self = shared_from_this();
  const std::optional<int64_t> session = sessionKey();
  std::optional<std::optional<models::CreditBrief>> got = co_await orNone(callCredit(api_));
  // Three reasons to leave the old brief: the call failed, the tab is gone, or another user signed
  // in meanwhile. A successful reply without a brief still clears it.
  if (!got || !mounted() || sessionKey() != session) co_return;
  credit_ = std::move(*got);
  changed.emit();
}

std::string ProfileState::shownName() const {
  // A loaded profile wins even when its name is empty; the cached name is for the time before it
  // loads. shownPhone() works the same way.
  if (profile_) return profile_->name;
  return client_.name().value_or("");
}

std::string ProfileState::shownPhone() const {
  if (profile_) return profile_->phone;
  return client_.phone().value_or("");
}

std::string ProfileState::secondLine() const {
  std::vector<std::string> parts;
  if (std::string phone = profile_state::maskPhone(shownPhone()); !phone.empty()) parts.push_back(std::move(phone));
  if (profile_ && profile_->createdAt) parts.push_back(profile_state::joinedText(*profile_->createdAt));
  std::string out;
  // The separator goes in only once out has text, so a phone or a joining month alone appears
  // without a stray " · ".
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

std::string ProfileState::riskTitle() const {
  if (!profile_ || profile_->riskLevel.empty()) return "";
  // Any non-empty level other than "frozen" gets the milder title about restricted benefits.
  return profile_->riskLevel == "frozen" ? "账号使用受限(冻结,待人工复核)" : "账号营销权益暂被限制";
}

// Needs a loaded profile with an empty risk level, so the grid stays away until the profile has
// arrived.
bool ProfileState::birthdayGrid() const {
  return marketing_ && signedIn() && profile_ && profile_->riskLevel.empty();
}

int64_t ProfileState::count(OrderFilter f) const {
  // Once counts are held they decide alone: a missing number reads as 0 and the lists are not
  // consulted.
  if (counts_) return counts_->of(std::nullopt, f).value_or(0);
  int64_t n = 0;
  for (const auto& o : orders_) n += order_filter::matchesFood(f, o) ? 1 : 0;
  for (const auto& o : stayOrders_) n += order_filter::matchesStay(f, o) ? 1 : 0;
  return n;
}

std::vector<std::pair<std::string, int64_t>> ProfileState::orderMarks() const {
  std::vector<std::pair<std::string, int64_t>> marks;
  if (!counts_) return marks;
  for (const KvChannel& c : channels::all()) {
    // Skipped here because vouchers are counted as tickets, not orders; their mark is appended
    // after the loop.
    if (c.key == "voucher") continue;
    // Channels with a total of 0 get no mark, so the result can be empty even when counts are
    // held.
    if (const int64_t n = counts_->total(c.key); n > 0) marks.emplace_back(c.key, n);
  }
  if (const int64_t tickets = counts_->ticketsTotal.value_or(0); tickets > 0) marks.emplace_back("voucher", tickets);
  return marks;
}

// Returns copies in the held order, so the result stays valid when a later load replaces orders_.
// Stay orders are not included.
std::vector<models::Order> ProfileState::activeOrders() const {
  std::vector<models::Order> out;
  for (const auto& o : orders_)
    if (order_filter::matchesFood(OrderFilter::active, o)) out.push_back(o);
  return out;
}
