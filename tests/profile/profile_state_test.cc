/*
 * Checks what the profile tab's state holds after loading from a fake platform, and which sections
 * are built from it. A test seeds the platform's models, or holds back, fails or rewrites a reply,
 * then runs load() and reads the state. The fixture keeps one state across loads, so a second load
 * shows what a failure or a sign-out leaves of the first. Changes to the platform must therefore
 * come before the load that is meant to see them. Preferences are shared by the states a test
 * makes, which is how a restart is played through.
 */
#include "app/profile/profile_sections.h"
#include "app/profile/profile_state.h"
#include "area_account.h"
#include "area_auth.h"
#include "area_miniapps_service.h"
#include "area_orders.h"
#include "area_shops.h"
#include "area_stays_vouchers.h"
#include "runtime/prefs.h"
#include "shared/start/channels.h"
#include "support/signed_in.h"

namespace {

using nlohmann::json;

// The GET requests of a signed-in load. The first test parks them all and waits for this many, so
// a request missing here would be answered at once and spoil its order.
const std::vector<std::string> kLoadPaths = {"/auth/me", "/config", "/orders", "/stays/orders/mine", "/orders/counts",
                                             "/credit/me/brief"};

class ProfileStateTest : public SignedInTest {
 protected:
  // Runs before the base class is torn down, so the state lets go while the client and preferences
  // it was given still exist. Tests that never made a state leave the pointer empty.
  ~ProfileStateTest() override {
    if (state) state->unmount();
  }
  // The fixture unmounts only the one kept in `state`; a test that makes another must unmount it
  // itself.
  std::shared_ptr<ProfileState> make() { return std::make_shared<ProfileState>(api, app.prefs()); }
  // Makes the state on first use and reuses it afterwards; a test that wants a fresh one resets
  // the pointer first.
  void load() {
    if (!state) state = make();
    run(state->load());
  }
  // Parks every reply of GET `path` until released with `body`.
  void hold(const std::string& path) {
    // The path is captured by value because the handler runs long after hold() has returned.
    // Responders are filed by path, so a second request for the same path would replace the first.
    fp.routeAsync("GET", path, [this, path](fake::Request&, std::shared_ptr<fake::Responder> r) { held[path] = r; });
  }
  void release(const std::string& path, const json& body) {
    // Stops before held[path] could insert an empty pointer and call through it. A fatal assertion
    // leaves only this helper; the test itself goes on.
    ASSERT_TRUE(held.count(path)) << path;
    held[path]->send(fake::Reply::json(body));
    held.erase(path);
  }
  // Leaves two food orders, one awaiting payment and one paid, and one stay in "created". The
  // sizes, badges and counts expected further down are worked out from these three.
  void seedOrders() {
    fp.seedFirst("stays");  // the hotels a booking names
    auto& shops = fp.model<area_shops::Model>();
    shops.merchants[101] = area_shops::makeMerchant(101, "川味小馆", 30.66, 104.06);
    shops.dishes[101] = {area_shops::makeDish(1011, 101, "宫保鸡丁", 1500)};
    area_orders::addOrder(fp, me.id, 101, {{1011, 1}}, "pending_payment");
    area_orders::addOrder(fp, me.id, 101, {{1011, 1}}, "paid");
    area_stays_vouchers::addStay(fp, me.id, "created", "2026-06-01");
  }
  json profileReply(const std::string& name) const {
    return {{"id", me.id}, {"role", "customer"}, {"phone", me.phone}, {"name", name}};
  }
  std::shared_ptr<ProfileState> state;
  std::map<std::string, std::shared_ptr<fake::Responder>> held;
};

TEST_F(ProfileStateTest, AllRequestsLeaveAtOnceAndApplyInTheFixedOrder) {
  for (const auto& p : kLoadPaths) hold(p);
  state = make();
  std::vector<std::pair<int, bool>> seen;  // (step, marketing shown) at every update
  // Connected before load() starts, so that no update is missed.
  state->changed.connect([&] { seen.emplace_back(state->appliedSteps(), state->marketing()); });
  bool done = false;
  // The state and the flag are passed as parameters because a coroutine copies those into its own
  // frame, while captures would stay in the lambda object. The shared pointer also keeps the state
  // alive until the load ends.
  auto watch = [](std::shared_ptr<ProfileState> s, bool* d) -> Task<void> {
    co_await s->load();
    *d = true;
  };
  detach(watch(state, &done));
  // All six are parked while none has been answered, which shows that no request waits for
  // another's reply.
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == kLoadPaths.size(); }));
  EXPECT_TRUE(seen.empty());
  // Everything after the profile arrives first: nothing shows while /auth/me is slow.
  release("/credit/me/brief", {{"score", 88}, {"level_label", "良好"}});
  release("/orders/counts", {{"coupons_usable", 2}});
  release("/stays/orders/mine", json::array());
  release("/orders", json::array());
  release("/config", {{"marketing", true}});
  // The condition is never true, so the loop runs for the full 200 ms and an update made too early
  // has time to show up.
  test_loop::runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(seen.empty());
  release("/auth/me", profileReply("小明"));
  ASSERT_TRUE(test_loop::runUntil([&] { return done; }));
  // Six replies make seven updates, with the step number rising by one from 1 to 7.
  ASSERT_EQ(seen.size(), 7u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].first, int(i) + 1);
  EXPECT_FALSE(seen[0].second) << "the configuration applies after the profile";
  EXPECT_TRUE(seen[1].second);
  EXPECT_EQ(state->profile()->name, "小明");
  EXPECT_EQ(state->credit()->score, 88);
  EXPECT_EQ(state->counts()->couponsUsable, 2);
}

