/*
 * Builds the page for one release and the page for one artist. Each has a loader that fetches its
 * record into state_ and calls body() to draw it; the collect, follow and menu coroutines work on
 * that state and check after a wait that the page is still there. The artist page also owns a
 * pager for the full track list, made when a draw first needs it and kept across redraws.
 * AllTracksView draws that pager and listens to its changes, so further pages of tracks appear
 * without the artist's record being loaded again.
 */
#include "app/music/pages/release_artist_pages.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/common.h"
#include "app/music/loader.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/music/player/music_player.h"
#include "app/session.h"
#include "runtime/idle_redraw.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/media_records.h"

namespace music {

namespace {

// Shared by both pages. The button stays enabled while the record loads, and each page's menu()
// returns early if there is none yet.
Gtk::Widget* moreButton(std::function<void()> onTap) {
  auto* b = Gtk::make_managed<KvIconButton>("more_horiz", std::move(onTap),
                                            KvIconButtonOpts{.tooltip = "更多", .color = KvRole::ink});
  b->get_style_context()->add_class("music-page-more");
  return b;
}

Gtk::Widget* chipsOf(const std::vector<std::string>& texts) {
  auto* wrap = Gtk::make_managed<KvWrapBox>(6);
  for (const std::string& t : texts) wrap->add(*Gtk::make_managed<KvChip>(t, KvChipOpts{.dense = true}));
  return wrap;
}

KvLabel* numberColumn(int64_t n) {
  auto* no = Gtk::make_managed<KvLabel>(std::to_string(n), brand::kvSans(14, {KvRole::tertiary, 600}));
  no->get_style_context()->add_class("music-track-no");
  // A minimum width of 40 keeps the titles in line when the numbers go from 9 to 10; the -1 leaves
  // the height to the label.
  no->set_size_request(40, -1);
  return no;
}

}  // namespace

// ---- release

MusicReleasePage::MusicReleasePage(const PageContext& ctx, MusicPlayer& player, std::string rid)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), rid_(std::move(rid)) {
  get_style_context()->add_class("music-release-page");
  const std::string id = rid_;
  // The loader sets state_ through its last argument. The page connects no signal of its own to
  // it, so no destructor is needed here.
  auto* loader = Gtk::make_managed<MLoader<MRelease>>(
      [id] { return nav::musicApi().release(id); },
      [this](const MRelease& r, std::function<void()>) { return body(r); }, &state_);
  mFrame(*this, "作品", {moreButton([this] { detach(menu()); })}, *loader);
}

Gtk::Widget* MusicReleasePage::body(const MRelease& r) {
  auto* col = mColumn();
  col->set_margin_top(16);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  head->pack_start(*Gtk::make_managed<MCover>(r.cover, r.title, 108, 12), false, false);
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = Gtk::make_managed<KvLabel>(r.title, brand::kvSans(20, {KvRole::ink, 600}));
  title->lines(2).align(0);
  info->pack_start(*title, false, false);
  if (r.artist) {
    PageContext c = ctx_;
    // The closure holds copies of the context and the artist's id, and so needs neither the page
    // nor the record when tapped.
    auto* link = Gtk::make_managed<KvTap>([c, aid = r.artist->aid] { detach(nav::openArtist(c, aid)); });
    link->get_style_context()->add_class("music-release-artist");
    auto* name = Gtk::make_managed<KvLabel>(r.artist->name, brand::kvSans(14, {KvRole::blue}));
    name->align(0);
    link->add(*name);
    link->set_halign(Gtk::ALIGN_START);
    info->pack_start(*link, false, false);
  }
  info->pack_start(*mText(releaseFacts(r), 12, true, 1), false, false);
  // The tags are worked out once and the line is left out when they come to nothing, so no blank
  // row is left in the header.
  if (const std::string tags = releaseTags(r); !tags.empty()) info->pack_start(*mText(tags, 12, true, 1), false, false);
  head->pack_start(*info, true, true);
  col->pack_start(*head, false, false);
  if (!r.description.empty()) {
    auto* d = mText(r.description, 13, true);
    d->set_margin_top(12);
    col->pack_start(*d, false, false);
  }
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  actions->set_margin_top(14);
  actions->set_margin_bottom(10);
  // A copy shared by the play button and the tiles, as the record may be replaced while their
  // closures live on.
  const Tracks tracks = r.tracks;
  const std::string context = "release:" + r.rid;
  MusicPlayer* p = &player_;
  auto* play = mButton("play_arrow", "播放全部", "filled", [p, tracks, context] { detach(p->playContext(tracks, context)); });
  play->get_style_context()->add_class("music-play-all");
  play->set_sensitive(!tracks.empty());
  actions->pack_start(*play, false, false);
  auto* collect = mButton(r.collected ? "check" : "add", collectLabel(r.collected, r.collects), "outlined",
                          [this] { detach(this->collect()); });
  collect->get_style_context()->add_class("music-collect");
  actions->pack_start(*collect, false, false);
  col->pack_start(*actions, false, false);
  col->pack_start(*kvDivider(), false, false);
  if (tracks.empty()) col->pack_start(*Gtk::make_managed<KvEmpty>("这个作品里还没有歌"), true, true);
  // For an empty release this loop does not run, so the note above stands alone.
  for (size_t i = 0; i < tracks.size(); ++i) {
    MTrackTileOpts o;
    // The number is asked for with both the track and its row, counted from zero, so the first row
    // passes 0.
    o.leading = numberColumn(releaseTrackNumber(*tracks[i], i));
    o.subtitle = models::vDuration(tracks[i]->durationMs);
    col->pack_start(*Gtk::make_managed<MTrackTile>(ctx_, player_, tracks[i], tracks, context, o), false, false);
  }
  return col;
}

