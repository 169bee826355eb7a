// The checkout's entries: 确认订单 and the payments other areas run.
#include "app/checkout/checkout_page.h"
#include "app/checkout/payment_service.h"
#include "app/destinations.h"

namespace checkout_install {

namespace {

// Fills the checkout entries of the destinations table, through which the page and the payments
// are reached.
void install(Destinations& d) {
  // Pushes the page without handing back a result; the payment entries below return what the
  // service gives them.
  d.checkout.open = [](const PageContext& ctx, const models::Merchant& m, std::vector<models::CartLine> lines,
                       std::string groupCode) {
    detach(ctx.push(Gtk::make_managed<CheckoutPage>(ctx, m, std::move(lines), std::move(groupCode))));
  };
  d.checkout.payOrder = [](const PageContext& ctx, models::Order o) { return payment_service::payOrder(ctx, std::move(o)); };
  d.checkout.payPending = [](const PageContext& ctx, models::Order o) {
    return payment_service::payPendingOrder(ctx, std::move(o));
  };
  d.checkout.payStay = [](const PageContext& ctx, models::StayOrder o) {
    return payment_service::payStayOrder(ctx, std::move(o));
  };
  d.checkout.payVoucher = [](const PageContext& ctx, models::VoucherTicket t) {
    return payment_service::payVoucherTicket(ctx, std::move(t));
  };
}

}  // namespace

// Constructing this object at program start passes install on. Nothing refers to it by name, so a
// linker may drop it from a static library.
static destinations::Installer installer{&install};

}  // namespace checkout_install
