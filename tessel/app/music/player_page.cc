/*
 * Builds the widget tree of the full-screen player and keeps it in step with the player and the
 * page's own state. Their change signals schedule redraw(), which builds an empty or a full page
 * when the kind differs from what is up, and for a track goes on to refresh(), which rewrites
 * texts, icons and colours in place. The player's tick takes a shorter path past redraw(), to the
 * seek bar, the sleep countdown and the lyrics. The builders leave raw pointers to GTK-managed
 * widgets in members, so code that clears a container also resets the pointers into it. Work that
 * finishes later, such as an image load or a sheet, must check that the page or face it was
 * started for still stands.
 */
#include "app/music/player_page.h"

#include <algorithm>
#include <cmath>

#include "app/music/add_to_playlist.h"
#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/common.h"
#include "app/music/nav.h"
#include "app/music/pages/page_frame.h"
#include "app/music/queue_sheet.h"
#include "app/session.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/brand_palette.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/models/media_records.h"

namespace music {

namespace {

// An action of the row under the face: a 24 px icon over an 11 px label; the icon and
// the label are handed out for the page to rewrite.
KvTap* iconText(const std::string& icon, KvInk iconInk, const std::string& label, const std::string& name,
                const std::string& cls, std::function<void()> onTap, KvIcon** iconOut = nullptr,
                KvLabel** labelOut = nullptr) {
  // The name serves as both tooltip and accessible name, because the visible label may be blank or
  // only a count.
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class(cls);
  tap->set_tooltip_text(name);
  tap->get_accessible()->set_name(name);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  auto* i = Gtk::make_managed<KvIcon>(icon, 24, iconInk);
  auto* l = Gtk::make_managed<KvLabel>(label, brand::kvSans(11, {KvRole::secondary}));
  col->pack_start(*i, false, false);
  col->pack_start(*l, false, false);
  col->set_margin_start(10);
  col->set_margin_end(10);
  col->set_margin_top(4);
  col->set_margin_bottom(4);
  tap->add(*col);
  // The caller gets borrowed pointers: the widgets belong to the column inside the tap and go when
  // it goes.
  if (iconOut) *iconOut = i;
  if (labelOut) *labelOut = l;
  return tap;
}

// A sheet's title row and its choices, each closing with its value.
struct SheetRow {
  // The value is what the sheet closes with when the row is tapped; it is never displayed. An
  // empty subtitle leaves the tile without one.
  std::string value, title, subtitle;
  bool checked = false;
};
// Nothing here waits for an answer: the column is returned unparented, and a tap later closes the
// sheet through the copy of pick held by that row.
Gtk::Widget* choiceSheet(const std::string& title, const std::string& subtitle, const std::vector<SheetRow>& rows,
                         const Returns<std::string>& pick, const std::string& cls) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class(cls);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  head->set_margin_start(18);
  head->set_margin_top(14);
  head->set_margin_bottom(10);
  auto* t = Gtk::make_managed<KvLabel>(title, brand::kvSans(16, {KvRole::ink, 600}));
  t->align(0);
  head->pack_start(*t, false, false);
  if (!subtitle.empty()) {
    auto* s = Gtk::make_managed<KvLabel>(subtitle, brand::kvSans(12, {KvRole::secondary}));
    s->align(0);
    head->pack_start(*s, false, false);
  }
  col->pack_start(*head, false, false);
  col->pack_start(*kvDivider(), false, false);
  for (const SheetRow& r : rows) {
    KvListTileOpts o;
    if (!r.subtitle.empty()) o.subtitle = r.subtitle;
    if (r.checked) o.trailing = Gtk::make_managed<KvIcon>("check", 20, KvRole::accent);
    // The rows belong to the caller and may be gone by the time of a tap, so the handler owns a
    // copy of the value.
    const std::string v = r.value;
    o.onTap = [pick, v] { pick.close(v); };
    col->pack_start(*Gtk::make_managed<KvListTile>(r.title, o), false, false);
  }
  col->show_all();
  return col;
}

}  // namespace

