// The profile area's entries for other areas: the address book (picking and list mode),
// 实名认证, 意见反馈, 帮助中心, 我的信用分, 联系平台客服, 注销账号 and the licences page of shops and hotels.
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/profile/address_pages.h"
#include "app/profile/help_page.h"
#include "app/profile/identity_page.h"
#include "app/profile/licenses_page.h"
#include "app/root_app.h"
#include "app/session.h"
#include "shared/kit/page_context.h"
#include "shared/service/account_deletion_page.h"
#include "shared/service/credit.h"
#include "shared/service/support_page.h"

namespace profile_install {

namespace {

// What a deletion does to the app around its page.
DeletionApp deletionApp() {
  DeletionApp app;
  app.forgetDevice = [] { session::forgetRememberedDevice(); };
  app.authChanged = [] { session::bumpAuthTick(); };
  app.quit = [] {
    if (root_app::quit()) root_app::quit()();
  };
  return app;
}

void install(Destinations& d) {
  d.profile.pickAddress = [](const PageContext& ctx) { return address_pages::pickAddress(ctx); };
  d.profile.addressBook = [](const PageContext& ctx) { address_pages::openAddressBook(ctx); };
  d.profile.feedback = [](const PageContext& ctx) { help_page::openFeedback(ctx); };
  d.profile.helpCenter = [](const PageContext& ctx) { help_page::openHelpCenter(ctx); };
  d.profile.credit = [](const PageContext& ctx) { return credit::openCreditPage(ctx); };
  d.afterSale.support = [](const PageContext& ctx, std::string ticketText) {
    support_page::open(ctx, std::move(ticketText), deletionApp());
  };
  d.profile.accountDeletion = [](const PageContext& ctx, std::function<void(const PageContext&)> deleted) {
    account_deletion_page::open(ctx, std::move(deleted), deletionApp());
  };
  d.profile.identity = [](const PageContext& ctx) { identity_page::open(ctx); };
  d.profile.licences = [](const PageContext& ctx, int64_t merchantId, std::string shopName) {
    licenses_page::open(ctx, merchantId, std::move(shopName));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace profile_install
