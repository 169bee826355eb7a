/*
 * Builds four pages on one pattern: an MLoader gets a function that makes the API call and a
 * builder that turns the loaded value into a column of widgets, and mFrame sets the loader under a
 * titled bar. The builders can run after the constructor has returned, so they capture copies of
 * the context and key and the address of the player. The charts, chart and daily pages carry a bar
 * button that leads to the formula page. The chart and daily pages give their play-all button and
 * their tiles the same track list and context string.
 */
#include "app/music/pages/chart_pages.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/music/player/music_player.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"

namespace music {

namespace {

// The button outlives this call, so its handler keeps its own PageContext instead of a reference
// to the parameter.
Gtk::Widget* howAction(const PageContext& ctx) {
  PageContext c = ctx;
  return kvButton("怎么算的", "text", [c] { detach(nav::openMusicFormula(c)); });
}

// The summary or header line with "播放全部" at its right end when given tracks.
Gtk::Widget* playAllRow(Gtk::Widget* left, MusicPlayer& player, const Tracks& tracks, const std::string& context) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(10);
  row->set_margin_bottom(6);
  row->pack_start(*left, true, true);
  // An empty list gets no button, since there would be nothing to play; the left widget then has
  // the row to itself.
  if (!tracks.empty()) {
    MusicPlayer* p = &player;
    // The handler copies the tracks and the context string, because the loaded value they came
    // from may be gone when it is clicked. The player is held by address and has to outlive the
    // row.
    Gtk::Button* b = mButton("play_arrow", "播放全部", "text", [p, tracks, context] { detach(p->playContext(tracks, context)); });
    b->get_style_context()->add_class("music-play-all");
    b->set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(*b, false, false);
  }
  return row;
}

}  // namespace

MusicChartsPage::MusicChartsPage(const PageContext& ctx) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  PageContext c = ctx;
  auto* loader = Gtk::make_managed<MLoader<std::vector<MChart>>>(
      [] { return nav::musicApi().charts(); },
      [c](const std::vector<MChart>& charts, std::function<void()>) -> Gtk::Widget* {
        auto* col = mColumn(0);
        if (charts.empty()) col->pack_start(*Gtk::make_managed<KvEmpty>("榜单还没有算出来"), true, true);
        for (const MChart& ch : charts) {
          KvListTileOpts o;
          o.subtitle = chartsSubtitle(ch);
          o.trailing = Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::tertiary);
          // The key and name are copied out of `ch`, which belongs to the loaded vector. The name
          // travels along because MusicChartPage titles itself with the name it is given.
          o.onTap = [c, key = ch.key, name = ch.name] { detach(nav::openMusicChart(c, key, name)); };
          auto* row = Gtk::make_managed<KvListTile>(ch.name, o);
          row->get_style_context()->add_class("music-chart-row");
          col->pack_start(*row, false, false);
        }
        return col;
      });
  mFrame(*this, "榜单", {howAction(ctx)}, *loader);
}

MusicChartPage::MusicChartPage(const PageContext& ctx, MusicPlayer& player, std::string key, std::string name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  PageContext c = ctx;
  MusicPlayer* p = &player;
  auto* loader = Gtk::make_managed<MLoader<MChart>>(
      [key] { return nav::musicApi().chart(key); },
      [c, p, key](const MChart& chart, std::function<void()>) -> Gtk::Widget* {
        auto* col = mColumn();
        Tracks tracks;
        // Collected once in chart order, before any tile is built, so that each tile and the
        // play-all button get the whole chart and not just one song.
        for (const MChartEntry& e : chart.items) tracks.push_back(e.track);
        // A key of "hot" would give "chart:hot", which keeps the context of one chart distinct
        // from another's and from "daily".
        const std::string context = "chart:" + key;
        col->pack_start(*playAllRow(mText(chartSummary(chart), 13, true, 1), *p, tracks, context), false, false);
        if (chart.items.empty()) col->pack_start(*Gtk::make_managed<KvEmpty>("这个榜上暂时还没有歌"), true, true);
        for (const MChartEntry& e : chart.items) {
          // The number shown is the entry's own rankNo, not its position in the loop, so ties or
          // gaps appear as they were sent. Rank 3 gets the accent colour and "music-rank-top",
          // rank 4 the tertiary colour and "music-rank".
          auto* no = Gtk::make_managed<KvLabel>(
              std::to_string(e.rankNo),
              brand::kvSans(16, {rankHighlighted(e.rankNo) ? KvInk(KvRole::accent) : KvInk(KvRole::tertiary), 700}));
          no->get_style_context()->add_class(rankHighlighted(e.rankNo) ? "music-rank-top" : "music-rank");
          // A minimum width, so that one-digit and two-digit ranks leave the tiles starting at the
          // same place.
          no->set_size_request(40, -1);
          col->pack_start(*Gtk::make_managed<MTrackTile>(c, *p, e.track, tracks, context,
                                                         MTrackTileOpts{.leading = no, .rankLine = true}),
                          false, false);
        }
        return col;
      });
  // The caller's name, whatever the loaded chart calls itself.
  mFrame(*this, name, {howAction(ctx)}, *loader);
}