// The player is held by reference and must outlive the page. Signals are connected only once root_
// exists, since the redraws they cause build into it. The first redraw is called directly, so the
// page has its content when the constructor returns.
MusicPlayerPage::MusicPlayerPage(const PageContext& ctx, MusicPlayer& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(ctx),
      player_(player),
      state_(std::make_shared<PlayerPageState>(player, nav::musicApi())),
      redraw_([this] { redraw(); }) {
  get_style_context()->add_class("music-player-page");
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  // The background: the blurred cover under 86 % of the page colour.
  auto* back = Gtk::make_managed<KvCanvas>(-1, -1, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                         const KvColors& p) {
    // blur_ is read at paint time, so a replaced or dropped cover needs no new widget, only
    // queue_draw().
    cover_blur::paint(cr->cobj(), blur_, w, h, p.page.red(), p.page.green(), p.page.blue());
  });
  back->get_style_context()->add_class("music-player-blur");
  stack->add(*back);
  root_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  stack->add_overlay(*root_);
  pack_start(*stack, true, true);
  // The state is told of the change before the redraw is asked for. What it reports later through
  // its own changed signal schedules a further redraw.
  changed_ = player_.changed.connect([this] {
    state_->syncLyrics();
    redraw_.schedule();
  });
  ticked_ = player_.ticked.connect([this] { tick(); });
  stateChanged_ = state_->changed.connect([this] { redraw_.schedule(); });
  state_->syncLyrics();
  show_all();
  redraw();
}

// The alive flag falls first: a loadBlur() still waiting holds its own copy of it and returns
// before touching a member. The connections are cut by hand because a sigc::connection does not
// disconnect when destroyed, and their handlers capture this. state_ can outlive the page, since
// like() keeps a copy of the pointer, so it is unmounted explicitly.
MusicPlayerPage::~MusicPlayerPage() {
  *alive_ = false;
  follow_.stop();
  afterPaint_.disconnect();
  changed_.disconnect();
  ticked_.disconnect();
  stateChanged_.disconnect();
  state_->unmount();
}

void MusicPlayerPage::routeUncovered() { redraw_.schedule(); }

// Shown::nothing matches neither branch, so the first call builds a page. Later calls with the
// same kind build nothing. A full page is followed at once by refresh(), which it needs because
// buildFull() leaves its labels blank.
void MusicPlayerPage::redraw() {
  const TrackRef t = player_.current();
  if (!t) {
    if (shown_ != Shown::empty) buildEmpty();
    return;
  }
  if (shown_ != Shown::full) buildFull();
  refresh(t);
}

// The running scroll and the pending frame callback are stopped before the widgets they work on
// are cleared. The pointers are then nulled one by one, because ticks keep coming while this page
// is up and test them to find out what exists.
void MusicPlayerPage::buildEmpty() {
  follow_.stop();
  afterPaint_.disconnect();
  kvClear(*root_);
  shown_ = Shown::empty;
  title_ = artist_ = likes_ = comments_ = quality_ = sleepLabel_ = seekLeft_ = seekRight_ = nullptr;
  face_ = nullptr;
  faceKey_.clear();
  likeTap_ = nullptr;
  likeIcon_ = sleepIcon_ = nullptr;
  mode_ = play_ = nullptr;
  centre_ = nullptr;
  seek_ = nullptr;
  lyricsScroll_ = nullptr;
  lyricsBox_ = nullptr;
  lyricRows_.clear();
  lyricLabels_.clear();
  styledLine_ = -1;
  KvPageOpts o;
  o.appBar = page_kit::backBar("播放");
  PageContext c = ctx_;
  auto* empty = Gtk::make_managed<KvEmpty>("还没有在放的歌", BrandArt::bowl, std::string("去听点什么"),
                                           [c] { detach(nav::openMusicHome(c)); });
  root_->pack_start(*Gtk::make_managed<KvPageScaffold>(*empty, o), true, true);
  // Forgetting the address does two things: a cover still loading no longer matches and is dropped
  // on arrival, and the same cover is loaded afresh if its track comes back.
  blurUrl_.clear();
  blur_.reset();
  root_->show_all();
  queue_draw();
}

