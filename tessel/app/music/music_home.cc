/*
 * Builds the music entry page from the outside in: MusicHomePage sets up a tab bar over a stack,
 * MusicDiscoverView gives a loader the request for the home record, and discoverList turns the
 * loaded record into one vertical list. The small builders before it each return one managed
 * widget for that list. Taps leave through the nav functions as detached tasks, so nothing here
 * waits for an opened page. Handlers keep their own copy of the page context, while the player is
 * held by reference or pointer and must outlive these widgets.
 */
#include "app/music/music_home.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/pages/my_music.h"
#include "app/music/player/music_player.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/kit/wrap_box.h"

namespace music {

namespace {

// The hint is a fixed label, so nothing is typed here; a tap anywhere on the box opens the search
// page.
Gtk::Widget* searchBox(const PageContext& ctx) {
  // The handler runs long after this call returns, when the caller's reference may be gone, so it
  // captures a copy.
  PageContext c = ctx;
  auto* tap = Gtk::make_managed<KvTap>([c] { detach(nav::openMusicSearch(c)); });
  tap->get_style_context()->add_class("music-search-box");
  kv_style::setLocalCss(*tap, "border-radius: 20px;");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // A width of -1 leaves the width to the container. The 20px radius is half of the 40 asked for
  // here, which rounds the ends into half circles.
  row->set_size_request(-1, 40);
  row->set_margin_start(14);
  row->pack_start(*Gtk::make_managed<KvIcon>("search", 20, KvRole::tertiary), false, false);
  auto* hint = Gtk::make_managed<KvLabel>("搜歌曲、歌手、专辑、歌单", brand::kvSans(14, {KvRole::tertiary}));
  hint->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*hint, false, false);
  tap->add(*row);
  tap->get_style_context()->add_class("kv-bg-surface");
  return tap;
}

Gtk::Widget* genres(const PageContext& ctx, const std::vector<MGenre>& list) {
  auto* wrap = Gtk::make_managed<KvWrapBox>(8);
  for (const MGenre& g : list) {
    auto* chip = Gtk::make_managed<KvChip>(g.name);
    PageContext c = ctx;
    // Key and name are copied because the list belongs to the loaded record, which need not live
    // until the tap.
    chip->setOnTap([c, key = g.key, name = g.name] { detach(nav::openMusicGenre(c, key, name)); });
    wrap->add(*chip);
  }
  wrap->set_margin_top(12);
  return wrap;
}

// The whole card is one tap target that opens the chart; the lines inside are plain labels without
// handlers of their own.
Gtk::Widget* chartCard(const PageContext& ctx, const MChart& chart) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<KvLabel>(chart.name, brand::kvSans(15, {KvRole::ink, 600}));
  name->align(0);
  head->pack_start(*name, true, true);
  if (chart.updatedAt) {
    auto* when = Gtk::make_managed<KvLabel>(models::vAgo(chart.updatedAt) + "更新", brand::kvSans(11, {KvRole::tertiary}));
    head->pack_start(*when, false, false);
  }
  head->pack_start(*Gtk::make_managed<KvIcon>("chevron_right", 18, KvRole::tertiary), false, false);
  col->pack_start(*head, false, false);
  // Places are counted from the position in the list, not read from the record. A null track still
  // uses up its number: a, null, b shows 1 with a, 2 with no text and 3 with b.
  int n = 0;
  for (const TrackRef& t : chart.top) {
    ++n;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    // The first three places are drawn in the accent colour, so 3 has it and 4 does not.
    auto* no = Gtk::make_managed<KvLabel>(std::to_string(n),
                                          brand::kvSans(13, {n <= 3 ? KvInk(KvRole::accent) : KvInk(KvRole::tertiary), 600}));
    // A common minimum width lets the titles line up whether the number has one digit or two.
    no->set_size_request(20, -1);
    no->align(0);
    line->pack_start(*no, false, false);
    // mTrackLine takes a reference, so a null pointer has to be caught before the call.
    auto* text = Gtk::make_managed<KvLabel>(t ? models::mTrackLine(*t) : "", brand::kvSans(13, {KvRole::ink}));
    text->oneLine().align(0);
    line->pack_start(*text, true, true);
    col->pack_start(*line, false, false);
  }
  PageContext c = ctx;
  auto* card = Gtk::make_managed<KvCard>(*col, [c, key = chart.key, nm = chart.name] { detach(nav::openMusicChart(c, key, nm)); });
  card->get_style_context()->add_class("music-chart-card");
  card->set_margin_bottom(10);
  return card;
}

}  // namespace

