/*
 * Turns music records into GTK widgets for the music pages. The constructors build their whole
 * child tree once, from managed children that their containers own, and fetch nothing themselves.
 * Taps on cards and rows start navigation or playback as detached tasks, working from copies of
 * the page context and ids because the constructor's references may be gone by then. MTrackTile
 * alone stays live after construction: it listens to the player's change signal and restyles its
 * title, so the player has to outlive the row. Its tap also relies on queueIndexOf to turn a track
 * into a position the player understands.
 */
#include "app/music/cards.h"

#include <set>

#include "app/music/common.h"
#include "app/music/nav.h"
#include "app/music/player/music_player.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"

namespace music {

MCover::MCover(const std::string& url, const std::string& name, double size, std::optional<double> radius)
    : KvImage(nav::musicResolve(url), name, size, KvImageOpts{.radius = radius}) {
  get_style_context()->add_class("music-cover");
}


// The action decides whether there is a button: a label passed without an action is ignored. An
// empty subtitle adds no second line, so the title is centred alone.
MSection::MSection(const std::string& title, const std::string& subtitle, const std::string& actionLabel,
                   std::function<void()> action)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("music-section");
  set_margin_top(16);
  set_margin_bottom(8);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(17, {KvRole::ink, 600}));
  t->align(0);
  texts->pack_start(*t, false, false);
  if (!subtitle.empty()) {
    auto* s = Gtk::make_managed<KvLabel>(subtitle, brand::kvSans(12, {KvRole::secondary}));
    s->oneLine().align(0);
    texts->pack_start(*s, false, false);
  }
  // Centred like the action, which is taller than one title line.
  texts->set_valign(Gtk::ALIGN_CENTER);
  // The texts take all spare width, which keeps the button at the right edge.
  pack_start(*texts, true, true);
  if (action) {
    auto* b = kvButton(actionLabel, "text", std::move(action));
    b->set_valign(Gtk::ALIGN_CENTER);
    pack_end(*b, false, false);
  }
}

MRankLine::MRankLine(const PageContext& ctx, const std::optional<MRank>& rank) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  get_style_context()->add_class("music-rank-line");
  if (!rank || rank->why.empty()) {
    // Without this flag a show_all() on the page would make the empty box visible again, and its
    // parent would then reserve spacing for it.
    set_no_show_all(true);
    hide();
    return;
  }
  auto* why = Gtk::make_managed<KvLabel>(rank->why, brand::kvSans(11, {KvRole::tertiary}));
  why->oneLine().align(0);
  pack_start(*why, true, true);
  PageContext c = ctx;
  auto* how = Gtk::make_managed<KvTap>([c] { detach(nav::openMusicFormula(c)); });
  how->add(*Gtk::make_managed<KvLabel>("怎么算的", brand::kvSans(11, {KvRole::blue})));
  pack_start(*how, false, false);
}

Gtk::Widget* mExplicitTag() { return Gtk::make_managed<VTag>("不宜", KvRole::red); }

// Cover, title and counts share one tap that opens the playlist.
MPlaylistCard::MPlaylistCard(const PageContext& ctx, const MPlaylist& p) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  get_style_context()->add_class("music-playlist-card");
  set_size_request(128, -1);
  PageContext c = ctx;
  const std::string pid = p.pid;
  auto* tap = Gtk::make_managed<KvTap>([c, pid] { detach(nav::openPlaylist(c, pid)); });
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->pack_start(*Gtk::make_managed<MCover>(p.cover, p.title, 128, 12), false, false);
  auto* title = Gtk::make_managed<KvLabel>(p.title, brand::kvSans(13, {KvRole::ink}));
  title->lines(2).align(0);
  // The size request is only a minimum, so a long title could widen the card. A natural width of
  // one character prevents that; the label still fills the card's width and wraps there.
  title->set_max_width_chars(1);
  col->pack_start(*title, false, false);
  auto* meta = Gtk::make_managed<KvLabel>(std::to_string(p.trackCount) + " 首 · " + models::vCount(p.collects) + " 收藏",
                                          brand::kvSans(11, {KvRole::secondary}));
  meta->oneLine().align(0);
  col->pack_start(*meta, false, false);
  tap->add(*col);
  pack_start(*tap, false, false);
  // Packed beside the tap, not inside it, so that the formula link in the rank line does not
  // compete with opening the playlist.
  pack_start(*Gtk::make_managed<MRankLine>(ctx, p.rank), false, false);
}

std::string releaseCardLine(const MRelease& r) {
  const std::string kind = models::mReleaseKindName(r.kind);
  return r.releaseDate.empty() ? kind : kind + " · " + r.releaseDate;
}

MReleaseCard::MReleaseCard(const PageContext& ctx, const MRelease& r) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  get_style_context()->add_class("music-release-card");
  set_size_request(118, -1);
  PageContext c = ctx;
  const std::string rid = r.rid;
  auto* tap = Gtk::make_managed<KvTap>([c, rid] { detach(nav::openRelease(c, rid)); });
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->pack_start(*Gtk::make_managed<MCover>(r.cover, r.title, 118, 12), false, false);
  auto* title = Gtk::make_managed<KvLabel>(r.title, brand::kvSans(13, {KvRole::ink}));
  title->lines(2).align(0);
  title->set_max_width_chars(1);
  col->pack_start(*title, false, false);
  auto* meta = Gtk::make_managed<KvLabel>(releaseCardLine(r), brand::kvSans(11, {KvRole::secondary}));
  meta->oneLine().align(0);
  col->pack_start(*meta, false, false);
  tap->add(*col);
  pack_start(*tap, false, false);
}