// Lays out the parts and stores pointers to those that change; it reads no track. The title,
// artist, counts, times and face stay blank until refresh() runs.
void MusicPlayerPage::buildFull() {
  kvClear(*root_);
  shown_ = Shown::full;
  PageContext c = ctx_;
  MusicPlayer* p = &player_;
  auto* more = Gtk::make_managed<KvIconButton>(
      "more_horiz",
      [this, c, p] {
        // The track is looked up at tap time, as the button stays in place while tracks change.
        if (TrackRef t = p->current()) detach(common::showTrackMenu(c, *this, *p, t));
      },
      KvIconButtonOpts{.tooltip = "更多", .color = KvRole::ink});
  auto* bar = page_kit::backBar("", {more});
  // Transparent over the blur, no shadow.
  bar->get_style_context()->remove_class("kv-appbar");
  // The track's title with its artist under it.
  artist_ = Gtk::make_managed<KvLabel>("", brand::kvSans(11, {KvRole::secondary}));
  artist_->oneLine().align(0);
  // Without this the show_all() at the end would reveal an empty artist line; refresh() alone
  // decides whether it shows.
  artist_->set_no_show_all(true);
  title_ = mUnderTitle(*bar, *artist_);
  title_->setStyle(brand::kvSans(16, {KvRole::ink, 600}));
  title_->align(0);
  // The face has a window of its own, below its children: a press on the cover's own
  // window, or on the lyrics, comes up to it; the lyrics still scroll under the wheel.
  face_ = Gtk::make_managed<Gtk::EventBox>();
  face_->set_visible_window(true);
  face_->set_above_child(false);
  face_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  face_->get_style_context()->add_class("music-player-face");
  // A GTK 3 widget does not own the gestures made for it. The local reference ends with this
  // function, so a second one is stored on the widget below and deleted along with it.
  auto press = Gtk::GestureMultiPress::create(*face_);
  press->set_button(GDK_BUTTON_PRIMARY);
  // The handler only tells the state. The widgets are swapped when refreshFace() next finds a
  // different key.
  press->signal_released().connect([this](int, double, double) { state_->flipFace(); });
  // The gesture lives with the widget.
  face_->set_data("music-face-press", new Glib::RefPtr<Gtk::GestureMultiPress>(press),
                  [](void* d) { delete static_cast<Glib::RefPtr<Gtk::GestureMultiPress>*>(d); });
  // The new face has no child yet. An old key that happened to match would make refreshFace()
  // return early and leave it blank.
  faceKey_.clear();
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  body->pack_start(*face_, true, true);
  body->pack_start(*actions(), false, false);
  body->pack_start(*progress(), false, false);
  body->pack_start(*controls(), false, false);
  body->pack_start(*kvGap(8), false, false);
  body->pack_start(*bottomRow(), false, false);
  body->pack_start(*kvGap(10), false, false);
  KvPageOpts o;
  o.appBar = bar;
  auto* scaffold = Gtk::make_managed<KvPageScaffold>(*body, o);
  // The scaffold's own background would cover the blurred canvas that lies under root_.
  scaffold->get_style_context()->remove_class("kv-bg-page");
  root_->pack_start(*scaffold, true, true);
  root_->show_all();
}

// Expects the full page to be up: the widget pointers are used without tests, so redraw() is the
// one to call from elsewhere.
void MusicPlayerPage::refresh(const TrackRef& t) {
  // The cover address is compared, not the track, so two tracks in a row with one cover keep the
  // blur. A new address drops the old picture at once, and the background goes without one until
  // loadBlur() delivers; an empty address starts no load.
  if (t->cover != blurUrl_) {
    blurUrl_ = t->cover;
    blur_.reset();
    queue_draw();
    if (!t->cover.empty()) detach(loadBlur(t->cover));
  }
  title_->setText(t->title);
  // A track may have no artist record, or one with an empty name; both hide the line.
  const bool withArtist = t->artist && !t->artist->name.empty();
  artist_->setText(withArtist ? t->artist->name : "");
  artist_->set_visible(withArtist);
  refreshFace(t);

  const bool liked = t->liked;
  likeIcon_->setIcon(liked ? "favorite" : "favorite_border");
  likeIcon_->setColor(liked ? KvInk(KvRole::accent) : KvInk(KvRole::ink));
  likes_->setText(models::vCount(t->likes));
  likeTap_->set_tooltip_text(liked ? "取消喜欢" : "喜欢");
  likeTap_->get_accessible()->set_name(liked ? "取消喜欢" : "喜欢");
  comments_->setText(models::vCount(t->comments));

  const MusicMode m = player_.mode();
  mode_->icon().setIcon(modeIcon(m));
  mode_->set_tooltip_text(modeLabel(m));
  // These names must match the ones the two children are added under in controls().
  centre_->set_visible_child(player_.loading() ? "loading" : "play");
  const bool playing = player_.playing();
  play_->icon().setIcon(playing ? "pause" : "play_arrow");
  play_->set_tooltip_text(playing ? "暂停" : "播放");

  // Any quality other than "hq" reads as the standard one; pickQuality() places its check mark by
  // the same test.
  quality_->setText(player_.quality() == "hq" ? "高品质" : "标准");
  // Two kinds of timer light the icon: stop after this track, and stop at a set time.
  const bool sleeping = player_.sleepAfterTrack() || player_.sleepAt().has_value();
  const KvInk sleepInk = sleeping ? KvInk(KvRole::accent) : KvInk(KvRole::secondary);
  sleepIcon_->setColor(sleepInk);
  sleepLabel_->setText(sleepLabel(player_.sleepAfterTrack(), player_.sleepRemaining()));
  sleepLabel_->setStyle(brand::kvSans(12, {sleepInk}));

  // These come after refreshFace(), which may have replaced the lyric rows and reset styledLine_.
  // A new list thus gets its highlighted line in the same pass.
  updateSeek();
  restyleLines();
  followLyrics();
}

