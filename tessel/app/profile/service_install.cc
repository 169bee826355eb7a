// The service pages that other areas open: the order group chat and the feed's
// announcement banner.
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/profile/share_card.h"
#include "shared/kit/page_context.h"
#include "shared/service/announcement_banner.h"
#include "shared/service/chat_page.h"

namespace service_install {

namespace {

// Fills slots in Destinations, so the order, shop and feed areas can reach these pages through the
// table without including their headers.
void install(Destinations& d) {
  d.chat.orderChat = [](const PageContext& ctx, std::string orderNo, std::string title,
                        std::vector<std::string> quickReplies, std::function<void()> openOrder) {
    // The slot returns nothing, so the chat's task is detached and the caller doesn't wait for the
    // page to close.
    detach(chat_page::openOrderChat(ctx, std::move(orderNo), std::move(title), std::move(quickReplies),
                                    std::move(openOrder)));
  };
  d.profile.shareShop = [](const PageContext& ctx, models::Merchant m, std::vector<Destinations::ShareDish> dishes) {
    // The props carry the shop id, which the sheet sends along with its analytics event.
    share_card::Json props{{"id", m.id}};
    return share_card::showShareCard(ctx, share_card::shopShareCard(m, dishes), std::move(props));
  };
  d.profile.shareOrder = [](const PageContext& ctx, models::Order o) {
    return share_card::showOrderShareCard(ctx, std::move(o));
  };
  d.feed.announcementBanner = [](const PageContext& ctx, std::string audience) -> Gtk::Widget* {
    // A managed widget: the container the caller packs it into owns it.
    return Gtk::make_managed<AnnouncementBanner>(std::move(audience), ctx.api(), ctx.prefs());
  };
}

}  // namespace

// Constructed during static initialisation, which hands over install without any other code naming
// it.
static destinations::Installer installer{&install};

}  // namespace service_install
