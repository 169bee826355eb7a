// The default of every destination: a page of that name over an empty state, pushed on
// the caller's navigator, a picker that answers "left" at once, or, for the home's calls,
// nothing. An area's install replaces the entries it owns; each default is marked, so the
// wiring test finds any entry an install forgot, and tests that build a table without the
// areas meet named pages.
#include <gtkmm.h>

#include <cstddef>

#include "app/chat/models.h"
#include "app/chat/outbox.h"
#include "app/destinations.h"
#include "app/home_args.h"
#include "shared/service/order_filter.h"
#include "app/placeholder_page.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/models/dish_pick.h"
#include "shared/models/merchant_models.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

namespace destinations {

namespace {

// A default: it runs as the entry's own function would, and says it is one.
template <class Sig>
class Default;
// Wrapping gives each signature one type that can be named again: std::function::target needs the
// exact stored type, and a bare lambda's type could not be asked for later. The class sits in the
// unnamed namespace, so a function installed from another source file cannot be taken for a
// default.
template <class R, class... A>
class Default<R(A...)> {
 public:
  explicit Default(std::function<R(A...)> run) : run_(std::move(run)) {}
  // forward<A> moves on arguments taken by value and passes references on as references, so the
  // extra layer does not copy a vector of cart lines once more.
  R operator()(A... a) const { return run_(std::forward<A>(a)...); }