Task<void> MusicReleasePage::collect() {
  const WidgetWatch watch(*this);
  auto state = state_;
  // Without a record there is nothing to collect, so the user is not asked to sign in.
  if (!state || !state->value()) co_return;
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  // The same checks again after the wait: the page may have closed, or the record may have gone,
  // while the user was signing in.
  if (!co_await std::move(signing) || !watch.shown() || !state->edit()) co_return;
  // Read after signing in and not before, so it is the opposite of the record held now.
  const bool want = !state->edit()->collected;
  Task<void> applied = mApplyCollect(nav::musicApi().collectRelease(rid_, want), state, *this);
  co_await applied;
}

Task<void> MusicReleasePage::menu() {
  if (!state_ || !state_->value()) co_return;
  const WidgetWatch watch(*this);
  // The sheet works from a copy, so a reload while it is open cannot change what the chosen row
  // acts on.
  const MRelease r = *state_->value();
  std::vector<MMenuRow> rows = {{"share", "分享", "share"}};
  // The row exists just when the release has an artist. That is what lets the "artist" branch
  // below read r.artist->aid without a check of its own.
  if (r.artist) rows.push_back({"artist", "查看音乐人", "person"});
  rows.push_back({"report", "举报", "flag"});
  Task<std::optional<std::string>> sheet = mMenu(*this, rows);
  const std::optional<std::string> key = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  if (!key || !shown) co_return;
  if (*key == "share") detach(nav::shareMusic(ctx_, *shown, "release", r.rid, r.title));
  else if (*key == "artist") detach(nav::openArtist(ctx_, r.artist->aid));
  else detach(common::reportSheet(*shown, r.rid, "release"));
}

// ---- artist

MusicArtistPage::MusicArtistPage(const PageContext& ctx, MusicPlayer& player, std::string aid)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), aid_(std::move(aid)) {
  get_style_context()->add_class("music-artist-page");
  const std::string id = aid_;
  auto* loader = Gtk::make_managed<MLoader<MArtist>>(
      [id] { return nav::musicApi().artist(id); },
      [this](const MArtist& a, std::function<void()>) { return body(a); }, &state_);
  mFrame(*this, "音乐人", {moreButton([this] { detach(menu()); })}, *loader);
}

// The pager is shared with the view and with button closures, so letting go of it here might not
// end it; dispose() is called outright. The view is still alive at this point, since child widgets
// go later, with the Gtk::Box base.
MusicArtistPage::~MusicArtistPage() {
  if (all_) all_->dispose();
}

