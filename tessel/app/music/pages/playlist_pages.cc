/*
 * Builds the page for one playlist and a plain page for a list of tracks handed in ready. On the
 * playlist page a loader fetches the record into state_, body() draws the content from it, and
 * drawBar() draws the buttons in the title bar. The actions are coroutines that call the API, then
 * change or reload that state so the page is drawn again. The page may be closed during any wait,
 * so they ask a WidgetWatch before touching it again, and those that use the state after a wait
 * hold their own pointer to it.
 */
#include "app/music/pages/playlist_pages.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/common.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/music/player/music_player.h"
#include "app/session.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_reorder_list.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/media_records.h"

namespace music {

MusicPlaylistPage::MusicPlaylistPage(const PageContext& ctx, MusicPlayer& player, std::string pid)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), pid_(std::move(pid)) {
  get_style_context()->add_class("music-playlist-page");
  // The fetch closure carries its own copy of the id, so a request does not have to reach through
  // the page.
  const std::string id = pid_;
  // The loader fills state_ through the pointer given last. The code below dereferences state_ at
  // once, so the loader has to be made before the signal is connected and before the first
  // drawBar().
  auto* loader = Gtk::make_managed<MLoader<MPlaylist>>(
      [id] { return nav::musicApi().playlist(id); },
      [this](const MPlaylist& p, std::function<void()>) { return body(p); }, &state_);
  actions_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  mFrame(*this, "歌单", {actions_}, *loader);
  // The bar follows every load, reload and redraw of the loader.
  changed_ = state_->changed.connect([this] { drawBar(); });
  // The first draw is made by hand, so the bar has its buttons without waiting for a change of
  // state.
  drawBar();
}

// The loader's state may outlive the page while a reply is on its way.
MusicPlaylistPage::~MusicPlaylistPage() { changed_.disconnect(); }

// Worked out anew on each call from the held record and the current user id, so a draw after a
// reload or a change of user gets the present answer. The optional is passed whole, which lets
// drawBar() ask before anything has loaded.
bool MusicPlaylistPage::mine() const { return playlistMine(state_->value(), session::rootApi().userId()); }

// Empties the bar and builds it again, since the set of buttons depends on the owner, the label on
// reordering_, and the menu's state on whether a record is held.
void MusicPlaylistPage::drawBar() {
  kvClear(*actions_);
  if (mine()) {
    auto* tidy = kvButton(reordering_ ? "完成" : "整理", "text", [this] { toggleReorder(); });
    tidy->get_style_context()->add_class("music-playlist-tidy");
    tidy->set_valign(Gtk::ALIGN_CENTER);
    actions_->pack_start(*tidy, false, false);
  }
  auto* more = Gtk::make_managed<KvIconButton>("more_horiz", [this] { detach(menu()); },
                                               KvIconButtonOpts{.tooltip = "更多", .color = KvRole::ink});
  more->get_style_context()->add_class("music-page-more");
  // menu() returns at once without a record, so the button is greyed until there is one.
  more->set_sensitive(state_->value().has_value());
  actions_->pack_start(*more, false, false);
  // GTK 3 widgets start hidden, so the new buttons have to be shown after each rebuild.
  actions_->show_all();
}

void MusicPlaylistPage::toggleReorder() {
  // Flipped before the redraws, because body() picks the kind of list and drawBar() the button's
  // label from this flag.
  reordering_ = !reordering_;
  state_->refreshUi();
  drawBar();
}

