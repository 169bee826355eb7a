// The trust area's entries of the destination table.
#include "app/destinations.h"
#include "app/trust/money_flow_page.h"
#include "app/trust/transparency_page.h"
#include "app/trust/trust_page.h"

namespace trust_install {
namespace {

// Each entry starts its navigation as a detached task, so the caller neither waits for the page
// nor learns when it closes.
void install(Destinations& d) {
  d.trust.orderFlow = [](const PageContext& ctx, models::Order order) {
    detach(ctx.push(Gtk::make_managed<MoneyFlowPage>(ctx, std::move(order)), "money_flow"));
  };
  d.trust.moneyFlow = [](const PageContext& ctx) { detach(money_flow_page::openMoneyFlow(ctx)); };
  d.trust.ledger = [](const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<TrustPage>(ctx))); };
  d.trust.checkUp = [](const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<TransparencyPage>(ctx))); };
}

}  // namespace

// Being a namespace-scope object, it hands install over from its constructor at start-up, with no
// explicit call here.
static destinations::Installer installer{&install};

}  // namespace trust_install
