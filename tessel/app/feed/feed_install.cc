// Puts the merchant feed into the home: the 首页 tab's body.
#include "app/destinations.h"
#include "app/feed/feed_view.h"
#include "app/home_args.h"
#include "shared/kit/page_context.h"
#include "shared/start/permission_helper.h"

namespace feed_install {

namespace {

void install(Destinations& d) {
  d.home.merchantFeed = [](MerchantFeedArgs a) -> Gtk::Widget* {
    const PageContext& ctx = a.ctx;
    feed::FeedState::Host host;
    auto address = a.address;
    host.address = [address]() -> std::optional<models::Address> { return address(); };
    host.onPlace = a.onPlaceName;
    host.onUseHere = a.onUseCurrentLocation;
    auto state = std::make_shared<feed::FeedState>(ctx.api(), ctx.prefs(), a.bizType, std::nullopt, host);
    auto* view = Gtk::make_managed<feed::MerchantListView>(state, ctx);
    std::weak_ptr<ScreenState> weak = state;
    // The rationale asks over the feed while it is on a window.
    state->setAsker([view, weak]() -> std::optional<PermissionRationale::Asker> {
      if (weak.expired() || view->get_toplevel() == nullptr || !view->get_toplevel()->get_is_toplevel())
        return std::nullopt;
      return PermissionRationale::askerFor(*view);
    });
    // The home may outlive the feed: both callbacks hold only weak handles.
    a.addressChanged.connect([weak] {
      if (auto s = weak.lock(); s && s->mounted()) std::static_pointer_cast<feed::FeedState>(s)->addressChanged();
    });
    a.key->openChannel = [view, shown = view->guard()](const KvChannel& c) {
      if (shown) view->openChannel(c);
    };
    view->show_all();
    state->start();
    return view;
  };
}

}  // namespace

}  // namespace feed_install

static destinations::Installer installer{&feed_install::install};
