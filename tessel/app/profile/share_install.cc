// Puts the share receiver into the home: the home listens to the pending share, starts
// the receiver, and hands each share it takes out to the sender.
#include "app/destinations.h"
#include "app/home_args.h"
#include "app/profile/share_receiver.h"
#include "shared/kit/page_context.h"

namespace share_install {

namespace {

Task<void> sendPending(PageContext ctx) {
  Notifier<std::optional<IncomingShare>>& pending = ShareReceiver::instance().pending;
  if (!pending()) co_return;
  IncomingShare share = *pending();
  // Taken out before it is handled, so it is handled once.
  pending.set(std::nullopt);
  Task<int> sending = share_receiver::sendIncomingShare(ctx, std::move(share));
  co_await sending;
}

void install(Destinations& d) {
  d.home.shareWatch = [](std::function<void()> changed) { return ShareReceiver::instance().pending.listen(std::move(changed)); };
  d.home.shareInit = [] { ShareReceiver::instance().init(); };
  d.home.sharePending = [] { return ShareReceiver::instance().pending().has_value(); };
  d.home.shareSendPending = [](const PageContext& ctx) { return sendPending(ctx); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace share_install