 private:
  std::function<R(A...)> run_;
};

// Where each entry sits in the table and how to tell that it holds its default: written
// by the first defaults().
struct Slot {
  std::string name;
  // Bytes from the start of a Destinations rather than a pointer, so a slot recorded from one
  // table finds the same entry in another.
  std::ptrdiff_t offset;
  // The signature is lost once an entry is passed as const void*; this points at the
  // holdsDefault<Sig> that matches it and brings it back.
  bool (*holdsDefault)(const void* entry);
};
// Built on first use and kept for the rest of the program. Its order is the order in which
// defaults() assigns the entries, and defaultsLeft() reports in that order.
std::vector<Slot>& slots() {
  static std::vector<Slot> s;
  return s;
}
// Keeps later defaults() calls from appending the slots again; after a second round defaultsLeft()
// would give each name twice.
bool recorded = false;

template <class Sig>
bool holdsDefault(const void* entry) {
  // The entry must really be a std::function<Sig>, as the cast checks nothing. target() gives null
  // for an empty function and for any other stored type, so both count as not holding the default.
  return static_cast<const std::function<Sig>*>(entry)->template target<Default<Sig>>() != nullptr;
}

// `mark(d, d.shop.open, "shop.open") = fn` stores fn as the entry's default.
template <class Sig>
struct Marked {
  // Both references have to outlast the one statement that uses this object, and the entry must
  // lie inside the table, or the offset taken below means nothing.
  Destinations& table;
  std::function<Sig>& entry;
  const char* name;
  template <class F>
  void operator=(F&& fn) {
    // The inner conversion checks fn against the entry's signature at compile time. Storing fn
    // without the Default layer would still run, but defaultsLeft() would no longer see the entry
    // as a default.
    entry = Default<Sig>(std::function<Sig>(std::forward<F>(fn)));
    // An entry that starts 64 bytes into the table is stored with offset 64, next to the check
    // made for its own signature.
    if (!recorded)
      slots().push_back({name, reinterpret_cast<const char*>(&entry) - reinterpret_cast<const char*>(&table),
                         &holdsDefault<Sig>});
  }
};
// Deduces Sig from the entry, so the lines in defaults() need not spell out each signature.
template <class Sig>
Marked<Sig> mark(Destinations& table, std::function<Sig>& entry, const char* name) {
  return {table, entry, name};
}
// Needs a local table called d. KV_DEFAULT(shop, open) becomes mark(d, d.shop.open, "shop.open"),
// since neighbouring literals join; renaming a member therefore also changes the name that
// defaultsLeft() reports.
#define KV_DEFAULT(group, entry) mark(d, d.group.entry, #group "." #entry)

// Pushes the named placeholder page; the route carries `route` when given.
void openNamed(const PageContext& ctx, const std::string& name, const std::string& route = "") {
  // The push is detached because this function returns void and cannot await it: the caller
  // carries on without waiting for the page to end.
  detach(ctx.push(page_kit::emptyPage(name, name), route));
}

// A... lists the entry's parameters after the context; they are accepted to fit the signature and
// then dropped. The name is captured by value because the returned function outlives this call.
template <class... A>
std::function<void(const PageContext&, A...)> page(std::string name) {
  return [name](const PageContext& ctx, A...) { openNamed(ctx, name); };
}

// A picker or flow that ends at once with nothing.
template <class R, class... A>
std::function<Task<R>(const PageContext&, A...)> nothing() {
  // R{} is false for bool, 0 for int and empty for an optional. The lambda captures nothing, so
  // its coroutine does not depend on the closure staying alive.
  return [](const PageContext&, A...) -> Task<R> { co_return R{}; };
}

// Kept apart from nothing() because a Task<void> has no value to build; an await on it simply
// completes.
template <class... A>
std::function<Task<void>(const PageContext&, A...)> done() {
  return [](const PageContext&, A...) -> Task<void> { co_return; };
}

}  // namespace

// Builds a new table on each call, while only the first one also fills slots(). An entry with no
// KV_DEFAULT line gets no slot, so defaultsLeft() cannot report it: a new member of Destinations
// needs its line here.
Destinations defaults() {
  using D = Destinations;
  Destinations d;

  // Answers false without showing anything, so a caller that goes on only when signed in stops
  // here.
  KV_DEFAULT(account, ensureSignedIn) = nothing<bool>();

  // The title comes from an argument, which page() cannot do with its fixed name, hence a lambda.
  KV_DEFAULT(shop, open) = [](const PageContext& ctx, const models::Merchant& m) { openNamed(ctx, m.name); };
  KV_DEFAULT(shop, reorder) = [](const PageContext& ctx, const models::Merchant& m, std::vector<std::pair<int64_t, int64_t>>) {
    openNamed(ctx, m.name);
  };
  // The types after the first must accept the entry's own parameters after the context; if they
  // don't, the assignment fails to compile.
  KV_DEFAULT(shop, pickDish) = nothing<std::optional<DishPick>, const models::Merchant&, const models::Dish&, int64_t>();

  KV_DEFAULT(groupCart, open) = page<const models::Merchant&, std::string>("拼单");

  KV_DEFAULT(checkout, open) = page<const models::Merchant&, std::vector<models::CartLine>, std::string>("确认订单");
  // Hands the same order back with no page and no request, so code after the await sees whatever
  // status the order came in with.
  KV_DEFAULT(checkout, payOrder) = [](const PageContext&, models::Order order) -> Task<models::Order> { co_return order; };
  // Unlike payOrder, this drops the order it is given and answers with an empty optional; payStay
  // and payVoucher do the same.
  KV_DEFAULT(checkout, payPending) = nothing<std::optional<models::Order>, models::Order>();
  KV_DEFAULT(checkout, payStay) = nothing<std::optional<models::StayOrder>, models::StayOrder>();
  KV_DEFAULT(checkout, payVoucher) = nothing<std::optional<models::VoucherTicket>, models::VoucherTicket>();

  KV_DEFAULT(checkoutPages, appendOrder) = page<const models::Order&>("加菜");
  KV_DEFAULT(checkoutPages, coupons) = page<>("红包卡券");
  KV_DEFAULT(checkoutPages, fivePercent) = done<>();

  // Order number "A17" opens a page named "订单 A17".
  KV_DEFAULT(orders, open) = [](const PageContext& ctx, std::string orderNo) { openNamed(ctx, "订单 " + orderNo); };
  KV_DEFAULT(orders, list) = page<OrderFilter, std::optional<std::string>>("我的订单");
  // Null means there is no widget to place, so a caller has to test the result before packing it.
  KV_DEFAULT(orders, activeBar) = [](const PageContext&) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(orders, activeBanner) = [](const PageContext&, std::vector<models::Order>,
                                        std::optional<int64_t>) -> Gtk::Widget* { return nullptr; };

  KV_DEFAULT(stays, hotels) = page<double, double>("酒店民宿");
  KV_DEFAULT(stays, deals) = page<>("团购");
  KV_DEFAULT(stays, myVouchers) = page<>("我的券");
  KV_DEFAULT(stays, errand) = nothing<std::optional<models::Order>>();
  KV_DEFAULT(stays, stayOrderCard) = [](const PageContext&, models::StayOrder, std::function<void()>) -> Gtk::Widget* {
    return nullptr;
  };
  KV_DEFAULT(stays, deliveryMap) = page<models::Order>("骑手位置");
  KV_DEFAULT(stays, foodSafetyRecords) = page<>("我的食安投诉");

  KV_DEFAULT(trust, orderFlow) = page<models::Order>("钱去哪了");
  KV_DEFAULT(trust, moneyFlow) = page<>("资金流向");
  KV_DEFAULT(trust, ledger) = page<>("平台账本");
  KV_DEFAULT(trust, checkUp) = page<>("平台体检");



  // Unlike nothing(), this shows a page first. The co_await holds back the answer until the pushed
  // task ends, and the answer is then none whatever happened on the page.
  KV_DEFAULT(profile, pickAddress) = [](const PageContext& ctx) -> Task<std::optional<models::Address>> {
    co_await ctx.push(page_kit::emptyPage("收货地址", "收货地址"));
    co_return std::nullopt;
  };
  KV_DEFAULT(profile, identity) = page<>("实名认证");
  KV_DEFAULT(profile, licences) = [](const PageContext& ctx, int64_t, std::string shopName) { openNamed(ctx, shopName + " 证照信息"); };
  KV_DEFAULT(profile, settings) = page<>("设置");
  KV_DEFAULT(profile, sanctions) = page<std::optional<int64_t>>("违规处理");
  KV_DEFAULT(profile, favorites) = page<>("我的收藏");
  KV_DEFAULT(profile, agentTokens) = page<>("AI 助手");
  KV_DEFAULT(profile, myAiBots) = page<>("我的 AI 机器人");
  KV_DEFAULT(profile, loginDevices) = page<>("已登录的网页和电脑");
  KV_DEFAULT(profile, miniAppData) = page<>("小程序授权与数据");

  KV_DEFAULT(chat, open) = page<int64_t>("聊天");
  // The int answer is R{}, that is 0.
  KV_DEFAULT(chat, shareCardToChat) = nothing<int, std::string, std::string>();
  KV_DEFAULT(chat, openAppLink) = nothing<bool, std::string>();
  KV_DEFAULT(chat, openPublicChat) = done<D::Json>();
  KV_DEFAULT(chat, running) = [](const PageContext&) { return false; };
  KV_DEFAULT(chat, userPhoto) = [](const PageContext&, int64_t) { return std::string(); };
  // Fails the way an API call does, with a 404, so the caller's error path runs. The co_return
  // after the throw is never reached, but it makes the lambda a coroutine: the exception is raised
  // inside the task's body and not by a plain function call.
  KV_DEFAULT(chat, resolveCard) = [](const PageContext&, ApiClient, std::optional<std::string>, std::string) -> Task<D::Json> {
    throw ApiException(404, "打不开这张名片");
    co_return D::Json();
  };
  KV_DEFAULT(chat, queueText) = done<int64_t, std::string>();
  KV_DEFAULT(chat, queueFiles) = done<int64_t, std::vector<chat::LocalAttachment>, std::string>();
  // Returns what push gives instead of detaching it, so the page's end is not hidden from the
  // caller as it is with openNamed().
  KV_DEFAULT(chat, openPrivateWith) = [](const PageContext& ctx, int64_t) { return ctx.push(page_kit::emptyPage("私聊", "私聊")); };

  KV_DEFAULT(chatAdmin, createPoll) = nothing<std::optional<D::Json>, bool>();
  KV_DEFAULT(chatAdmin, pickContact) = nothing<std::optional<chat::ChatUser>>();
  KV_DEFAULT(chatAdmin, pickLocation) = nothing<std::optional<D::PlacePick>>();
  // Uses the caller's title, waits for the page, then answers nullopt, which a caller can tell
  // apart from an empty list of contacts.
  KV_DEFAULT(chatAdmin, pickContactsMulti) = [](const PageContext& ctx, std::string title,
                                     std::vector<int64_t>) -> Task<std::optional<std::vector<int64_t>>> {
    co_await ctx.push(page_kit::emptyPage(title, title));
    co_return std::nullopt;
  };
  KV_DEFAULT(chatAdmin, pickForwardTargets) = nothing<std::optional<std::vector<int64_t>>, std::string>();
  KV_DEFAULT(chatAdmin, pickScheduleTime) = nothing<std::optional<kv_clock::WallTime>>();
  KV_DEFAULT(chatAdmin, showPollVoters) = done<int64_t, D::MessagePtr>();
  KV_DEFAULT(chatAdmin, showReactors) = done<int64_t, int64_t>();
  KV_DEFAULT(chatAdmin, showReaders) = done<int64_t, int64_t>();
  KV_DEFAULT(chatAdmin, newChat) = [](const PageContext& ctx, std::string type, std::vector<int64_t>) {
    // Only the exact text "channel" gives the channel title; any other type, an empty one
    // included, gives the group title.
    openNamed(ctx, type == "channel" ? "新建频道" : "新建群聊");
  };
  KV_DEFAULT(chatAdmin, addContact) = page<>("添加联系人");
  KV_DEFAULT(chatAdmin, contacts) = page<>("联系人");
  KV_DEFAULT(chatAdmin, calls) = page<>("通话记录");
  KV_DEFAULT(chatAdmin, exportData) = page<>("导出我的数据");
  KV_DEFAULT(chatAdmin, search) = page<>("搜索");
  KV_DEFAULT(chatAdmin, scheduled) = page<int64_t>("定时消息");

  KV_DEFAULT(places, pickLocation) = nothing<std::optional<D::Places::Picked>>();

  KV_DEFAULT(video, openVideo) = [](const PageContext& ctx, std::string id, std::optional<int>, std::optional<int64_t>,
                         std::optional<int64_t>) -> Task<void> {
    // The id shows up only in the route: "42" is pushed as "/v/42", under the same fixed title as
    // any other video.
    auto shown = ctx.push(page_kit::emptyPage("视频", "视频"), "/v/" + id);
    co_await shown;
  };
  KV_DEFAULT(video, openUpSpace) = page<int64_t>("UP主空间");
  KV_DEFAULT(video, notifications) = page<>("互动消息");
  KV_DEFAULT(video, me) = [](const PageContext& ctx) { return ctx.push(page_kit::emptyPage("我的视频", "我的视频")); };

  KV_DEFAULT(music, openMusicHome) = [](const PageContext& ctx) { openNamed(ctx, "音乐", "/music"); };
  KV_DEFAULT(music, myMusic) = page<>("我的音乐");
  // Id "7" gives the route "/music/a/7"; the title stays fixed.
  KV_DEFAULT(music, openArtist) = [](const PageContext& ctx, std::string id) { openNamed(ctx, "音乐人", "/music/a/" + id); };
  KV_DEFAULT(music, artistOfUser) = nothing<std::optional<D::Json>, int64_t>();

  KV_DEFAULT(miniApps, openMiniApp) = page<std::string, std::optional<D::Json>, std::optional<std::string>, bool>("小程序");
  KV_DEFAULT(miniApps, panel) = done<std::vector<models::MiniAppCard>>();
  // Returns a page for the caller to place and pushes nothing. The qualifier is needed because
  // page() in this file's own namespace makes an entry function, not a widget.
  KV_DEFAULT(miniApps, linkPage) = [](const PageContext&, std::string) -> Gtk::Widget* { return placeholder_page::page("小程序"); };
  KV_DEFAULT(miniApps, peek) = [](const PageContext&, double, std::string, std::vector<models::MiniAppCard>) -> Gtk::Widget* {
    // An empty box and not null, so the caller can pack it without a test. It is managed, so the
    // container it is added to owns it.
    return Gtk::make_managed<Gtk::Box>();
  };

  KV_DEFAULT(calls, openQrScanner) = page<>("扫一扫");

  // The home's calls into the areas: without an area, nothing happens; a tab or a page the
  // home asks for comes back empty and the home shows its named stand-in.
  using Owner = D::Home::Owner;
  KV_DEFAULT(home, musicMiniBar) = []() -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, musicBarContext) = [](const PageContext&) {};
  KV_DEFAULT(home, musicStart) = [](Owner, std::function<void(const std::string&)>) {};
  KV_DEFAULT(home, registerMusicLinks) = [] {};
  KV_DEFAULT(home, registerForumLinks) = [] {};
  KV_DEFAULT(home, setAvatarResolver) = [](std::function<std::string(const std::string&)>) {};
  KV_DEFAULT(home, chatInstallSessionHook) = [] {};
  // A default-constructed sigc::connection is tied to no slot, so disconnecting it later does
  // nothing. The callback is dropped and never runs.
  KV_DEFAULT(home, chatToasts) = [](std::function<void(const std::string&)>) { return sigc::connection(); };
  KV_DEFAULT(home, chatSanctions) = [](std::function<void(const D::Json&)>) { return sigc::connection(); };
  KV_DEFAULT(home, callAttach) = [](Owner, std::function<void()>, std::function<void()>) { return sigc::connection(); };
  KV_DEFAULT(home, callPillWanted) = [] { return false; };
  KV_DEFAULT(home, callPageVisible) = [] { return false; };
  KV_DEFAULT(home, qrWatcherStart) = [](Owner, ApiClient&, std::function<void(const D::Json&)>, std::function<void()>) {};
  KV_DEFAULT(home, shareWatch) = [](std::function<void()>) { return sigc::connection(); };
  KV_DEFAULT(home, shareInit) = [] {};
  KV_DEFAULT(home, sharePending) = [] { return false; };
  // Completes at once, in step with sharePending, which answers false.
  KV_DEFAULT(home, shareSendPending) = done<>();
  KV_DEFAULT(home, chatStart) = [](ApiClient&) {};
  KV_DEFAULT(home, chatStop) = [] {};
  KV_DEFAULT(home, videoNotifyStart) = [] {};
  KV_DEFAULT(home, videoNotifyStop) = [] {};
  KV_DEFAULT(home, chatExtrasStart) = [](ApiClient&) {};
  KV_DEFAULT(home, chatExtrasStop) = [] {};
  KV_DEFAULT(home, videoUploadsClear) = [] {};
  KV_DEFAULT(home, musicUploadsClear) = [] {};
  KV_DEFAULT(home, musicClearQueue) = [] {};
  KV_DEFAULT(home, qrWatcherCheck) = [] {};
  KV_DEFAULT(home, merchantFeed) = [](MerchantFeedArgs) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, videoTab) = [](const PageContext&) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, chatTab) = [](const PageContext&) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, profileView) = [](ProfileArgs) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, callPage) = []() -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, callPill) = [](std::function<void()>) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, qrConfirmPage) = [](ApiClient&, const D::Json&) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(home, musicNoticeClear) = [](Owner) {};
  KV_DEFAULT(home, callDetach) = [](Owner) {};
  KV_DEFAULT(home, qrWatcherStop) = [](Owner) {};

  KV_DEFAULT(afterSale, support) = page<std::string>("联系平台客服");
  KV_DEFAULT(feed, announcementBanner) = [](const PageContext&, std::string) -> Gtk::Widget* { return nullptr; };

  // More entries of groups begun above. Mark each entry once: a second line for the same one would
  // record two slots in the first run, and defaultsLeft() would name it twice.
  KV_DEFAULT(profile, shareShop) = done<models::Merchant, std::vector<D::ShareDish>>();
  KV_DEFAULT(profile, shareOrder) = done<models::Order>();
  KV_DEFAULT(profile, myCard) = page<>("我的名片");
  KV_DEFAULT(profile, openUserProfile) = [](const PageContext& ctx, int64_t, bool) {
    return ctx.push(page_kit::emptyPage("用户资料", "用户资料"));
  };
  KV_DEFAULT(profile, openUsername) = [](const PageContext& ctx, std::string username) {
    return ctx.push(page_kit::emptyPage("@" + username, "@" + username));
  };
  KV_DEFAULT(profile, addressBook) = page<>("收货地址");
  KV_DEFAULT(profile, feedback) = page<>("意见反馈");
  KV_DEFAULT(profile, helpCenter) = page<>("帮助中心");
  KV_DEFAULT(profile, credit) = [](const PageContext& ctx) { return ctx.push(page_kit::emptyPage("我的信用分", "我的信用分")); };
  // The callback parameter is dropped with the rest, so opening this page never calls it.
  KV_DEFAULT(profile, accountDeletion) = page<std::function<void(const PageContext&)>>("注销账号");

  // Only the title is used; the other strings and the callback are ignored.
  KV_DEFAULT(chat, orderChat) = [](const PageContext& ctx, std::string, std::string title, std::vector<std::string>,
                                   std::function<void()>) { openNamed(ctx, title); };
  KV_DEFAULT(chat, tagsBadgesView) = [](const PageContext&, const chat::TagsBadges&, bool,
                                        std::function<void(std::string)>) -> Gtk::Widget* { return nullptr; };
  KV_DEFAULT(chat, tagsBadgesPage) = [](const PageContext& ctx) {
    return ctx.push(page_kit::emptyPage("标签与徽章", "标签与徽章"));
  };

  // The answer is an empty optional, which differs from an optional holding false; leaveOrDelete
  // below answers a plain false.
  KV_DEFAULT(chatAdmin, confirmClear) = nothing<std::optional<bool>, D::ChatPtr>();
  KV_DEFAULT(chatAdmin, leaveOrDelete) = nothing<bool, D::ChatPtr>();
  KV_DEFAULT(chatAdmin, pickMuteUntil) = nothing<std::optional<kv_clock::WallTime>>();
  KV_DEFAULT(chatAdmin, reportChat) = done<D::ChatPtr>();
  KV_DEFAULT(chatAdmin, reportMessages) = done<int64_t, std::vector<int64_t>>();
  KV_DEFAULT(chatAdmin, folders) = page<>("会话分组");
  KV_DEFAULT(chatAdmin, chatSettings) = page<>("聊天设置");
  KV_DEFAULT(chatAdmin, blocked) = page<>("黑名单");
  KV_DEFAULT(chatAdmin, chatInfo) = page<int64_t>("聊天信息");

  KV_DEFAULT(forum, openForumHome) = page<>("论坛");
  KV_DEFAULT(forum, openForumProfile) = page<int64_t>("论坛主页");
  KV_DEFAULT(forum, openCompose) = nothing<std::optional<D::Json>, D::Json>();

  // Set only after the last entry: set any earlier, the entries below it would get no slot.
  recorded = true;
  // The marks survive the return and later copies of the table, because a std::function keeps its
  // target's type when copied or moved.
  return d;
}

// Names the entries of t that still hold their default. An entry that is empty, or was replaced by
// an install, is left out.
std::vector<std::string> defaultsLeft(const Destinations& t) {
  // Called only to fill slots(); the table it returns is thrown away. Without this, a check made
  // before any defaults() call would find no slots and report nothing left.
  if (!recorded) defaults();
  std::vector<std::string> left;
  // The start of t plus the recorded offset is the address of the same entry in t.
  for (const Slot& s : slots())
    if (s.holdsDefault(reinterpret_cast<const char*>(&t) + s.offset)) left.push_back(s.name);
  return left;
}

// Counts entries by size, which holds as long as Destinations contains nothing but std::function
// members, all of one size: 320 bytes at 32 each give 10. Any other field would skew the count. On
// a fresh table defaultsLeft() has this many names when each entry has its KV_DEFAULT line.
size_t entryCount() { return sizeof(Destinations) / sizeof(std::function<void()>); }

}  // namespace destinations