// The key holds what decides the face's widgets, with line breaks between the parts. For track "7"
// the lyrics key ends in "0" while no lines are there and in "42" once 42 lines have come, so the
// late lyrics get a new face.
void MusicPlayerPage::refreshFace(const TrackRef& t) {
  const Lyrics& l = state_->shownLyrics;
  const std::string key = state_->showLyrics
                              ? "lyrics\n" + state_->lyricsTrackId + "\n" + l.kind + "\n" + std::to_string(l.lines.size())
                              : "cover\n" + t->tid + "\n" + t->cover + "\n" + t->title;
  // A like, a pause or a new count leaves the key alone, so the lyrics keep their scroll position.
  if (key == faceKey_) return;
  faceKey_ = key;
  // Both may still be working on the old list, so they end before it is destroyed.
  follow_.stop();
  afterPaint_.disconnect();
  // Replacing the token lets go of the old one, and the weak copies held by the previous cover
  // face expire.
  built_ = std::make_shared<int>(0);
  kvClear(*face_);
  // lyricsFace() sets these again only when there are lines. On the cover, or with no lyrics, they
  // stay empty, and the restyle and follow steps return early.
  lyricsScroll_ = nullptr;
  lyricsBox_ = nullptr;
  lyricRows_.clear();
  lyricLabels_.clear();
  styledLine_ = -1;
  // An event box holds a single child, so the old face has to be cleared before this.
  face_->add(*(state_->showLyrics ? lyricsFace() : coverFace(t)));
  face_->show_all();
  if (lyricsScroll_) {
    // A new list starts at its top: the current line is found again, at once.
    state_->followedLine = -1;
    // The flag waits until followLyrics() finds the rows laid out, so a tick that comes too early
    // does not use up the jump.
    jumpNext_ = true;
    followAfterFrame();
  }
}

// The address is taken by value because the coroutine outlasts the call. After the wait the alive
// flag is tested first, since blurUrl_ is a member and may be gone. If cover A is still loading
// when the track changes to cover B, A arrives, differs from blurUrl_ and is dropped.
Task<void> MusicPlayerPage::loadBlur(std::string url) {
  const std::shared_ptr<bool> alive = alive_;
  Task<KvPixbuf> loading = net_image::load(net_image::kvNetImage(nav::musicResolve(url)));
  const KvPixbuf pic = co_await std::move(loading);
  if (!*alive || url != blurUrl_) co_return;
  // Once per cover: the blurred copy is kept while the cover stays.
  blur_ = cover_blur::blurred(pic.get());
  queue_draw();
}

// Can run while the empty page is up, so each step first checks that its own widgets exist.
void MusicPlayerPage::tick() {
  updateSeek();
  // The minutes left count down while the timer runs.
  if (sleepLabel_ && player_.sleepAt()) sleepLabel_->setText(sleepLabel(player_.sleepAfterTrack(), player_.sleepRemaining()));
  restyleLines();
  followLyrics();
}

// The cover cannot be made here, as its side is known only after layout. The area starts with an
// empty holder, and the size handler fills it.
Gtk::Widget* MusicPlayerPage::coverFace(const TrackRef& t) {
  // The cover's side follows the room it gets: the smallest of the width, the height
  // minus 40 and 320 (120 when that is not positive).
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  area->get_style_context()->add_class("music-player-cover-face");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  col->set_halign(Gtk::ALIGN_CENTER);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* holder = Gtk::make_managed<Gtk::Box>();
  holder->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*holder, false, false);
  auto* hint = Gtk::make_managed<KvLabel>("点封面看歌词", brand::kvSans(11, {KvRole::tertiary}));
  hint->align(0.5);
  col->pack_start(*hint, false, false);
  area->pack_start(*col, true, true);
  // The handlers below run long after this call, so they take copies and not the track reference.
  const std::string cover = t->cover, title = t->title;
  // Zero is never a computed side, so the first allocation always differs and makes a cover.
  auto side = std::make_shared<int>(0);
  // Held weakly: a strong copy in the handlers would keep the token alive, and the test for a
  // replaced face would never fire.
  const std::weak_ptr<int> built = built_;
  area->signal_size_allocate().connect([holder, cover, title, side, built](Gtk::Allocation& a) {
    // A 400 by 300 area gives min(400, 260, 320) = 260. One of 400 by 30 gives -10, which becomes
    // 120.
    int s = std::min({a.get_width(), a.get_height() - 40, 320});
    if (s <= 0) s = 120;
    // Adding the cover can bring on another allocation of the same size; stopping here keeps that
    // from rebuilding it over and over.
    if (s == *side) return;
    *side = s;
    // A new size is a new cover of that size, made after this layout.
    Glib::signal_idle().connect_once([holder, cover, title, s, built] {
      if (built.expired()) return;  // the face was rebuilt or the page closed
      kvClear(*holder);
      auto* c = Gtk::make_managed<MCover>(cover, title, s, 18);
      c->get_style_context()->add_class("music-player-cover");
      holder->pack_start(*c, false, false);
      holder->show_all();
    });
  });
  return area;
}

