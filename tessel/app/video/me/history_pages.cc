// Watch history (by day, with the pause switch) and watch later.
#include <algorithm>

#include "app/video/me/me_format.h"
#include "app/video/me/me_pages.h"
#include "app/video/me/me_rows.h"
#include "app/video/nav.h"
#include "runtime/kv_clock.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video_me {

using page_kit::make;

namespace {

// Identifies one viewing, not one video: a vid "v1" watched 5 seconds after the epoch gives
// "v1@5000", so watching it again later gives another key. An entry without a watch time gets
// "v1@0".
std::string entryKey(const video::HistoryEntry& e) {
  const auto at = e.watchedAt ? std::chrono::duration_cast<std::chrono::milliseconds>(e.watchedAt->time_since_epoch()).count() : 0;
  return e.video.vid + "@" + std::to_string(at);
}

// A swiped entry: gone from the list only once the server has deleted it.
Task<bool> removeEntry(std::shared_ptr<HistoryState> state, video::HistoryEntry e) {
  // The swipe and the long-press menu both delete through here. The result is handed back even
  // when the page has closed meanwhile; only the change to the list is skipped then.
  Task<bool> ask = state->remove(e);
  const bool gone = co_await std::move(ask);
  if (gone && state->mounted()) state->drop(e);
  co_return gone;
}

// The close button drops the entry itself; a swipe takes it out once it has slid away.
Task<bool> removeLater(std::shared_ptr<WatchLaterState> state, std::string vid, bool drop) {
  Task<bool> run = state->remove(vid, drop);
  const bool gone = co_await std::move(run);
  // With `drop` set, taking the entry out was left to remove(), so only the swipe's case is
  // handled here. A failed removal leaves the list as it is.
  if (gone && !drop && state->mounted())
    state->pager()->removeWhere([vid](const LaterEntry& e) { return e.video.vid == vid; });
  co_return gone;
}

}  // namespace

// ---------------------------------------------------------------- history

VideoHistoryPage::VideoHistoryPage(const PageContext& ctx) : MePage(ctx, "观看历史", "history-page") {
  open("登录后能看到自己的观看历史");
}

void VideoHistoryPage::start() {
  history_ = adopt(HistoryState::create(ctx_.api()));
  auto* clear = make<KvIconButton>("delete_sweep", [this] { detach(this->clear()); }, KvIconButtonOpts{"清空"});
  clear->get_style_context()->add_class("history-clear");
  clearButton_ = clear;
  setActions({clear});
  PagedListOpts o;
  o.header = {[this] { return pauseBar(); }};
  // Runs again for each build of the list and reads the clock each time, so after midnight the
  // next rebuild moves yesterday's entries under their new label.
  o.listBuilder = [this] {
    std::vector<PagedRow> rows;
    for (const me_format::HistoryGroup& g : me_format::groupHistoryByDay(history_->pager()->items(), kv_clock::now())) {
      // `day` is a reference into `rows` and must be filled before the inner loop adds more rows,
      // since growing the vector may move its elements. The same holds for `row` below.
      PagedRow& day = rows.emplace_back();
      // The "g:" and "e:" prefixes keep headings and entries apart in the one key space they
      // share.
      day.key.key = std::string("g:").append(g.label);
      // The label is copied because the groups are gone once this builder returns, while the row's
      // build function is kept.
      day.build = [label = g.label] {
        auto* l = kit_bits::text(label, 13, KvRole::secondary, 600);
        l->set_xalign(0);
        l->set_margin_start(18);
        l->set_margin_top(12);
        l->set_margin_bottom(4);
        l->get_style_context()->add_class("history-day");
        return static_cast<Gtk::Widget*>(l);
      };
      for (const video::HistoryEntry* e : g.items) {
        PagedRow& row = rows.emplace_back();
        row.key.key = std::string("e:").append(entryKey(*e));
        // Groups hold only pointers into the pager's items, so the entry itself is copied into the
        // callback.
        row.build = [this, entry = *e] { return entryRow(entry); };
      }
    }
    return rows;
  };
  o.emptyText = "还没有看过的视频";
  list_ = make<PagedListView>(history_->pager(), o);
  history_->changed.connect([this] { redraw_.schedule(); });
  setBody(*list_);
  // Only possible now: redraw() uses `list_` without a null check.
  redraw();
  detach(history_->pager()->refresh());
}