Gtk::Widget* MusicArtistPage::body(const MArtist& a) {
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (!a.cover.empty()) outer->pack_start(*Gtk::make_managed<KvCover>(nav::musicResolve(a.cover), a.name, 132), false, false);
  auto* col = mColumn();
  col->set_margin_top(14);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  head->pack_start(*Gtk::make_managed<KvImage>(nav::musicResolve(a.avatar), a.name, 64, KvImageOpts{.circle = true}), false,
                   false);
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* name = Gtk::make_managed<KvLabel>(a.name, brand::kvSans(20, {KvRole::ink, 600}));
  name->oneLine().align(0);
  nameRow->pack_start(*name, false, true);
  if (a.suspended()) nameRow->pack_start(*Gtk::make_managed<VTag>("已停用", KvRole::red), false, false);
  info->pack_start(*nameRow, false, false);
  info->pack_start(*mText(artistLine(a.fans, a.trackCount), 12, true, 1), false, false);
  if (!a.genres.empty()) info->pack_start(*chipsOf(a.genres), false, false);
  head->pack_start(*info, true, true);
  // Following goes by user id, so an artist without a positive one gets no follow control at all.
  if (a.userId > 0) {
    Gtk::Widget* control = nullptr;
    // While a request runs a spinner stands in for the button, which leaves nothing to tap a
    // second time. follow() redraws on both sides of the request to swap them.
    if (busy_) {
      auto* spin = Gtk::make_managed<Gtk::Spinner>();
      spin->start();
      spin->set_size_request(64, -1);
      control = spin;
    } else if (a.followed) {
      control = kvButton("已关注", "outlined", [this] { detach(follow(false)); });
    } else {
      control = kvButton("关注", "filled", [this] { detach(follow(true)); });
    }
    control->get_style_context()->add_class("music-follow");
    control->set_valign(Gtk::ALIGN_CENTER);
    head->pack_end(*control, false, false);
  }
  col->pack_start(*head, false, false);
  if (!a.bio.empty()) {
    auto* bio = mText(a.bio, 13, true);
    bio->set_margin_top(12);
    col->pack_start(*bio, false, false);
  }
  // The hot tracks and the full list below both play under an "artist:" context, so the player is
  // not told them apart by it.
  const std::string context = "artist:" + a.aid;
  MusicPlayer* p = &player_;
  if (!a.hotTracks.empty()) {
    const Tracks hot = a.hotTracks;
    col->pack_start(*Gtk::make_managed<MSection>("热门歌曲", "", "播放全部",
                                                 [p, hot, context] { detach(p->playContext(hot, context)); }),
                    false, false);
    for (const TrackRef& t : hot) col->pack_start(*Gtk::make_managed<MTrackTile>(ctx_, player_, t, hot, context), false, false);
  }
  if (!a.releases.empty()) {
    col->pack_start(*Gtk::make_managed<MSection>("作品"), false, false);
    std::vector<Gtk::Widget*> cards;
    for (const MRelease& r : a.releases) cards.push_back(Gtk::make_managed<MReleaseCard>(ctx_, r));
    col->pack_start(*Gtk::make_managed<MusicCardRow>(cards), false, false);
  }
  // Shown just when there are more tracks than the hot ones: with 10 hot tracks, a trackCount of
  // 10 hides the section and 11 shows it. The cast keeps the comparison signed.
  if (static_cast<int64_t>(a.hotTracks.size()) < a.trackCount) {
    col->pack_start(*Gtk::make_managed<MSection>("全部歌曲"), false, false);
    col->pack_start(*allTracksView(), false, false);
  }
  if (a.hotTracks.empty() && a.releases.empty())
    col->pack_start(*Gtk::make_managed<KvEmpty>("这位音乐人还没有上架的作品"), true, true);
  outer->pack_start(*col, true, true);
  return outer;
}

namespace {

// The all-tracks list: its own redraws on every change of its model, pages only by its button.
class AllTracksView : public Gtk::Box {
 public:
  AllTracksView(const PageContext& ctx, MusicPlayer& player, std::shared_ptr<CursorPager<TrackRef>> pager, std::string context)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), pager_(std::move(pager)),
        context_(std::move(context)), redraw_([this] { draw(); }) {
    get_style_context()->add_class("music-all-tracks");
    // The handler schedules a redraw and does not call draw() itself, because draw() clears the
    // children, and one of them may be the very button whose tap caused the change.
    changed_ = pager_->notifier().connect([this] { redraw_.schedule(); });
    // Drawn at once from whatever the pager holds, so a view made by a later redraw of the page
    // starts with the tracks already loaded.
    draw();
  }
  // The pager outlives this view whenever the page body is redrawn. A lambda slot is not tracked
  // by sigc, so without this the next change would call into a destroyed view.
  ~AllTracksView() override { changed_.disconnect(); }

