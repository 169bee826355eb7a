// The stays' entries of the destination table.
#include "app/destinations.h"
#include "app/stays/delivery_map_page.h"
#include "app/stays/errand_page.h"
#include "app/stays/food_safety_records_page.h"
#include "app/stays/hotel_pages.h"
#include "app/stays/stay_order_pages.h"
#include "app/stays/voucher_pages.h"
#include "runtime/navigator.h"

namespace stays_install {
namespace {

// For pages nobody waits on: the push's task is detached and its result dropped. The arguments
// come by value so that they can be moved into the page.
template <class Page, class... A>
void open(const PageContext& ctx, A... args) {
  detach(ctx.push(Gtk::make_managed<Page>(ctx, std::move(args)...)));
}

// The page and the push share one Returns, so the order the page ends with, if any, reaches the
// awaiting caller. ctx is taken by value because the coroutine frame must keep its own copy across
// the wait.
Task<std::optional<models::Order>> errand(PageContext ctx) {
  Returns<models::Order> result;
  auto* page = Gtk::make_managed<ErrandPage>(ctx, result);
  auto pushed = ctx.navigator().push(page, result);
  co_return co_await std::move(pushed);
}

void install(Destinations& d) {
  d.stays.hotels = [](const PageContext& ctx, double lat, double lng) { open<HotelListPage>(ctx, lat, lng); };
  d.stays.deals = [](const PageContext& ctx) { open<DealsPage>(ctx); };
  d.stays.myVouchers = [](const PageContext& ctx) { open<MyVouchersPage>(ctx); };
  d.stays.errand = [](const PageContext& ctx) { return errand(ctx); };
  d.stays.stayOrderCard = [](const PageContext& ctx, models::StayOrder order,
                             std::function<void()> changed) -> Gtk::Widget* {
    return Gtk::make_managed<StayOrderCard>(ctx, std::move(order), std::move(changed));
  };
  d.stays.deliveryMap = [](const PageContext& ctx, models::Order order) { open<DeliveryMapPage>(ctx, std::move(order)); };
  d.stays.foodSafetyRecords = [](const PageContext& ctx) { open<FoodSafetyRecordsPage>(ctx); };
}

}  // namespace

// install() has internal linkage and nothing else refers to it; this object, built during static
// initialisation, is what hands it out.
static destinations::Installer installer{&install};

}  // namespace stays_install