MArtistTile::MArtistTile(const PageContext& ctx, const std::string& aid, const std::string& name,
                         const std::string& avatar, const std::string& subtitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("music-artist-tile");
  PageContext c = ctx;
  KvListTileOpts o;
  o.leading = Gtk::make_managed<KvImage>(nav::musicResolve(avatar), name, 44, KvImageOpts{.circle = true});
  if (!subtitle.empty()) o.subtitle = subtitle;
  o.onTap = [c, aid] { detach(nav::openArtist(c, aid)); };
  pack_start(*Gtk::make_managed<KvListTile>(name, o), false, false);
}

// `height` is a minimum: with vertical scrolling off, taller cards make the strip grow. The cards
// must be non-null.
MusicCardRow::MusicCardRow(const std::vector<Gtk::Widget*>& cards, int height) {
  get_style_context()->add_class("music-card-row");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_size_request(-1, height);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  for (Gtk::Widget* c : cards) {
    // Top-aligned, so a short card keeps its own height instead of being stretched to the tallest.
    c->set_valign(Gtk::ALIGN_START);
    row->pack_start(*c, false, false);
  }
  add(*row);
}

// Counts only entries that survive the dropping. For ids a, a, (empty), b the index of b is 1,
// though it stands at 3 in the list as given. An empty `tid` is never found.
std::optional<int> queueIndexOf(const Tracks& queue, const std::string& tid) {
  std::set<std::string> seen;
  int i = 0;
  for (const TrackRef& t : queue) {
    // The order matters: null is tested before the id is read, and only a non-empty id is recorded
    // as seen.
    if (!t || t->tid.empty() || !seen.insert(t->tid).second) continue;
    if (t->tid == tid) return i;
    ++i;
  }
  return std::nullopt;
}

// `track` must not be null. It is moved into track_ first, so the body reads track_ and not the
// parameter.
MTrackTile::MTrackTile(const PageContext& ctx, MusicPlayer& player, TrackRef track, Tracks queue, std::string context,
                       MTrackTileOpts o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), player_(player), track_(std::move(track)) {
  get_style_context()->add_class("music-track-tile");
  MusicPlayer* p = &player;
  TrackRef t = track_;
  auto* tap = Gtk::make_managed<KvTap>([p, t, queue, context] {
    // The index in the list the player keeps, not in the list as given.
    // Not in its own list: the list from its start.
    detach(p->playContext(queue, context, queueIndexOf(queue, t->tid).value_or(0)));
  });
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(o.leading ? *o.leading : *Gtk::make_managed<MCover>(track_->cover, track_->title, 48), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  title_ = Gtk::make_managed<KvLabel>(track_->title, brand::kvSans(14, {KvRole::ink}));
  title_->oneLine().align(0);
  line->pack_start(*title_, false, true);
  if (track_->isExplicit) line->pack_start(*mExplicitTag(), false, false);
  texts->pack_start(*line, false, false);
  // Artist "A" and release "R" give "A · R"; either one alone stands without the dot. A subtitle
  // that is set but empty suppresses the line altogether.
  std::string second;
  if (o.subtitle) {
    second = *o.subtitle;
  } else {
    if (track_->artist && !track_->artist->name.empty()) second = track_->artist->name;
    if (track_->release && !track_->release->title.empty())
      second += (second.empty() ? "" : " · ") + track_->release->title;
  }
  if (!second.empty()) {
    auto* a = Gtk::make_managed<KvLabel>(second, brand::kvSans(12, {KvRole::secondary}));
    a->oneLine().align(0);
    texts->pack_start(*a, false, false);
  }
  if (o.rankLine) texts->pack_start(*Gtk::make_managed<MRankLine>(ctx, track_->rank), false, false);
  row->pack_start(*texts, true, true);
  tap->add(*row);
  auto* whole = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  whole->pack_start(*tap, true, true);
  PageContext c = ctx;
  // Outside the tap, so opening the menu does not also start playback.
  whole->pack_start(*Gtk::make_managed<KvIconButton>(
                       "more_horiz", [this, c, p, t] { detach(common::showTrackMenu(c, *this, *p, t)); },
                       KvIconButtonOpts{.tooltip = "更多"}),
                   false, false);
  pack_start(*whole, false, false);
  // Redrawn on track changes only, never on position ticks.
  changed_ = player_.changed.connect([this] { restyle(); });
  // Covers a row built while its track is already current, when no change signal would follow.
  restyle();
}

// The slot captures `this`; left connected, the player's next change would call restyle() on a
// destroyed row.
MTrackTile::~MTrackTile() { changed_.disconnect(); }

// Matches by id, not by record, so each row showing the current track lights up, even from another
// list. With no current track the row is plain.
void MTrackTile::restyle() {
  const TrackRef cur = player_.current();
  const bool on = cur && cur->tid == track_->tid;
  // The signal also reaches rows whose state stays the same; they stop here without touching the
  // label.
  if (on == highlighted_) return;
  highlighted_ = on;
  title_->setStyle(brand::kvSans(14, {on ? KvInk(KvRole::accent) : KvInk(KvRole::ink), on ? 600 : 400}));
}

}  // namespace music
