// Stand-ins for what the feed opens of areas that come later, each under the name the
// later area gives it, so that area replaces it here and nowhere else.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/kit/responsive.h"
#include "shared/models/merchant_models.h"
#include "shared/models/miniapp_models.h"
#include "shared/models/order_models.h"

class ApiClient;

namespace feed_placeholders {

// An app bar with a back arrow that pops the page's route.
Gtk::Widget* backBar(const std::string& title, std::vector<Gtk::Widget*> actions = {});
// A page: the back bar over an empty state.
KvPageScaffold* emptyPage(const std::string& title, const std::string& message);
// Pushes `page` on the navigator `context` stands on.
void push(Gtk::Widget& context, Gtk::Widget* page, const std::string& routeName = "");

// The shop page (shop area): its name over an empty state.
Gtk::Widget* MenuPage(ApiClient& client, const models::Merchant& merchant);
// The order page (orders area): the order number.
Gtk::Widget* OrderDetailPage(ApiClient& client, const std::string& orderNo);
// The active-orders bar (orders area) and the announcement banner (service pages): nothing yet.
Gtk::Widget* ActiveOrdersBar(ApiClient& client);
Gtk::Widget* AnnouncementBanner(const std::string& audience, ApiClient& client);
// Stays, vouchers and errands.
Gtk::Widget* HotelListPage(ApiClient& client, double lat, double lng);
Gtk::Widget* DealsPage(ApiClient& client);
// The errand form; gives the created order, none yet.
Task<std::optional<models::Order>> ErrandPage(Gtk::Widget& context, ApiClient& client);
// Music and forum homes, as their named routes.
void openMusicHome(Gtk::Widget& context);
void openForumHome(Gtk::Widget& context);
// The money-flow page (transparency area).
void openMoneyFlow(Gtk::Widget& context, ApiClient& client);
// The mini-app panel (mini-apps area): completes when it closes.
Task<void> showMiniAppsPanel(Gtk::Widget& context, ApiClient& client, std::vector<models::MiniAppCard> cards);

}  // namespace feed_placeholders

// The strip above the feed while it is pulled down: up to four mini-app icons and what
// letting go does.
class MiniAppsPeek : public Gtk::Box {
 public:
  MiniAppsPeek(double pull, const std::vector<models::MiniAppCard>& cards, ApiClient& client);
};