Gtk::Widget* MusicPlaylistPage::body(const MPlaylist& p) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  head->set_margin_start(18);
  head->set_margin_end(18);
  head->set_margin_top(18);
  head->set_margin_bottom(12);
  head->pack_start(*Gtk::make_managed<MCover>(p.cover, p.title, 96, 12), false, false);
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* title = Gtk::make_managed<KvLabel>(p.title, brand::kvSans(18, {KvRole::ink, 600}));
  title->lines(2).align(0);
  titleRow->pack_start(*title, false, true);
  if (!p.isPublic) titleRow->pack_start(*Gtk::make_managed<VTag>("私密"), false, false);
  info->pack_start(*titleRow, false, false);
  if (p.owner) info->pack_start(*mText(p.owner->name, 12, true, 1), false, false);
  // This count is the record's trackCount, while the play button below counts the tracks actually
  // held. remove() updates both, so that they move together.
  auto* counts = mText(std::to_string(p.trackCount) + " 首 · " + models::vCount(p.collects) + " 收藏", 12, true, 1);
  counts->get_style_context()->add_class("music-playlist-counts");
  info->pack_start(*counts, false, false);
  if (!p.tags.empty()) {
    auto* wrap = Gtk::make_managed<KvWrapBox>(6);
    for (const std::string& t : p.tags) wrap->add(*Gtk::make_managed<KvChip>(t, KvChipOpts{.dense = true}));
    info->pack_start(*wrap, false, false);
  }
  head->pack_start(*info, true, true);
  col->pack_start(*head, false, false);
  if (!p.description.empty()) {
    auto* d = mText(p.description, 13);
    d->set_margin_start(18);
    d->set_margin_end(18);
    col->pack_start(*d, false, false);
  }
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  actions->set_margin_start(18);
  actions->set_margin_top(10);
  actions->set_margin_bottom(10);
  // Copied out of the record because the button's closure runs long after this call, when the
  // reference p may no longer be good.
  const Tracks tracks = p.tracks;
  // Tells the player where the queue came from: for a pid of "42" it is "playlist:42". The play
  // button and the tiles below pass the same text.
  const std::string context = "playlist:" + pid_;
  // The closure takes the player's address and not the page, so the player must outlive the
  // button.
  MusicPlayer* pl = &player_;
  auto* play = mButton("play_arrow", "播放全部(" + std::to_string(tracks.size()) + ")", "filled",
                        [pl, tracks, context] { detach(pl->playContext(tracks, context)); });
  play->get_style_context()->add_class("music-play-all");
  play->set_sensitive(!tracks.empty());
  actions->pack_start(*play, false, false);
  const bool own = mine();
  // The owner gets no collect button; the owner's own controls are in the bar and the menu.
  if (!own) {
    auto* collect = mButton(p.collected ? "check" : "add", p.collected ? "已收藏" : "收藏", "outlined",
                            [this] { detach(this->collect()); });
    collect->get_style_context()->add_class("music-collect");
    actions->pack_start(*collect, false, false);
  }
  col->pack_start(*actions, false, false);
  col->pack_start(*kvDivider(), false, false);
  // An empty list comes first, so reorder mode on a playlist with no tracks shows the same note as
  // normal mode. The reorder list needs both the flag and ownership: if the flag is still set when
  // the user is no longer the owner, the plain tiles come back.
  if (tracks.empty()) {
    auto* empty = Gtk::make_managed<KvEmpty>("这个歌单里还没有歌");
    empty->set_margin_top(32);
    col->pack_start(*empty, false, false);
  } else if (reordering_ && own) {
    auto* list = Gtk::make_managed<KvReorderList>([this](int from, int to) { detach(reorder(from, to)); });
    list->get_style_context()->add_class("music-playlist-reorder");
    for (const TrackRef& t : tracks) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      row->set_margin_start(8);
      row->set_margin_end(8);
      // The track is captured by value, as the row and its closure can be gone before the removal
      // has finished.
      auto* out = Gtk::make_managed<KvIconButton>("remove_circle", [this, t] { detach(remove(t)); },
                                                  KvIconButtonOpts{.tooltip = "从歌单移出", .color = KvRole::red});
      out->get_style_context()->add_class("music-playlist-remove");
      row->pack_start(*out, false, false);
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts->set_valign(Gtk::ALIGN_CENTER);
      texts->pack_start(*mText(t->title, 15, false, 1), false, false);
      if (t->artist && !t->artist->name.empty()) texts->pack_start(*mText(t->artist->name, 12, true, 1), false, false);
      row->pack_start(*texts, true, true);
      auto* handle = Gtk::make_managed<Gtk::EventBox>();
      handle->set_visible_window(false);  // drawn moved with its row while the row is held
      handle->add(*Gtk::make_managed<KvIcon>("drag_handle", 22, KvRole::tertiary));
      // The icon is 22 wide; the box around it asks for at least 44 by 44 to give the finger or
      // pointer more to hold.
      handle->set_size_request(44, 44);
      handle->get_style_context()->add_class("music-drag-handle");
      row->pack_end(*handle, false, false);
      row->show_all();
      list->addRow(*row, handle);
    }
    col->pack_start(*list, false, false);
  } else {
    // Each tile is given the whole list besides its own track, so it has the same queue to work
    // with as the play button.
    for (const TrackRef& t : tracks)
      col->pack_start(*Gtk::make_managed<MTrackTile>(ctx_, player_, t, tracks, context), false, false);
  }
  return col;
}

