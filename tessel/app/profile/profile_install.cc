// The profile's entries built so far: the address book in picking mode and 实名认证.
#include "app/destinations.h"
#include "app/home_hooks.h"
#include "app/profile/address_book_page.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace profile_install {

namespace {

void install(Destinations& d, HomeHooks&) {
  d.profile.pickAddress = [](const PageContext& ctx) { return address_book_page::pickAddress(ctx); };
  d.profile.identity = [](const PageContext& ctx) {
    detach(ctx.push(page_kit::emptyPage("实名认证", "实名认证即将开放")));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace profile_install