void VideoHistoryPage::redraw() {
  // Clearing is offered only while the loaded list has entries.
  if (clearButton_) clearButton_->set_sensitive(history_->pager()->count() > 0);
  list_->rebuild();
}

// Built as the list's header, so each rebuild makes a new switch from the current state. The
// explanation under it appears only while recording is paused.
Gtk::Widget* VideoHistoryPage::pauseBar() {
  const bool paused = history_->paused();
  auto* sw = make<KvSwitch>(paused, [this](bool v) { detach(history_->setPaused(v)); }, false, "暂停记录观看历史");
  sw->set_sensitive(!history_->saving());
  sw->get_style_context()->add_class("history-pause");
  KvEntryTileOpts to;
  to.icon = "history_toggle_off";
  to.trailing = sw;
  to.dense = true;
  auto* group = make<KvEntryGroup>(std::vector<Gtk::Widget*>{make<KvEntryTile>("暂停记录观看历史", to)});
  auto* box = page_kit::column(6);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->set_margin_top(12);
  box->pack_start(*group, false, false);
  if (paused) {
    auto* note = kit_bits::text("已暂停:这之后看的视频不进历史,续播进度也不记。", 12, KvRole::secondary);
    note->set_xalign(0);
    note->get_style_context()->add_class("history-paused-note");
    box->pack_start(*note, false, false);
  }
  box->show_all();
  return box;
}

Gtk::Widget* VideoHistoryPage::entryRow(const video::HistoryEntry& e) {
  me_rows::VideoRowOpts o;
  o.subtitle = me_format::historySubtitle(e);
  // The duration test prevents a division by zero, and videos that are no longer valid get no bar.
  // A position of 30000 ms in 120000 ms gives 0.25.
  if (!e.video.invalid && e.durationMs > 0) o.progress = double(e.positionMs) / double(e.durationMs);
  o.onTap = [ctx = ctx_, vid = e.video.vid, part = int(e.partIdx)] { detach(nav::openVideo(ctx, vid, part)); };
  o.onLongPress = [this, e] { detach(deleteByMenu(e)); };
  Gtk::Widget* row = me_rows::videoRow(ctx_, e.video, o);
  // The swipe's callback holds the state and a copy of the entry, so unlike the long press it
  // doesn't depend on the page object.
  auto* swipe = make<me_rows::SwipeToDelete>(*row, [state = history_, e] { return removeEntry(state, e); });
  swipe->get_style_context()->add_class("history-row");
  return swipe;
}

Task<void> VideoHistoryPage::deleteByMenu(video::HistoryEntry e) {
  Returns<std::string> answer;
  // Taken before the wait, because the page may be gone when the sheet closes. After the co_await
  // only this local is used, never a member.
  auto state = history_;
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(*this, answer, [answer] {
    KvEntryTileOpts o;
    o.icon = "delete";
    o.onTap = [answer] { answer.close(std::string("delete")); };
    auto* tile = make<KvEntryTile>("删除这条记录", o);
    tile->get_style_context()->add_class("history-delete-entry");
    auto* box = page_kit::column(0);
    box->set_margin_top(8);
    box->set_margin_bottom(16);
    box->pack_start(*tile, false, false);
    box->show_all();
    return static_cast<Gtk::Widget*>(box);
  });
  const auto picked = co_await std::move(sheet);
  // A sheet dismissed without a choice gives an empty optional, which is unequal to "delete" and
  // ends here as well.
  if (picked != "delete" || !state->mounted()) co_return;
  Task<bool> remove = removeEntry(state, e);
  co_await std::move(remove);
}