// The profile, the configuration and the two order lists keep their last good value when their
// request fails. The counts and the credit brief are cleared instead, so that an outdated number
// is not shown.
TEST_F(ProfileStateTest, FailuresKeepOrClearByStep) {
  seedOrders();
  load();
  ASSERT_TRUE(state->profile() && state->counts() && state->credit());
  ASSERT_EQ(state->orders().size(), 2u);
  ASSERT_EQ(state->stayOrders().size(), 1u);
  struct Row {
    std::string path;
    std::function<bool(const ProfileState&)> kept;  // what the failed step leaves
  };
  const std::vector<Row> rows = {
      {"/auth/me", [](const ProfileState& s) { return s.profile().has_value(); }},
      {"/config", [](const ProfileState& s) { return s.marketing(); }},
      {"/orders", [](const ProfileState& s) { return s.orders().size() == 2; }},
      {"/stays/orders/mine", [](const ProfileState& s) { return s.stayOrders().size() == 1; }},
      {"/orders/counts", [](const ProfileState& s) { return !s.counts().has_value(); }},
      {"/credit/me/brief", [](const ProfileState& s) { return !s.credit().has_value(); }},
  };
  for (const Row& r : rows) {
    load();  // all back first
    // The fault is good for one reply, so the load at the top of the next row succeeds and
    // restores everything.
    fp.fault("GET", r.path, fake::Fault::reply(500, R"({"detail":"忙"})").times(1));
    load();
    EXPECT_TRUE(r.kept(*state)) << r.path;
  }
}

TEST_F(ProfileStateTest, TheCreditEntryReadsTheCreditRecordsScore) {
  // The brief and the credit page's record are one fact on the platform: one number.
  fp.model<area_miniapps_service::Model>().creditRecords[me.id] = area_miniapps_service::demoCreditRecord();
  load();
  ASSERT_TRUE(state->credit());
  EXPECT_EQ(state->credit()->score, 86);
  EXPECT_EQ(state->credit()->levelLabel, "信用良好");
  // The full record is asked for through another call than the brief and must give the same 86.
  EXPECT_EQ(run(api.myCredit())["score"], 86);
}

TEST_F(ProfileStateTest, SignedOutAsksOnlyTheConfigurationAndClearsTheRest) {
  seedOrders();
  // Fills the state while signed in; otherwise the empty checks below would prove nothing.
  load();
  run(api.clearSession());
  // Comes after the sign-out, so that the list holds the requests of the next load and nothing
  // earlier.
  fp.clearRequests();
  load();
  ASSERT_EQ(fp.requests().size(), 1u);
  EXPECT_EQ(fp.requests()[0].path, "/config");
  EXPECT_FALSE(state->profile());
  EXPECT_TRUE(state->orders().empty());
  EXPECT_TRUE(state->stayOrders().empty());
  EXPECT_FALSE(state->counts());
  EXPECT_FALSE(state->credit());
}