// Rows and labels are filled in step, one entry for each lyric line, so a line index from the
// state fits both vectors. A blank line still takes a place, with a null label.
Gtk::Widget* MusicPlayerPage::lyricsFace() {
  const Lyrics& l = state_->shownLyrics;
  if (l.empty()) {
    auto* none = Gtk::make_managed<KvLabel>("暂无歌词", brand::kvSans(14, {KvRole::secondary}));
    none->get_style_context()->add_class("music-player-no-lyrics");
    return none;
  }
  lyricsScroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With sideways scrolling off, the rows take the width of the view, and long lines wrap inside
  // it.
  lyricsScroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  lyricsScroll_->get_style_context()->add_class("music-player-lyrics");
  lyricsBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const LyricLine& line : l.lines) {
    KvLabel* label = nullptr;
    Gtk::Widget* row = nullptr;
    if (line.text.empty()) {
      // A blank line is a gap of half a row, lower than any text would be.
      row = Gtk::make_managed<Gtk::Box>();
    } else {
      label = Gtk::make_managed<KvLabel>(line.text, [] {
        // Keep this equal to the "off" style in restyleLines(), or a line would look different
        // once it had been the current one.
        TextStyle s = brand::kvSans(14, {KvRole::secondary});
        s.height = 1.4;
        return s;
      }());
      label->align(0.5);
      label->set_justify(Gtk::JUSTIFY_CENTER);
      label->set_line_wrap(true);
      label->set_margin_start(24);
      label->set_margin_end(24);
      row = label;
    }
    // The height is a minimum: a wrapped line can grow past it, which is why followLyrics() reads
    // real allocations.
    row->set_size_request(-1, lyricRowHeight(line));
    lyricsBox_->pack_start(*row, false, false);
    lyricRows_.push_back(row);
    lyricLabels_.push_back(label);
  }
  lyricsScroll_->add(*lyricsBox_);
  return lyricsScroll_;
}

void MusicPlayerPage::restyleLines() {
  if (lyricRows_.empty()) return;
  const int now = state_->currentLine();
  if (now == styledLine_) return;
  auto style = [](bool on) {
    TextStyle s = on ? brand::kvSans(16, {KvRole::accent, 600}) : brand::kvSans(14, {KvRole::secondary});
    s.height = 1.4;
    return s;
  };
  // Gives null for -1, for an index past the end and for a blank line, so both callers just skip
  // those.
  auto labelAt = [this](int i) -> KvLabel* { return i >= 0 && i < int(lyricLabels_.size()) ? lyricLabels_[size_t(i)] : nullptr; };
  if (KvLabel* l = labelAt(styledLine_)) l->setStyle(style(false));
  if (KvLabel* l = labelAt(now)) l->setStyle(style(true));
  styledLine_ = now;
}

void MusicPlayerPage::followAfterFrame() {
  // On the next frame, after its layout: the list then has its rows' places.
  afterPaint_.disconnect();
  Glib::RefPtr<Gdk::FrameClock> clock = get_frame_clock();
  if (!clock) return;  // not on screen: the first tick there follows
  // The handler disconnects itself before following, not after: followLyrics() may call
  // followAfterFrame() again, and a later disconnect would cut that new connection.
  afterPaint_ = clock->signal_paint().connect([this] {
    afterPaint_.disconnect();
    followLyrics();
  });
  // Connecting does not cause a frame. Without this request an idle page might not paint, and the
  // follow would wait.
  clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
}