// Each block is added only when its list has entries, heading and content together, so no heading
// stands over nothing. The search box is there in every case.
Gtk::Widget* discoverList(const PageContext& ctx, MusicPlayer& player, const MHome& home) {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  list->get_style_context()->add_class("music-discover");
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->set_margin_top(12);
  list->set_margin_bottom(24);
  PageContext c = ctx;
  list->pack_start(*searchBox(ctx), false, false);
  if (!home.genres.empty()) list->pack_start(*genres(ctx, home.genres), false, false);
  if (!home.daily.empty()) {
    list->pack_start(*Gtk::make_managed<MSection>(
                         "每日推荐", home.dailyPersonalized ? "按你听过、喜欢过的算,公式公开" : "已关掉个性化,按热歌榜分数排",
                         "全部 >", [c] { detach(nav::openMusicDaily(c)); }),
                     false, false);
    // Each tile gets the whole list besides its own track, plus a tag naming the block it stands
    // in.
    for (const TrackRef& t : home.daily)
      list->pack_start(*Gtk::make_managed<MTrackTile>(ctx, player, t, home.daily, "daily", MTrackTileOpts{.rankLine = true}), false, false);
  }
  if (!home.charts.empty()) {
    list->pack_start(*Gtk::make_managed<MSection>("榜单", "公式公开,每首歌都带算分的中间量", "全部 >",
                                                  [c] { detach(nav::openMusicCharts(c)); }),
                     false, false);
    for (const MChart& ch : home.charts) list->pack_start(*chartCard(ctx, ch), false, false);
  }
  if (!home.playlists.empty()) {
    list->pack_start(*Gtk::make_managed<MSection>("推荐歌单", "至少 5 首歌的公开歌单才推荐"), false, false);
    // The cards are collected first because the row takes them as one vector.
    std::vector<Gtk::Widget*> cards;
    for (const MPlaylist& p : home.playlists) cards.push_back(Gtk::make_managed<MPlaylistCard>(ctx, p));
    list->pack_start(*Gtk::make_managed<MusicCardRow>(cards, 186), false, false);
  }
  if (!home.newTracks.empty()) {
    list->pack_start(*Gtk::make_managed<MSection>("新歌"), false, false);
    for (const TrackRef& t : home.newTracks)
      list->pack_start(*Gtk::make_managed<MTrackTile>(ctx, player, t, home.newTracks, "new"), false, false);
  }
  // Genres are left out of this test: a home with genres alone shows the search box, the chips and
  // then this empty state with its button to the studio.
  if (home.daily.empty() && home.charts.empty() && home.newTracks.empty() && home.playlists.empty()) {
    list->pack_start(*Gtk::make_managed<KvEmpty>("还没有上架的作品。\n音乐人传上来、过了审就会出现在这里", BrandArt::bowl,
                                                 std::string("开通音乐人"), [c] { detach(nav::openMusicStudio(c)); }),
                     true, true);
  }
  return list;
}

MusicDiscoverView::MusicDiscoverView(const PageContext& ctx, MusicPlayer& player) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  PageContext c = ctx;
  // Capturing the reference parameter by value would copy the player itself, so the handler
  // captures a pointer to it.
  MusicPlayer* p = &player;
  auto* loader = Gtk::make_managed<MLoader<MHome>>([] { return nav::musicApi().home(); },
                                                   [c, p](const MHome& home, std::function<void()>) -> Gtk::Widget* {
                                                     return discoverList(c, *p, home);
                                                   });
  pack_start(*loader, true, true);
}

MusicHomePage::MusicHomePage(const PageContext& ctx, MusicPlayer& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player) {
  get_style_context()->add_class("music-home-page");
  PageContext c = ctx;
  auto* search = Gtk::make_managed<KvIconButton>("search", [c] { detach(nav::openMusicSearch(c)); },
                                                 KvIconButtonOpts{.tooltip = "搜索", .color = KvRole::ink});
  auto* studio = Gtk::make_managed<KvIconButton>("mic_external_on", [c] { detach(nav::openMusicStudio(c)); },
                                                 KvIconButtonOpts{.tooltip = "音乐人中心", .color = KvRole::ink});
  // A pushed page: the back arrow leads back to where it was opened.
  Gtk::Widget* bar = page_kit::backBar("音乐", {search, studio});
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The stack does not exist yet at this point and select() uses it, so the handler must not run
  // before the constructor has made it.
  bar_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"发现", "我的"}, 0, [this](int i) { select(i); });
  body->pack_start(*bar_, false, false);
  tabs_ = Gtk::make_managed<Gtk::Stack>();
  // This is the stack's only child at first, so it shows without a call to select().
  tabs_->add(*Gtk::make_managed<MusicDiscoverView>(ctx_, player_), "discover");
  body->pack_start(*tabs_, true, true);
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 1080;
  pack_start(*Gtk::make_managed<KvPageScaffold>(*body, o), true, true);
  show_all();
}

// Tab 1 is the user's own music and any other index falls back to discover. The flag keeps the
// second view to one build; without it each visit would add another child under the same name.
void MusicHomePage::select(int tab) {
  bar_->setSelected(tab);
  if (tab == 1 && !mineBuilt_) {
    // Built when first shown.
    mineBuilt_ = true;
    auto* mine = Gtk::make_managed<MyMusicView>(ctx_, player_);
    // The constructor's show_all() ran before this view existed, and a GTK stack does not switch
    // to a hidden child, so it is shown before the switch below.
    mine->show_all();
    tabs_->add(*mine, "mine");
  }
  tabs_->set_visible_child(tab == 1 ? "mine" : "discover");
}

}  // namespace music