TEST_F(ProfileStateTest, ConfigurationFlags) {
  // Each flag moves from its default only on a real JSON boolean. Marketing is off until it is
  // true, so "true" and 1 leave it off; the three features are on until they are false, so "false"
  // and 0 leave them on.
  struct Row {
    json config;
    bool marketing, video, music, forum;
  };
  const std::vector<Row> rows = {
      {json::object(), false, true, true, true},
      {{{"features", {{"video", false}}}}, false, false, true, true},
      {{{"features", {{"music", "false"}, {"forum", 0}}}}, false, true, true, true},
      {{{"marketing", "true"}}, false, true, true, true},
      {{{"marketing", 1}}, false, true, true, true},
      {{{"marketing", true}, {"features", {{"forum", false}}}}, true, true, true, false},
  };
  for (const Row& r : rows) {
    fp.model<area_account::Model>().config = r.config;
    // A new state for each row, so no flag is carried over from the row before.
    state.reset();
    load();
    EXPECT_EQ(state->marketing(), r.marketing) << r.config.dump();
    EXPECT_EQ(state->video(), r.video) << r.config.dump();
    EXPECT_EQ(state->music(), r.music) << r.config.dump();
    EXPECT_EQ(state->forum(), r.forum) << r.config.dump();
  }
}

// A load still waiting for the profile when the user signs out must not paint the last
// user back onto the signed-out tab.
TEST_F(ProfileStateTest, ALoadOfAnEndedSessionIsDropped) {
  seedOrders();
  hold("/auth/me");
  state = make();
  bool first = false;
  auto watch = [](std::shared_ptr<ProfileState> s, bool* d) -> Task<void> {
    co_await s->load();
    *d = true;
  };
  detach(watch(state, &first));
  // The sign-out has to wait until the request is parked; otherwise the first load might not
  // belong to the old session at all.
  ASSERT_TRUE(test_loop::runUntil([&] { return held.count("/auth/me") > 0; }));
  run(api.clearSession());
  // Ends although /auth/me is still held, because a signed-out load asks for the configuration
  // alone.
  run(state->load());  // the sign-out's own load
  release("/auth/me", profileReply("上一个用户"));
  ASSERT_TRUE(test_loop::runUntil([&] { return first; }));
  // Gives a late update of the ended load another 100 ms to do its damage before the checks.
  test_loop::runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(state->profile());
  EXPECT_TRUE(state->orders().empty());
  // The name cached by the client must be gone as well, since it is what shows before a profile
  // arrives.
  EXPECT_EQ(state->shownName(), "");
}

TEST_F(ProfileStateTest, IdentityLine) {
  // Masking goes by a length of eleven characters, not by digits: "+8613812345" has eleven and
  // keeps its first three and last four. Ten characters come back unchanged.
  struct Row {
    std::string phone, masked;
  };
  for (const Row& r : std::vector<Row>{{"13812345678", "138 **** 5678"}, {"1381234567", "1381234567"}, {"", ""},
                                       {"+8613812345", "+86 **** 2345"}})
    EXPECT_EQ(profile_state::maskPhone(r.phone), r.masked) << r.phone;
  EXPECT_EQ(profile_state::trimmed("  小明 \t"), "小明");
  // Before the first reply: the client's cached name and phone.
  state = make();
  EXPECT_EQ(state->shownName(), "测试用户");
  EXPECT_EQ(state->secondLine(), profile_state::maskPhone(api.phone().value_or("")));
  // With the profile: its phone and the month joined; no date, only the phone; neither, empty.
  load();
  EXPECT_EQ(state->secondLine(), profile_state::maskPhone(me.phone) + " · 2024 年 5 月加入");
  // Takes away both the date and the phone, so the separator between them must disappear too.
  fp.rewrite("GET", "/auth/me", [](const fake::Request&, fake::Reply& r) {
    json j = json::parse(r.body);
    j.erase("created_at");
    j["phone"] = "";
    r.body = j.dump();
  });
  load();
  EXPECT_EQ(state->secondLine(), "");
}

TEST_F(ProfileStateTest, RiskTitlesAndTheBirthdayGrid) {
  // A reference into the platform's model: each change below is what the next load receives.
  auto& pr = fp.model<area_auth::Model>().profiles[me.id];
  load();
  EXPECT_EQ(state->riskTitle(), "");
  EXPECT_TRUE(state->birthdayGrid());
  pr.riskLevel = "frozen";
  load();
  EXPECT_EQ(state->riskTitle(), "账号使用受限(冻结,待人工复核)");
  EXPECT_FALSE(state->birthdayGrid());
  pr.riskLevel = "marketing_limited";
  load();
  EXPECT_EQ(state->riskTitle(), "账号营销权益暂被限制");
  // The restriction is lifted first, so that the marketing flag alone can be what hides the grid.
  pr.riskLevel = "";
  fp.model<area_account::Model>().config["marketing"] = false;
  load();
  EXPECT_FALSE(state->birthdayGrid());
}

