// The 我的 tab and the pages it owns: the tab body, 设置, and the merchant favourites.
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/profile/favorites_page.h"
#include "app/profile/profile_view.h"
#include "app/profile/settings_page.h"
#include "shared/kit/page_context.h"

namespace profile_tab_install {

namespace {

void install(Destinations& d) {
  d.home.profileView = [](ProfileArgs args) -> Gtk::Widget* { return Gtk::make_managed<ProfileView>(std::move(args)); };
  d.profile.settings = [](const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<SettingsPage>(ctx))); };
  d.profile.favorites = [](const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<profile::FavoritesPage>(ctx))); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace profile_tab_install