// GTK 3 reports a height of 1 for a widget not yet allocated, hence the comparisons with 1. The
// box and its last row must both have a place before any offset is worked out.
void MusicPlayerPage::followLyrics() {
  // Rows without their places yet: the next tick or frame follows.
  const bool laidOut = lyricsBox_ && lyricsBox_->get_allocated_height() > 1 && !lyricRows_.empty() &&
                       lyricRows_.back()->get_allocated_height() > 1;
  const bool mapped = lyricsScroll_ && lyricsScroll_->get_mapped();
  // Only a mapped list asks for another frame; a hidden one would go on asking for nothing. It
  // returns with jumpNext_ untouched, so the jump still happens once the list is seen.
  if (mapped && !laidOut) followAfterFrame();
  if (!mapped || !laidOut) return;
  const bool jump = jumpNext_;
  jumpNext_ = false;
  // No value means there is nothing to scroll to. The index is also checked against the rows,
  // because a tick can come between a change of lyrics in the state and the redraw that rebuilds
  // the list.
  const std::optional<int> i = state_->followStep(true);
  if (!i || *i >= int(lyricRows_.size())) return;
  // The row's real place: blank lines are half as high as the others.
  const Gtk::Allocation row = lyricRows_[size_t(*i)]->get_allocation();
  // Both positions are measured in the same window, so subtracting the box's gives the row's
  // offset within the list.
  const Gtk::Allocation box = lyricsBox_->get_allocation();
  auto adj = lyricsScroll_->get_vadjustment();
  // The last argument is the furthest the list can scroll: with 1200 px of content in a 400 px
  // view, 800.
  const double target = lyricsFollowOffset(row.get_y() - box.get_y(), row.get_height(), adj->get_page_size(),
                                           adj->get_upper() - adj->get_page_size());
  // Starts from where the list stands now, so a scroll cut short by the next line carries on
  // without a leap.
  const double from = adj->get_value();
  follow_.stop();
  // 260 ms ease-out; a jump when motion is off or the list was just rebuilt.
  const KvMotion::ms time = jump ? KvMotion::ms(0) : motion::of(*lyricsScroll_, KvMotion::ms(260));
  // The step function holds its own reference to the adjustment and fixed end points; it reads no
  // page member.
  follow_.start(*lyricsScroll_, time,
                [adj, from, target](double t) { adj->set_value(from + (target - from) * curves::easeOutCubic(t)); },
                nullptr);
}

// The count labels start blank and are filled by refresh(). Apart from the like, the taps ask the
// player for its current track when pressed and do nothing if there is none.
Gtk::Widget* MusicPlayerPage::actions() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_homogeneous(true);
  row->set_margin_top(6);
  PageContext c = ctx_;
  MusicPlayer* p = &player_;
  likeTap_ = iconText("favorite_border", KvRole::ink, "", "喜欢", "music-player-like", [this] { detach(like()); },
                      &likeIcon_, &likes_);
  row->pack_start(*likeTap_, false, false);
  row->pack_start(*iconText(
                      "chat_bubble_outline", KvRole::ink, "", "评论", "music-player-comments",
                      [c, p] {
                        if (TrackRef t = p->current()) detach(nav::openMusicComments(c, t));
                      },
                      nullptr, &comments_),
                  false, false);
  row->pack_start(*iconText("playlist_add", KvRole::ink, "歌单", "加到歌单", "music-player-playlist",
                            [this, c, p] {
                              if (TrackRef t = p->current()) detach(add_to_playlist::addToPlaylistSheet(c, *this, {t->tid}));
                            }),
                  false, false);
  row->pack_start(*iconText("share", KvRole::ink, "分享", "分享", "music-player-share",
                            [this, c, p] {
                              if (TrackRef t = p->current()) detach(nav::shareMusic(c, *this, "track", t->tid, t->title));
                            }),
                  false, false);
  // The cells share one width; centring keeps a tap at its own size instead of stretching its
  // press area across the cell.
  for (Gtk::Widget* w : row->get_children()) w->set_halign(Gtk::ALIGN_CENTER);
  return row;
}