Task<void> MusicPlaylistPage::reorder(int from, int to) {
  const WidgetWatch watch(*this);
  auto state = state_;
  // p points into the shared record and is used only up to the wait. After it a reload may have
  // put another record there.
  MPlaylist* p = state->edit();
  // With no record, or a move that moveTrack turns down, it ends here without a redraw or a
  // request.
  if (!p || !moveTrack(p->tracks, from, to)) co_return;
  // The new order is shown before the server has answered, so the dropped row does not jump back
  // while the request runs.
  state->refreshUi();
  try {
    // The whole order is sent, not the move: after dragging A from 0 to 2 in A, B, C, the ids go
    // out as B, C, A.
    Task<Json> call = nav::musicApi().orderPlaylist(pid_, trackIds(p->tracks));
    co_await std::move(call);
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) {
      common::vToast(*w, std::current_exception());
      // The local list has already been changed, so a failed save is undone by fetching the record
      // again.
      detach(state->reload());
    }
  }
}

// Unlike reorder(), this waits for the server before changing the list, so a failure needs a
// message but nothing to undo.
Task<void> MusicPlaylistPage::remove(TrackRef track) {
  const WidgetWatch watch(*this);
  auto state = state_;
  try {
    Task<int64_t> call = nav::musicApi().removeFromPlaylist(pid_, track->tid);
    const int64_t count = co_await std::move(call);
    // Fetched after the wait, since the record may have been replaced meanwhile.
    MPlaylist* p = state->edit();
    if (!watch.shown() || !p) co_return;
    // Matches by tid, so if the list holds the same track twice, both rows go. The count beside it
    // is the server's answer and not a local subtraction.
    std::erase_if(p->tracks, [&](const TrackRef& t) { return t->tid == track->tid; });
    p->trackCount = count;
    state->refreshUi();
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

Task<void> MusicPlaylistPage::collect() {
  const WidgetWatch watch(*this);
  auto state = state_;
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  // Signing in may take a while, so the page and the record are both checked again before the
  // collected flag is read. The flag sent is then the opposite of the newest one held.
  if (!co_await std::move(signing) || !watch.shown() || !state->edit()) co_return;
  Task<void> applied = mApplyCollect(nav::musicApi().collectPlaylist(pid_, !state->edit()->collected), state, *this);
  co_await applied;
}

Task<void> MusicPlaylistPage::menu() {
  if (!state_->value()) co_return;
  const WidgetWatch watch(*this);
  // A copy, because the record may be reloaded while the sheet is open. The label shown and the
  // value sent later then come from the same isPublic: a public playlist offers to go private and
  // sends false.
  const MPlaylist p = *state_->value();
  const bool own = mine();
  std::vector<MMenuRow> rows;
  // A key not named in this chain gets the report row, and the last branch after the sheet treats
  // it as a report too. A new key in playlistMenuKeys needs a branch in both places.
  for (const std::string& key : playlistMenuKeys(own)) {
    if (key == "edit") rows.push_back({key, "改歌单信息", "edit"});
    else if (key == "visibility") rows.push_back({key, p.isPublic ? "设为私密" : "设为公开", p.isPublic ? "lock" : "public"});
    else if (key == "delete") rows.push_back({key, "删除歌单", "delete"});
    else if (key == "share") rows.push_back({key, "分享", "share"});
    else rows.push_back({key, "举报", "flag"});
  }
  Task<std::optional<std::string>> sheet = mMenu(*this, rows);
  const std::optional<std::string> key = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  if (!key || !shown) co_return;
  if (*key == "edit") {
    detach(edit());
  } else if (*key == "visibility") {
    detach(patch(std::nullopt, std::nullopt, !p.isPublic));
  } else if (*key == "delete") {
    common::ConfirmOpts o;
    o.body = "歌单删了就没了,里面的歌不受影响";
    o.ok = "删除";
    o.danger = true;
    Task<bool> asking = common::vConfirm(*shown, "删除「" + p.title + "」?", o);
    // A refusal ends it, and so does a page that went away while the question was open.
    if (!co_await std::move(asking) || !watch.shown()) co_return;
    try {
      Task<Json> call = nav::musicApi().deletePlaylist(pid_);
      co_await std::move(call);
      // Closed only once the server has said so.
      if (Gtk::Widget* w = watch.shown())
        if (auto* nav = navigator::of(*w)) detach(nav->maybePop());
    } catch (...) {
      if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
    }
  } else if (*key == "share") {
    detach(nav::shareMusic(ctx_, *shown, "playlist", pid_, p.title));
  } else {
    detach(common::reportSheet(*shown, pid_, "playlist"));
  }
}

Task<void> MusicPlaylistPage::edit() {
  if (!state_->value()) co_return;
  const WidgetWatch watch(*this);
  // The starting texts of both prompts come from this copy, so the second does not depend on what
  // happened to the record during the first.
  const MPlaylist p = *state_->value();
  common::PromptOpts t;
  t.initial = p.title;
  t.validate = &playlistNameCheck;
  Task<std::optional<std::string>> askTitle = common::vPrompt(*this, 30, "歌单名", t);
  const std::optional<std::string> title = co_await std::move(askTitle);
  // Leaving either prompt without an answer drops the whole edit; the title is not saved by
  // itself.
  if (!title || !watch.shown()) co_return;
  common::PromptOpts d;
  d.initial = p.description;
  d.maxLines = 4;
  Task<std::optional<std::string>> askText = common::vPrompt(*this, 200, "歌单简介", d);
  const std::optional<std::string> description = co_await std::move(askText);
  if (!description || !watch.shown()) co_return;
  Task<void> saving = patch(trimmed(*title), trimmed(*description), std::nullopt);
  co_await std::move(saving);
}

// Fields passed as nullopt are not being changed by the caller: edit() gives the two texts, the
// visibility row just the flag.
Task<void> MusicPlaylistPage::patch(std::optional<std::string> title, std::optional<std::string> description,
                                    std::optional<bool> isPublic) {
  const WidgetWatch watch(*this);
  auto state = state_;
  try {
    Task<MPlaylist> call = nav::musicApi().patchPlaylist(pid_, title, description, isPublic);
    co_await std::move(call);
    if (watch.shown()) {
      // The record returned by the call is dropped and the page loads afresh. This stands inside
      // the try, so an exception from the reload ends in the same message.
      Task<void> reload = state->reload();
      co_await std::move(reload);
    }
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

MusicTrackListPage::MusicTrackListPage(const PageContext& ctx, MusicPlayer& player, std::string title, Tracks tracks,
                                       std::string context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("music-track-list-page");
  MusicPlayer* p = &player;
  // Tracks and context are copied into the closure, since the constructor's arguments are gone by
  // the time of a tap.
  auto* play = Gtk::make_managed<KvIconButton>("play_circle", [p, tracks, context] { detach(p->playContext(tracks, context)); },
                                               KvIconButtonOpts{.tooltip = "播放全部", .color = KvRole::ink});
  play->get_style_context()->add_class("music-play-all");
  play->set_sensitive(!tracks.empty());
  Gtk::Widget* body = nullptr;
  if (tracks.empty()) {
    body = Gtk::make_managed<KvEmpty>(title + "里还没有歌");
  } else {
    auto* col = mColumn();
    for (const TrackRef& t : tracks) col->pack_start(*Gtk::make_managed<MTrackTile>(ctx, player, t, tracks, context), false, false);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No sideways scrolling: the rows are fitted to the width, and a bar appears just for height.
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*col);
    body = scroll;
  }
  mFrame(*this, title, {play}, *body);
}

}  // namespace music
