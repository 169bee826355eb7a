// The devices area's entries: 扫一扫, the sign-in confirmation the home presents, the
// login devices page, and the watcher that signs this device out when it is removed.
#include <gtkmm.h>

#include "app/destinations.h"
#include "app/home_args.h"
#include "app/qr_login/login_devices_page.h"
#include "app/qr_login/qr_confirm_page.h"
#include "app/qr_login/qr_login_watcher.h"
#include "app/qr_login/qr_scan_page.h"
#include "shared/client/user_events.h"
#include "shared/kit/page_context.h"

namespace devices_install {

namespace {

void install(Destinations& d) {
  d.calls.openQrScanner = [](const PageContext& ctx) { detach(qr_scan_page::openQrScanner(ctx, ctx.api())); };
  d.profile.loginDevices = [](const PageContext& ctx) { login_devices_page::open(ctx); };
  d.home.qrConfirmPage = [](ApiClient& client, const Destinations::Home::Json& request) -> Gtk::Widget* {
    return Gtk::make_managed<QrConfirmPage>(client, request);
  };
  d.home.qrWatcherStart = [](Destinations::Home::Owner owner, ApiClient& client, std::function<void(const Destinations::Home::Json&)> confirm,
                        std::function<void()> signedOut) {
    QrLoginWatcher& w = QrLoginWatcher::instance();
    w.setHooks(owner, std::move(confirm), std::move(signedOut));
    w.start(client, user_events::stream());
  };
  d.home.qrWatcherCheck = [] { detach(QrLoginWatcher::instance().check()); };
  d.home.qrWatcherStop = [](Destinations::Home::Owner owner) {
    QrLoginWatcher& w = QrLoginWatcher::instance();
    if (w.clearHooks(owner)) w.stop();
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace devices_install