TEST_F(ProfileStateTest, LedgerHiddenSurvivesARestart) {
  state = make();
  state->restoreLedger();
  EXPECT_FALSE(state->ledgerHidden());
  state->hideLedger();
  // A second state over the same preferences plays the restarted app. Neither state loads, so the
  // flag can come from the preferences alone.
  auto again = make();
  again->restoreLedger();
  EXPECT_TRUE(again->ledgerHidden());
  EXPECT_EQ(app.prefs().getBool(profile_state::kLedgerHiddenKey), true);
  again->unmount();
}

TEST_F(ProfileStateTest, OrderMarksAndCountsFallBackToTheHeldLists) {
  seedOrders();
  // The marks are summed from the reply's groups and not from the held orders; the "tickets" group
  // is marked as "voucher".
  fp.rewrite("GET", "/orders/counts", [](const fake::Request&, fake::Reply& r) {
    r.body = json{{"food", {{{"biz_type", "food"}, {"total", 2}}}}, {"tickets", {{"total", 1}}}}.dump();
  });
  load();
  using Marks = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(state->orderMarks(), (Marks{{"food", 2}, {"voucher", 1}}));
  // A reply that succeeds without any totals gives no marks. This differs from the failed reply
  // below, after which the held lists are counted.
  fp.rewrite("GET", "/orders/counts", [](const fake::Request&, fake::Reply& r) { r.body = "{}"; });
  load();
  EXPECT_TRUE(state->orderMarks().empty()) << "no count at all: the header reads 全部订单";
  // Counts unavailable: the held food order awaiting payment plus the stay in "created".
  fp.fault("GET", "/orders/counts", fake::Fault::reply(500, R"({"detail":"忙"})"));
  load();
  ASSERT_FALSE(state->counts());
  EXPECT_EQ(state->count(OrderFilter::pendingPayment), 2);
  // The paid food order; the stay in "created" still awaits payment and is not active.
  EXPECT_EQ(state->count(OrderFilter::active), 1);
  EXPECT_EQ(state->activeOrders().size(), 1u);
}

// Collects the sections' keys in order, not their display titles.
std::vector<std::string> titles(const std::vector<profile_sections::SectionDef>& s) {
  std::vector<std::string> out;
  for (const auto& c : s) out.push_back(c.key);
  return out;
}

TEST_F(ProfileStateTest, SectionsByChannelAndSignIn) {
  seedOrders();
  const auto& all = channels::all();
  // The result follows the order of channels::all(), not that of the keys asked for, which is why
  // voucher and food still come out as food, voucher below.
  auto only = [&](std::vector<std::string> keys) {
    std::vector<KvChannel> out;
    for (const auto& c : all)
      if (std::find(keys.begin(), keys.end(), c.key) != keys.end()) out.push_back(c);
    return out;
  };
  load();
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(profile_sections::sections(only({"voucher", "food"}), *state)),
            (V{"food", "voucher", "video", "music", "forum"}));
  const auto full = profile_sections::sections(all, *state);
  // The indexes used below rely on this order: 0 is food, 1 retail, 2 stay and 5 video.
  EXPECT_EQ(titles(full), (V{"food", "retail", "stay", "voucher", "errand", "video", "music", "forum"}));
  const auto& food = full[0];
  EXPECT_EQ(food.entries.size(), 6u);
  // A card shows at most four entries, so six leave some for the section's own page. Exactly four
  // fit without a "more", and two are shown as two.
  EXPECT_EQ(profile_sections::shownOnCard(food.entries.size()), 4u);
  EXPECT_TRUE(profile_sections::cardHasMore(food.entries.size()));
  EXPECT_EQ(food.browseLabel, "去点外卖");
  EXPECT_TRUE(food.browses);
  // One food order awaiting payment and one paid make 2; the stay's pending payment is not part of
  // the food badge.
  EXPECT_EQ(food.entries[0].badge, 2) << "pending payment plus active";
  EXPECT_EQ(full[1].entries.size(), 5u);
  EXPECT_EQ(full[2].entries[0].title, "住宿订单");
  EXPECT_FALSE(full[5].browses);
  EXPECT_EQ(full[5].browseLabel, "去逛逛");
  EXPECT_FALSE(profile_sections::cardHasMore(4));
  EXPECT_EQ(profile_sections::shownOnCard(2), 2u);
  // Video off; then signed out: no personal sections at all.
  fp.model<area_account::Model>().config = {{"features", {{"video", false}}}};
  load();
  EXPECT_EQ(titles(profile_sections::sections(only({"food"}), *state)), (V{"food", "music", "forum"}));
  // The channel sections need no account and remain; video, music and forum go with the session.
  run(api.clearSession());
  load();
  EXPECT_EQ(titles(profile_sections::sections(only({"food", "voucher"}), *state)), (V{"food", "voucher"}));
}

}  // namespace