 private:
  // Before the first page has arrived there is either an error view with a retry or a spinner, and
  // nothing more. Afterwards come the tiles, followed by a spinner, the button for more, or the
  // end note.
  void draw() {
    kvClear(*this);
    if (!pager_->loaded()) {
      if (auto e = pager_->error()) {
        // The closure shares ownership of the pager, so a retry does not go through the view,
        // which may have been rebuilt by then.
        auto pager = pager_;
        pack_start(*common::videoErrorView(std::make_exception_ptr(*e), [pager] { detach(pager->refresh()); }), false, false);
      } else {
        auto* spin = Gtk::make_managed<Gtk::Spinner>();
        spin->start();
        spin->set_size_request(24, 24);
        pack_start(*spin, false, false);
      }
      show_all();
      return;
    }
    const Tracks& all = pager_->items();
    for (const TrackRef& t : all) pack_start(*Gtk::make_managed<MTrackTile>(ctx_, player_, t, all, context_), false, false);
    if (!pager_->done()) {
      // The spinner takes the button's place while a page is on its way, so the next page cannot
      // be asked for twice by tapping.
      if (pager_->loading()) {
        auto* spin = Gtk::make_managed<Gtk::Spinner>();
        spin->start();
        spin->set_size_request(20, 20);
        pack_start(*spin, false, false);
      } else {
        auto pager = pager_;
        auto* more = kvButton("加载更多", "text", [pager] { detach(pager->more()); });
        more->get_style_context()->add_class("music-load-more");
        more->set_halign(Gtk::ALIGN_CENTER);
        pack_start(*more, false, false);
      }
    } else if (!all.empty()) {
      // Reached with the last page loaded and at least one track; an empty list gets no end note.
      auto* end = Gtk::make_managed<KvLabel>("没有更多了", brand::kvSans(12, {KvRole::tertiary}));
      end->set_margin_top(8);
      pack_start(*end, false, false);
    }
    show_all();
  }
  PageContext ctx_;
  MusicPlayer& player_;
  std::shared_ptr<CursorPager<TrackRef>> pager_;
  std::string context_;
  IdleRedraw redraw_;
  sigc::connection changed_;
};

// pageNumberLoader takes a function from the fetched type to the listed type. Here the two are the
// same, so it hands the track back unchanged.
TrackRef sameTrack(const TrackRef& t) { return t; }

}  // namespace

Gtk::Widget* MusicArtistPage::allTracksView() {
  // body() runs on each redraw, for example twice during a follow. Making the pager once keeps the
  // pages already loaded and starts the first fetch a single time.
  if (!all_) {
    // The fetch closure holds the API's address and a copy of the id, not the page. The API object
    // must therefore outlive the pager.
    MusicApi* api = &nav::musicApi();
    const std::string aid = aid_;
    all_ = CursorPager<TrackRef>::create(pageNumberLoader<TrackRef, TrackRef>(
        [api, aid](int64_t page) { return api->artistTracks(aid, page); }, &sameTrack));
    detach(all_->refresh());
  }
  return Gtk::make_managed<AllTracksView>(ctx_, player_, all_, "artist:" + aid_);
}

Task<void> MusicArtistPage::follow(bool on) {
  const WidgetWatch watch(*this);
  auto state = state_;
  // A second call while a request is running is dropped here.
  if (!state || !state->value() || busy_) co_return;
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  if (!co_await std::move(signing) || !watch.shown() || !state->edit()) co_return;
  // Set after signing in, so a user who gives up there is left with the button and not a spinner.
  busy_ = true;
  state->refreshUi();
  try {
    Task<MFollowed> call = nav::musicApi().followUser(state->edit()->userId, on);
    const MFollowed got = co_await std::move(call);
    // The record is looked up again after the wait, as it may have been replaced. Both fields take
    // the server's answer, so the fan count is not guessed by adding or taking one.
    if (watch.shown() && state->edit()) {
      state->edit()->followed = got.followed;
      state->edit()->fans = got.fans;
    }
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
  // Placed after the try so that success and failure both bring the button back. busy_ belongs to
  // the page, so it is left alone once the page is gone.
  if (watch.shown()) {
    busy_ = false;
    state->refreshUi();
  }
}

Task<void> MusicArtistPage::menu() {
  if (!state_ || !state_->value()) co_return;
  const WidgetWatch watch(*this);
  // Sharing and reporting use this copy, whatever happens to the record while the sheet is open.
  const MArtist a = *state_->value();
  Task<std::optional<std::string>> sheet = mMenu(*this, {{"share", "分享", "share"}, {"report", "举报", "flag"}});
  const std::optional<std::string> key = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  if (!key || !shown) co_return;
  if (*key == "share") detach(nav::shareMusic(ctx_, *shown, "artist", a.aid, a.name));
  else detach(common::reportSheet(*shown, a.aid, "artist"));
}

}  // namespace music
