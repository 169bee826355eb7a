// The shop's entries: its page, the page with an order's dishes put back and the dish
// page over the group cart.
#include "app/destinations.h"
#include "app/shop/dish_detail_page.h"
#include "app/shop/menu_page.h"
#include "runtime/navigator.h"
#include "shared/kit/page_context.h"

namespace shop_install {

namespace {

void install(Destinations& d) {
  d.shop.open = [](const PageContext& ctx, const models::Merchant& m) {
    detach(ctx.push(Gtk::make_managed<MenuPage>(ctx, m)));
  };
  d.shop.reorder = [](const PageContext& ctx, const models::Merchant& m,
                      std::vector<std::pair<int64_t, int64_t>> reorder) {
    detach(ctx.push(Gtk::make_managed<MenuPage>(ctx, m, ShopState::Reorder(std::move(reorder)))));
  };
  d.shop.pickDish = [](const PageContext& ctx, const models::Merchant& m, const models::Dish& dish,
                       int64_t inCart) -> Task<std::optional<DishPick>> {
    Returns<DishPick> result;
    auto* page = Gtk::make_managed<DishDetailPage>(ctx.api(), m, dish, inCart, nullptr, true, result);
    auto pushed = ctx.navigator().push(page, result);
    co_return co_await std::move(pushed);
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace shop_install
