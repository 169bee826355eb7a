/*
 * Shows a placeholder body under a back bar and, as it is built, starts a detached task that
 * reloads the notices and then marks them seen.
 */
#include "app/chat/tab/service_account_page.h"

#include "app/chat/tab/extras.h"
#include "app/placeholder_page.h"
#include "shared/kit/page_kit.h"

namespace {

const char* const kTitle = "平台公告";

KvPageOpts withBar() {
  KvPageOpts o;
  o.appBar = page_kit::backBar(kTitle);
  return o;
}

// The callbacks are taken by value so they live in the coroutine after the constructor returns. If
// refresh throws, markSeen does not run.
Task<void> openNotices(std::function<Task<void>()> refresh, std::function<void()> markSeen) {
  auto refreshed = refresh();
  co_await refreshed;
  markSeen();
}

}  // namespace

ServiceAccountPage::ServiceAccountPage(const PageContext& ctx)
    : ServiceAccountPage(
          ctx, [] { return chat::ChatExtras::instance().refreshNotices(); },
          [] { chat::ChatExtras::instance().markNoticesSeen(); }) {}

ServiceAccountPage::ServiceAccountPage(const PageContext&, std::function<Task<void>()> refresh,
                                       std::function<void()> markSeen)
    : KvPageScaffold(*placeholder_page::tab(kTitle), withBar()) {
  get_style_context()->add_class("kv-service-account-page");
  show_all();
  detach(openNotices(std::move(refresh), std::move(markSeen)));
}
