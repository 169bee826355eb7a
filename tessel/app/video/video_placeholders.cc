#include "app/video/video_placeholders.h"

#include "app/session.h"
#include "app/video/me/me_pages.h"
#include "shared/client/api_client.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace video {
namespace {

KvPageOpts titled(const std::string& title) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  return o;
}

}  // namespace

SpacePage::SpacePage(int64_t id) : KvPageScaffold(*page_kit::make<KvEmpty>("UP主空间即将开放"), titled("UP主空间")), uid(id) {
  get_style_context()->add_class("video-space-page");
  show_all();
}

VideoSearchPage::VideoSearchPage() : KvPageScaffold(*page_kit::make<KvEmpty>("视频搜索即将开放"), titled("搜索")) {
  get_style_context()->add_class("video-search-page");
  show_all();
}

ZonesPage::ZonesPage() : KvPageScaffold(*page_kit::make<KvEmpty>("分区即将开放"), titled("分区和排行榜")) {
  get_style_context()->add_class("video-zones-page");
  show_all();
}

RankPage::RankPage(std::optional<std::string> z, std::optional<std::string> name)
    : KvPageScaffold(*page_kit::make<KvEmpty>("排行榜即将开放"), titled(name ? *name + "排行榜" : "排行榜")),
      zone(std::move(z)),
      zoneName(std::move(name)) {
  get_style_context()->add_class("video-rank-page");
  show_all();
}

VerticalFeed::VerticalFeed(bool active, std::function<void()> onExit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), active_(active) {
  get_style_context()->add_class("video-vertical-feed");
  kv_style::markDark(*this);  // it shows only on the black immersive page
  pack_start(*page_kit::make<KvEmpty>("竖屏视频即将开放", BrandArt::bowl, std::string("去看热门"), std::move(onExit)),
             true, true);
  show_all();
}

}  // namespace video


namespace video_me_page {
// Until the personal home lands: a row for each personal page.
Task<void> openVideoMe(PageContext ctx) {
  const bool in = co_await session::ensureLoggedIn(ctx);
  if (!in) co_return;
  const int64_t me = ctx.api().userId().value_or(0);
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
