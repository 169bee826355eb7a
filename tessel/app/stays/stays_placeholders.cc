#include "app/stays/stays_placeholders.h"

#include "app/session.h"
#include "app/stays/stays_ui.h"
#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

using namespace stays_ui;

namespace stays_placeholders {

namespace {

// Part of the payment service: the mock notice, or the refusal with where the order waits.
template <class T>
Task<std::optional<T>> payMock(Task<T> call, Gtk::Widget& context, std::string where) {
  // Snackbars belong to the overlay, which outlives the paying page.
  overlay::Host* host = overlay::of(context);
  try {
    T paid = co_await std::move(call);
    snackOn(host, "本单为模拟支付(开发模式),没有真实扣款", 3000);
    co_return std::optional<T>(std::move(paid));
  } catch (const ApiException& e) {
    const std::string why = e.status == 403 ? "支付暂不可用:微信支付尚未接入,模拟支付也已关闭" : e.message;
    snackOn(host, why + "。订单已保留为「待支付」,可稍后在" + where + "继续支付", 6000);
    co_return std::nullopt;
  }
}

class AddressPicker : public KvPageScaffold {
 public:
  AddressPicker(ApiClient& client, Returns<models::Address> result)
      : KvPageScaffold(*column(), pageOpts()), result_(result), box_(static_cast<Gtk::Box&>(body())) {
    replace(box_, spinner(), false);
    detach(load(client));
  }
  ~AddressPicker() override { *alive_ = false; }

 private:
  static KvPageOpts pageOpts() {
    KvPageOpts o;
    o.appBar = appBar("选择收货地址");
    return o;
  }
  Task<void> load(ApiClient& client) {
    auto alive = alive_;
    std::vector<models::Address> list;
    std::string failure;
    try {
      list = co_await client.addresses();
    } catch (const ApiException& e) {
      failure = e.message;
    }
    if (!*alive) co_return;
    if (!failure.empty() || list.empty()) {
      replace(box_, make<KvEmpty>(failure.empty() ? "还没有收货地址" : failure));
      co_return;
    }
    auto* col = column(8);
    for (const auto& a : list) {
      auto* inner = column(2);
      inner->pack_start(*small(a.fullAddress(), 14, KvRole::ink, 600), false, false);
      inner->pack_start(*small(a.contactName + " " + a.contactPhone), false, false);
      Returns<models::Address> result = result_;
      col->pack_start(*make<KvCard>(*inner, [result, a] { result.close(a); }), false, false);
    }
    replace(box_, scroller(*padded(*col, 16, 12)));
  }
  Returns<models::Address> result_;
  Gtk::Box& box_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

Task<bool> ensureLoggedIn(Gtk::Widget& context, ApiClient& client) {
  if (client.signedIn()) co_return true;
  auto signIn = session::ensureLoggedIn(context);
  co_return co_await std::move(signIn);
}

Task<std::optional<models::StayOrder>> payStayOrder(ApiClient& client, models::StayOrder order, Gtk::Widget& context) {
  return payMock(client.payStayMock(order.orderNo), context, "「订单」页");
}

Task<std::optional<models::VoucherTicket>> payVoucherTicket(ApiClient& client, models::VoucherTicket ticket,
                                                            Gtk::Widget& context) {
  return payMock(client.payVoucherMock(ticket.purchaseNo), context, "「我的券包」");
}

Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context) {
  auto* nav = navigator::of(context);
  if (!nav) co_return std::nullopt;
  Returns<models::Address> result;
  auto* page = make<AddressPicker>(client, result);
  auto pushed = nav->push(page, result);
  co_return co_await std::move(pushed);
}

void openShopLicenses(ApiClient& client, Gtk::Widget& context, int64_t merchantId, const std::string& shopName) {
  auto* nav = navigator::of(context);
  if (!nav) return;
  auto* box = column(8);
  KvPageOpts o;
  o.appBar = appBar(shopName + " · 证照信息");
  auto* page = make<KvPageScaffold>(*box, o);
  replace(*box, spinner(), false);
  detach([](ApiClient& c, int64_t id, Gtk::Box* box, Gtk::Widget* page) -> Task<void> {
    auto* nav = navigator::of(*page);
    std::vector<ApiClient::Json> list;
    std::string failure;
    try {
      list = co_await c.merchantLicenses(id);
    } catch (const ApiException& e) {
      failure = e.message;
    }
    if (!nav || !nav->contains(*page)) co_return;
    auto* col = column(8);
    if (!failure.empty()) col->pack_start(*small(failure, 14), false, false);
    for (const auto& l : list) {
      const std::string name = l.value("name", l.value("kind", "证照"));
      col->pack_start(*make<KvCard>(*small(name + "  " + l.value("number", ""), 14, KvRole::ink)), false, false);
    }
    if (failure.empty() && list.empty()) col->pack_start(*small("暂无证照信息", 14), false, false);
    replace(*box, padded(*col, 16, 12), false);
  }(client, merchantId, box, page));
  detach(nav->push(page));
}

Task<void> dial(Gtk::Widget& context, std::string phone) {
  overlay::Host* host = overlay::of(context);
  const std::string url = "tel:" + phone;
  bool can = false;
  try {
    can = co_await url_launcher::canLaunch(url);
    if (can) co_await url_launcher::launch(url);
  } catch (...) {
    can = false;
  }
  if (!can) snackOn(host, "请手动拨打 " + phone, 4000);
}

}  // namespace stays_placeholders