MusicDailyPage::MusicDailyPage(const PageContext& ctx, MusicPlayer& player) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  PageContext c = ctx;
  MusicPlayer* p = &player;
  auto* loader = Gtk::make_managed<MLoader<MDaily>>(
      [] { return nav::musicApi().daily(); },
      [c, p](const MDaily& daily, std::function<void()>) -> Gtk::Widget* {
        auto* col = mColumn();
        auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        // Without a date the header is the note alone, and the play-all button still sits beside
        // it.
        if (!daily.date.empty()) {
          auto* date = mText(daily.date, 17);
          date->get_style_context()->add_class("music-daily-date");
          head->pack_start(*date, false, false);
        }
        head->pack_start(*mText(dailyNote(daily.personalized), 12, true), false, false);
        col->pack_start(*playAllRow(head, *p, daily.items, "daily"), false, false);
        if (daily.items.empty()) col->pack_start(*Gtk::make_managed<KvEmpty>("今天还没有能推给你的歌"), true, true);
        // The picks are already a plain track list and go to the tiles as they are. No leading
        // widget is passed, so unlike on the chart page the rows get no rank number from here.
        for (const TrackRef& t : daily.items)
          col->pack_start(*Gtk::make_managed<MTrackTile>(c, *p, t, daily.items, "daily", MTrackTileOpts{.rankLine = true}),
                          false, false);
        return col;
      });
  mFrame(*this, "每日推荐", {howAction(ctx)}, *loader);
}

// The context is left unnamed because this page opens nothing further.
MusicFormulaPage::MusicFormulaPage(const PageContext&) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto* loader = Gtk::make_managed<MLoader<Json>>(
      [] { return nav::musicApi().formula(); },
      [](const Json& reply, std::function<void()>) -> Gtk::Widget* {
        auto* col = mColumn(20, 10);
        col->set_margin_top(16);
        col->pack_start(*Gtk::make_managed<KvLabel>("这份公式和服务端跑的是同一份", brand::kvSans(17, {KvRole::ink, 600})),
                        false, false);
        col->pack_start(*mText("每首歌旁边那句「近 7 天多少人收听」就是按它算的。我们不按人情、不按付费改名次 —— 这里也没有推广位可买。",
                               13, true),
                        false, false);
        // The type is tested before get<std::string>(), which throws on any other type. A reply
        // without a usable formula leaves the box empty, and the rest of the page is still drawn.
        const std::string formula = reply.is_object() && reply.contains("formula") && reply["formula"].is_string()
                                        ? reply["formula"].get<std::string>()
                                        : "";
        auto* text = Gtk::make_managed<KvLabel>(formula, brand::kvSans(14, {KvRole::ink}));
        text->set_selectable(true);
        text->set_line_wrap(true);
        text->align(0);
        auto* frame = Gtk::make_managed<Gtk::Frame>();
        frame->get_style_context()->add_class("music-formula-box");
        kv_style::setLocalCss(*frame, "border-radius: 10px;");
        // The margins sit on the text and not on the frame, so the gap falls inside the border.
        text->set_margin_start(12);
        text->set_margin_end(12);
        text->set_margin_top(12);
        text->set_margin_bottom(12);
        frame->add(*text);
        col->pack_start(*frame, false, false);
        const auto rows = formulaRows(reply);
        // The heading is tied to the rows, so a reply without parameters shows neither.
        if (!rows.empty()) {
          col->pack_start(*Gtk::make_managed<KvLabel>("参数", brand::kvSans(15, {KvRole::ink, 600})), false, false);
          for (const auto& [k, v] : rows) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
            row->get_style_context()->add_class("music-formula-param");
            auto* name = mText(k, 13, true, 1);
            // The names share a minimum width so that the values line up as a column.
            name->set_size_request(170, -1);
            row->pack_start(*name, false, false);
            row->pack_start(*mText(v, 13), true, true);
            col->pack_start(*row, false, false);
          }
        }
        return col;
      });
  mFrame(*this, "榜单和推荐是怎么算的", {}, *loader, 720);
}

}  // namespace music