Task<void> VideoHistoryPage::clear() {
  // As in deleteByMenu(), the local copy replaces `history_` after the wait; the page itself is
  // needed only to open the dialog.
  auto state = history_;
  Task<bool> ask = confirmClearHistory(*this);
  if (!co_await std::move(ask) || !state->mounted()) co_return;
  Task<void> run = state->clear();
  co_await std::move(run);
}

// ---------------------------------------------------------------- watch later

WatchLaterPage::WatchLaterPage(const PageContext& ctx) : MePage(ctx, "稍后再看", "watch-later-page") {
  open("登录后把想看的视频先存在这里");
}

void WatchLaterPage::start() {
  later_ = adopt(WatchLaterState::create(ctx_.api()));
  PagedListOpts o;
  o.itemBuilder = [this](size_t i) { return row(i); };
  o.itemKey = [this](size_t i) { return lazy_list::RowKey{later_->pager()->items()[i].video.vid, 0}; };
  o.emptyText = "还没有要稍后再看的视频\n在视频卡片上长按,或者在播放页点「稍后再看」";
  o.dividers = true;
  list_ = make<PagedListView>(later_->pager(), o);
  later_->changed.connect([this] { redraw_.schedule(); });
  setBody(*list_);
  redraw();
  detach(later_->pager()->refresh());
}

// Brings title, actions and rows in line with the state. The count waits for the first load, so
// the title doesn't claim an empty list too early; 3 videos with a limit of 100 then read
// "稍后再看(3/100)".
void WatchLaterPage::redraw() {
  const auto& pager = later_->pager();
  setTitle(pager->loaded() ? "稍后再看(" + std::to_string(pager->count()) + "/" + std::to_string(later_->max()) + ")"
                           : "稍后再看");
  std::vector<Gtk::Widget*> actions;
  if (!later_->invalidVids().empty()) {
    auto* b = kvButton("清掉失效的", "text", [this] { detach(clearInvalid()); });
    b->get_style_context()->add_class("later-clear-invalid");
    actions.push_back(b);
  }
  // Called with an empty vector too, which is how the clean-up button disappears once no invalid
  // videos are left.
  setActions(actions);
  list_->rebuild();
}

Gtk::Widget* WatchLaterPage::row(size_t i) {
  const video::VideoCard v = later_->pager()->items()[i].video;
  auto state = later_;
  me_rows::VideoRowOpts o;
  if (v.invalid) o.subtitle = "视频已失效";
  // `true` leaves it to remove() to take the entry out of the list. The swipe below passes
  // `false`, and removeLater() then takes it out after the server's answer.
  auto* close = make<KvIconButton>("close", [state, vid = v.vid] { detach(removeLater(state, vid, true)); },
                                   KvIconButtonOpts{"移出稍后再看"});
  close->get_style_context()->add_class("later-remove");
  o.trailing = close;
  Gtk::Widget* r = me_rows::videoRow(ctx_, v, o);
  auto* swipe = make<me_rows::SwipeToDelete>(*r, [state, vid = v.vid] { return removeLater(state, vid, false); });
  swipe->get_style_context()->add_class("later-row");
  return swipe;
}

Task<void> WatchLaterPage::clearInvalid() {
  auto state = later_;
  // The ids are fixed before the question, so the number shown and the videos removed agree even
  // if the list changes while the dialog is open.
  std::vector<std::string> vids = state->invalidVids();
  if (vids.empty()) co_return;
  common::ConfirmOpts o;
  o.ok = "清掉";
  Task<bool> ask = common::vConfirm(*this, "清掉 " + std::to_string(vids.size()) + " 个失效视频?", o);
  if (!co_await std::move(ask) || !state->mounted()) co_return;
  Task<void> run = state->removeAll(std::move(vids));
  co_await std::move(run);
}

}  // namespace video_me
