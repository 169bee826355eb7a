// The default of every destination: a page of that name over an empty state, pushed on
// the caller's navigator, or a picker that answers "left" at once. An area's install
// replaces the entries it owns; until then these are what the user meets.
#include <gtkmm.h>

#include "app/chat/models.h"
#include "app/chat/outbox.h"
#include "app/destinations.h"
#include "shared/service/order_filter.h"
#include "app/placeholder_page.h"
#include "app/session.h"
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

// Pushes the named placeholder page; the route carries `route` when given.
void openNamed(const PageContext& ctx, const std::string& name, const std::string& route = "") {
  detach(ctx.push(page_kit::emptyPage(name, name), route));
}

template <class... A>
std::function<void(const PageContext&, A...)> page(std::string name) {
  return [name](const PageContext& ctx, A...) { openNamed(ctx, name); };
}

// A picker or flow that ends at once with nothing.
template <class R, class... A>
std::function<Task<R>(const PageContext&, A...)> nothing() {
  return [](const PageContext&, A...) -> Task<R> { co_return R{}; };
}

template <class... A>
std::function<Task<void>(const PageContext&, A...)> done() {
  return [](const PageContext&, A...) -> Task<void> { co_return; };
}

}  // namespace

Destinations defaults() {
  using D = Destinations;
  Destinations d;

  d.account.ensureSignedIn = [](const PageContext& ctx) { return session::ensureLoggedIn(ctx); };

  d.shop.open = [](const PageContext& ctx, const models::Merchant& m) { openNamed(ctx, m.name); };
  d.shop.reorder = [](const PageContext& ctx, const models::Merchant& m, std::vector<std::pair<int64_t, int64_t>>) {
    openNamed(ctx, m.name);
  };
  d.shop.pickDish = nothing<std::optional<DishPick>, const models::Merchant&, const models::Dish&, int64_t>();

  d.groupCart.open = page<const models::Merchant&, std::string>("拼单");

  d.checkout.open = page<const models::Merchant&, std::vector<models::CartLine>, std::string>("确认订单");
  d.checkout.payOrder = [](const PageContext&, models::Order order) -> Task<models::Order> { co_return order; };
  d.checkout.payPending = nothing<std::optional<models::Order>, models::Order>();
  d.checkout.payStay = nothing<std::optional<models::StayOrder>, models::StayOrder>();
  d.checkout.payVoucher = nothing<std::optional<models::VoucherTicket>, models::VoucherTicket>();

  d.checkoutPages.appendOrder = page<const models::Order&>("加菜");
  d.checkoutPages.coupons = page<>("红包卡券");
  d.checkoutPages.fivePercent = done<>();

  d.orders.open = [](const PageContext& ctx, std::string orderNo) { openNamed(ctx, "订单 " + orderNo); };
  d.orders.list = page<OrderFilter, std::optional<std::string>>("我的订单");
  d.orders.activeBar = [](const PageContext&) -> Gtk::Widget* { return nullptr; };
  d.orders.activeBanner = [](const PageContext&, std::vector<models::Order>, std::optional<int64_t>) -> Gtk::Widget* {
    return nullptr;
  };

  d.stays.hotels = page<double, double>("酒店民宿");
  d.stays.deals = page<>("团购");
  d.stays.myVouchers = page<>("我的券");
  d.stays.errand = nothing<std::optional<models::Order>>();
  d.stays.stayOrderCard = [](const PageContext&, models::StayOrder, std::function<void()>) -> Gtk::Widget* {
    return nullptr;
  };
  d.stays.deliveryMap = page<models::Order>("骑手位置");
  d.stays.foodSafetyRecords = page<>("我的食安投诉");

  d.trust.orderFlow = page<models::Order>("钱去哪了");
  d.trust.moneyFlow = page<>("资金流向");
  d.trust.ledger = page<>("平台账本");
  d.trust.checkUp = page<>("平台体检");



  d.profile.pickAddress = [](const PageContext& ctx) -> Task<std::optional<models::Address>> {
    co_await ctx.push(page_kit::emptyPage("收货地址", "收货地址"));
    co_return std::nullopt;
  };
  d.profile.identity = page<>("实名认证");
  d.profile.licences = [](const PageContext& ctx, int64_t, std::string shopName) { openNamed(ctx, shopName + " 证照信息"); };
  d.profile.settings = page<>("设置");
  d.profile.sanctions = page<std::optional<int64_t>>("违规处理");
  d.profile.favorites = page<>("我的收藏");
  d.profile.agentTokens = page<>("AI 助手");
  d.profile.myAiBots = page<>("我的 AI 机器人");
  d.profile.loginDevices = page<>("已登录的网页和电脑");
  d.profile.miniAppData = page<>("小程序授权与数据");

  d.chat.open = page<int64_t>("聊天");
  d.chat.shareCardToChat = nothing<int, std::string, std::string>();
  d.chat.openAppLink = nothing<bool, std::string>();
  d.chat.openPublicChat = done<D::Json>();
  d.chat.running = [](const PageContext&) { return false; };
  d.chat.userPhoto = [](const PageContext&, int64_t) { return std::string(); };
  d.chat.resolveCard = [](const PageContext&, ApiClient, std::optional<std::string>, std::string) -> Task<D::Json> {
    throw ApiException(404, "打不开这张名片");
    co_return D::Json();
  };
  d.chat.queueText = done<int64_t, std::string>();
  d.chat.queueFiles = done<int64_t, std::vector<chat::LocalAttachment>, std::string>();
  d.chat.openPrivateWith = [](const PageContext& ctx, int64_t) { return ctx.push(page_kit::emptyPage("私聊", "私聊")); };

  d.chatAdmin.createPoll = nothing<std::optional<D::Json>, bool>();
  d.chatAdmin.pickContact = nothing<std::optional<chat::ChatUser>>();
  d.chatAdmin.pickLocation = nothing<std::optional<D::PlacePick>>();
  d.chatAdmin.pickContactsMulti = [](const PageContext& ctx, std::string title,
                                     std::vector<int64_t>) -> Task<std::optional<std::vector<int64_t>>> {
    co_await ctx.push(page_kit::emptyPage(title, title));
    co_return std::nullopt;
  };
  d.chatAdmin.pickForwardTargets = nothing<std::optional<std::vector<int64_t>>, std::string>();
  d.chatAdmin.pickScheduleTime = nothing<std::optional<kv_clock::WallTime>>();
  d.chatAdmin.showPollVoters = done<int64_t, D::MessagePtr>();
  d.chatAdmin.showReactors = done<int64_t, int64_t>();
  d.chatAdmin.showReaders = done<int64_t, int64_t>();
  d.chatAdmin.newChat = [](const PageContext& ctx, std::string type, std::vector<int64_t>) {
    openNamed(ctx, type == "channel" ? "新建频道" : "新建群聊");
  };
  d.chatAdmin.addContact = page<>("添加联系人");
  d.chatAdmin.contacts = page<>("联系人");
  d.chatAdmin.calls = page<>("通话记录");
  d.chatAdmin.exportData = page<>("导出我的数据");
  d.chatAdmin.search = page<>("搜索");
  d.chatAdmin.scheduled = page<int64_t>("定时消息");

  d.places.pickLocation = nothing<std::optional<D::Places::Picked>>();

  d.video.openVideo = [](const PageContext& ctx, std::string id, std::optional<int>, std::optional<int64_t>,
                         std::optional<int64_t>) -> Task<void> {
    auto shown = ctx.push(page_kit::emptyPage("视频", "视频"), "/v/" + id);
    co_await shown;
  };
  d.video.openUpSpace = page<int64_t>("UP主空间");
  d.video.notifications = page<>("互动消息");
  d.video.me = [](const PageContext& ctx) { return ctx.push(page_kit::emptyPage("我的视频", "我的视频")); };

  d.music.openMusicHome = [](const PageContext& ctx) { openNamed(ctx, "音乐", "/music"); };
  // The forum's entries are its install's (app/forum/forum_install.cc).
  d.music.myMusic = page<>("我的音乐");
  d.music.openArtist = [](const PageContext& ctx, std::string id) { openNamed(ctx, "音乐人", "/music/a/" + id); };
  d.music.artistOfUser = nothing<std::optional<D::Json>, int64_t>();

  d.miniApps.openMiniApp = page<std::string, std::optional<D::Json>, std::optional<std::string>, bool>("小程序");
  d.miniApps.panel = done<std::vector<models::MiniAppCard>>();
  d.miniApps.linkPage = [](const PageContext&, std::string) -> Gtk::Widget* { return placeholder_page::page("小程序"); };
  d.miniApps.peek = [](const PageContext&, double, std::string, std::vector<models::MiniAppCard>) -> Gtk::Widget* {
    return Gtk::make_managed<Gtk::Box>();
  };

  d.calls.openQrScanner = page<>("扫一扫");
  return d;
}

}  // namespace destinations