// The page can close during either wait, so what follows the first one uses only locals: s keeps
// the state alive, and watch tells whether the page is still there to show a message.
Task<void> MusicPlayerPage::like() {
  const WidgetWatch watch(*this);
  const std::shared_ptr<PlayerPageState> s = state_;
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  const bool in = co_await std::move(signing);
  // A refused login, or a page closed meanwhile, ends here with no like sent.
  if (!in || !watch.shown()) co_return;
  try {
    Task<void> liking = s->like();
    co_await std::move(liking);
  } catch (...) {
    // A failure becomes a toast on the page; with the page gone there is nowhere to show it and it
    // is dropped.
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

Gtk::Widget* MusicPlayerPage::progress() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_margin_start(18);
  row->set_margin_end(18);
  seekLeft_ = Gtk::make_managed<KvLabel>("", brand::kvSans(11, {KvRole::secondary}));
  // A minimum width on both time labels keeps the bar from shifting as the digits change.
  seekLeft_->set_size_request(44, -1);
  seekLeft_->align(0);
  seekRight_ = Gtk::make_managed<KvLabel>("", brand::kvSans(11, {KvRole::secondary}));
  seekRight_->set_size_request(44, -1);
  seekRight_->align(1);
  seek_ = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  seek_->get_style_context()->add_class("music-player-seek");
  // The bar works in fractions of its length: a small step is a hundredth, a large one a
  // twentieth.
  seek_->set_range(0, 1);
  seek_->set_increments(0.01, 0.05);
  seek_->set_draw_value(false);
  // The thumb moves the label only; the player hears of it when the thumb is let go.
  seek_->signal_change_value().connect(
      [this](Gtk::ScrollType, double v) {
        state_->dragTo(v);
        updateSeek();
        return false;
      },
      false);
  auto letGo = [this] {
    // A release with no drag under way, such as some unrelated key, has no dragValue and seeks
    // nowhere.
    if (state_->dragValue) detach(state_->release(*state_->dragValue));
  };
  // Both handlers run ahead of GTK's own and return false, so the bar still gets the event.
  seek_->signal_button_release_event().connect([letGo](GdkEventButton*) { letGo(); return false; }, false);
  seek_->signal_key_release_event().connect([letGo](GdkEventKey*) { letGo(); return false; }, false);
  row->pack_start(*seekLeft_, false, false);
  row->pack_start(*seek_, true, true);
  row->pack_start(*seekRight_, false, false);
  return row;
}

// Reached from ticks, refreshes and drags alike; with the empty page up there is no bar and it
// returns.
void MusicPlayerPage::updateSeek() {
  if (!seek_) return;
  const int64_t duration = player_.duration().count();
  // With no known duration there is nothing to seek in, so the bar is disabled.
  seek_->set_sensitive(duration > 0);
  // During a drag the thumb is left to the user; otherwise each tick would pull it back to the
  // playing position.
  if (!state_->dragValue) seek_->set_value(state_->seekValue());
  seekLeft_->setText(models::vDuration(state_->seekMs()));
  seekRight_->setText(models::vDuration(duration));
}

Gtk::Widget* MusicPlayerPage::controls() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_homogeneous(true);
  row->set_margin_start(12);
  row->set_margin_end(12);
  const std::shared_ptr<bool> alive = alive_;
  mode_ = Gtk::make_managed<KvIconButton>(modeIcon(player_.mode()),
                                          [this, alive] {
                                            // Changing the mode may set off other listeners, so
                                            // the handler checks its own copy of the alive flag
                                            // before it uses the page again for the toast.
                                            player_.cycleMode();
                                            if (*alive) common::vToast(*this, modeLabel(player_.mode()));
                                          },
                                          KvIconButtonOpts{.tooltip = modeLabel(player_.mode()), .color = KvRole::ink, .size = 24});
  mode_->get_style_context()->add_class("music-player-mode");
  row->pack_start(*mode_, false, false);
  row->pack_start(*Gtk::make_managed<KvIconButton>("skip_previous", [this] { detach(player_.prev()); },
                                                   KvIconButtonOpts{.tooltip = "上一首", .color = KvRole::ink, .size = 34}),
                  false, false);
  // The centre: a spinner while a track starts, else the round play / pause button.
  centre_ = Gtk::make_managed<Gtk::Stack>();
  // The same side as the disc, so switching to the smaller spinner does not move the row.
  centre_->set_size_request(62, 62);
  centre_->set_halign(Gtk::ALIGN_CENTER);
  centre_->set_valign(Gtk::ALIGN_CENTER);
  auto* spin = Gtk::make_managed<Gtk::Spinner>();
  spin->start();
  spin->set_size_request(28, 28);
  spin->set_halign(Gtk::ALIGN_CENTER);
  spin->set_valign(Gtk::ALIGN_CENTER);
  spin->get_style_context()->add_class("music-player-loading");
  centre_->add(*spin, "loading");
  auto* round = Gtk::make_managed<Gtk::Overlay>();
  auto* disc = Gtk::make_managed<KvCanvas>(62, 62, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p) {
    cr->set_source_rgba(p.accent.red(), p.accent.green(), p.accent.blue(), p.accent.alpha());
    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
    cr->fill();
  });
  round->add(*disc);
  // The button draws in the page colour to stand out on the accent disc. Its icon is not switched
  // here: refresh() sets it from the player's state.
  play_ = Gtk::make_managed<KvIconButton>("play_arrow", [this] { detach(player_.toggle()); },
                                          KvIconButtonOpts{.tooltip = "播放", .color = KvRole::page, .size = 34});
  play_->get_style_context()->add_class("music-player-toggle");
  play_->set_halign(Gtk::ALIGN_CENTER);
  play_->set_valign(Gtk::ALIGN_CENTER);
  round->add_overlay(*play_);
  centre_->add(*round, "play");
  row->pack_start(*centre_, false, false);
  row->pack_start(*Gtk::make_managed<KvIconButton>("skip_next", [this] { detach(player_.next()); },
                                                   KvIconButtonOpts{.tooltip = "下一首", .color = KvRole::ink, .size = 34}),
                  false, false);
  row->pack_start(*Gtk::make_managed<KvIconButton>("queue_music", [this] { detach(queue_sheet::showMusicQueue(*this, player_)); },
                                                   KvIconButtonOpts{.tooltip = "播放队列", .color = KvRole::ink, .size = 24}),
                  false, false);
  for (Gtk::Widget* w : row->get_children()) w->set_halign(Gtk::ALIGN_CENTER);
  return row;
}

