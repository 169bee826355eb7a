/*
 * Builds a menu of the signed-in user's video pages and pushes it as a page of its own. Sign-in
 * comes first, since the follower and following lists are opened with the user's id. Each row
 * carries a factory for its page, which runs when the row is tapped.
 */
#include "app/video/video_placeholders.h"

#include "app/session.h"
#include "app/video/me/me_pages.h"
#include "shared/client/api_client.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace video_me_page {
// Until the personal home lands: a row for each personal page.
Task<void> openVideoMe(PageContext ctx) {
  const bool in = co_await session::ensureLoggedIn(ctx);
  if (!in) co_return;
  // Read after the sign-in, which may have just set it; 0 is used when there is still no id.
  const int64_t me = ctx.api().userId().value_or(0);
  // The tap closure copies `ctx` and `page`, because it runs after this call's arguments are gone.
  // Each tap makes a new page.
  auto entry = [ctx](const std::string& icon, const std::string& title, std::function<Gtk::Widget*()> page) {
    KvEntryTileOpts o;
    o.icon = icon;
    o.onTap = [ctx, page] { detach(ctx.push(page())); };
    return static_cast<Gtk::Widget*>(page_kit::make<KvEntryTile>(title, o));
  };
  using namespace video_me;
  auto* group = page_kit::make<KvEntryGroup>(std::vector<Gtk::Widget*>{
      entry("paid", "我的硬币", [ctx] { return page_kit::make<CoinsPage>(ctx); }),
      entry("history", "观看历史", [ctx] { return page_kit::make<VideoHistoryPage>(ctx); }),
      entry("watch_later", "稍后再看", [ctx] { return page_kit::make<WatchLaterPage>(ctx); }),
      entry("star", "我的收藏", [ctx] { return page_kit::make<FavoritesPage>(ctx); }),
      entry("group", "我的粉丝", [ctx, me] { return page_kit::make<FollowListPage>(ctx, me, true); }),
      entry("person_add", "我的关注", [ctx, me] { return page_kit::make<FollowListPage>(ctx, me, false); }),
      entry("tune", "视频设置", [ctx] { return page_kit::make<VideoSettingsPage>(ctx); })});
  group->set_margin_start(16);
  group->set_margin_end(16);
  group->set_margin_top(12);
  co_await ctx.push(page_kit::simplePage("我的视频", *group));
}
}  // namespace video_me_page