Gtk::Widget* MusicPlayerPage::bottomRow() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_halign(Gtk::ALIGN_CENTER);
  // The icon and label come back through references, so a call can write straight into the members
  // that refresh() updates later.
  auto textButton = [](const std::string& icon, const std::string& cls, std::function<void()> onTap, KvIcon*& iconOut,
                       KvLabel*& labelOut) {
    auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
    tap->get_style_context()->add_class(cls);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    iconOut = Gtk::make_managed<KvIcon>(icon, 18, KvRole::secondary);
    labelOut = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::secondary}));
    line->pack_start(*iconOut, false, false);
    line->pack_start(*labelOut, false, false);
    line->set_margin_start(8);
    line->set_margin_end(8);
    line->set_margin_top(4);
    line->set_margin_bottom(4);
    tap->add(*line);
    return tap;
  };
  // Only a place for the helper to write to: the quality icon never changes colour, so no member
  // keeps it.
  KvIcon* qualityIcon = nullptr;
  row->pack_start(*textButton("equalizer", "music-player-quality", [this] { detach(pickQuality()); }, qualityIcon, quality_),
                  false, false);
  row->pack_start(*textButton("bedtime", "music-player-sleep", [this] { detach(pickSleep()); }, sleepIcon_, sleepLabel_),
                  false, false);
  return row;
}

// The player pointer is copied to a local because the page may be destroyed while the sheet is
// open; nothing after the wait goes through this.
Task<void> MusicPlayerPage::pickQuality() {
  Returns<std::string> pick;
  const std::string q = player_.quality();
  MusicPlayer* p = &player_;
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(*this, pick, [pick, q] {
    return choiceSheet("音质", "",
                       {{"std", "标准", "AAC 128k,省流量", q != "hq"},
                        {"hq", "高品质", "AAC 256k;这首没有高品质档时自动用标准", q == "hq"}},
                       pick, "music-quality-sheet");
  });
  // Empty when the sheet closes without a choice; the quality then stays as it is.
  const std::optional<std::string> v = co_await std::move(sheet);
  // The player hears of the choice even when the page has gone.
  if (v) co_await p->setQuality(*v);
}

// The time left and the after-track flag are read once, before the sheet opens, so its subtitle
// does not count down.
Task<void> MusicPlayerPage::pickSleep() {
  const WidgetWatch watch(*this);
  Returns<std::string> pick;
  const std::optional<kv_clock::Duration> left = player_.sleepRemaining();
  const bool afterTrack = player_.sleepAfterTrack();
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(*this, pick, [pick, left, afterTrack] {
    std::vector<SheetRow> rows;
    // The values are minutes as text, turned back into a number after the sheet closes. These rows
    // carry no check mark; a running timer shows in the subtitle instead.
    for (const char* m : {"15", "30", "60"}) rows.push_back({m, std::string(m) + " 分钟后", ""});
    rows.push_back({"track", "播完这首再停", "", afterTrack});
    rows.push_back({"off", "不定时", ""});
    return choiceSheet("定时关闭", left ? sleepLeftText(*left) : "", rows, pick, "music-sleep-sheet");
  });
  MusicPlayer* p = &player_;
  const std::optional<std::string> v = co_await std::move(sheet);
  // Unlike the quality, a choice made after the page has gone is dropped. One test is enough for
  // the toasts below, as there is no further wait before them.
  Gtk::Widget* shown = watch.shown();
  if (!v || !shown) co_return;
  if (*v == "off") {
    p->setSleepTimer(std::nullopt);
    common::vToast(*shown, "已取消定时");
  } else if (*v == "track") {
    p->setSleepAfterTrack();
    common::vToast(*shown, "这首播完就停");
  } else {
    // "15" parses to 15 minutes; the 30 stands only if the text is not a number.
    int minutes = 30;
    try {
      minutes = std::stoi(*v);
    } catch (...) {
    }
    p->setSleepTimer(std::chrono::minutes(minutes));
    common::vToast(*shown, std::to_string(minutes) + " 分钟后停");
  }
}

}  // namespace music
