/*
 * Builds one genre's paged track list, and a search page whose body swaps between past searches
 * and results. In the search page, typing and submitting both go through state_, and draw() then
 * compares that state with shown_ to decide whether the body must be rebuilt. The results body
 * holds four tabs, built on first selection, with a pager apiece. Row-building callbacks share
 * those pagers, so the owning widget ends them with dispose() in its destructor.
 */
#include "app/music/pages/genre_search_pages.h"

#include <array>

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/music/player/music_player.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/media_records.h"

namespace music {

namespace {

TrackRef trackRefOf(const TrackRef& t) { return t; }
template <class T>
T same(const T& v) {
  return v;
}

// The four result lists of one query; each loads when its tab first shows. Their items
// come typed from the call: a bad field is the list's error with its retry.
class SearchResults : public Gtk::Box {
 public:
  SearchResults(const PageContext& ctx, MusicPlayer& player, std::string q)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), q_(std::move(q)) {
    get_style_context()->add_class("music-search-results");
    std::vector<std::string> labels;
    for (const SearchType& t : kSearchTypes) labels.emplace_back(t.label);
    bar_ = Gtk::make_managed<KvTabBar>(labels, 0, [this](int i) { select(i); });
    pack_start(*bar_, false, false);
    pack_start(stack_, true, true);
    // Must come last: select() moves the bar's mark and adds to the stack, and the first tab's
    // list loads only through this call.
    select(0);
  }
  // Each pager has its own item type, so results() stores plain closures here that dispose them
  // without naming the type. Tabs that were never opened have left none.
  ~SearchResults() override {
    for (auto& dispose : disposers_) dispose();
  }

 private:
  // Runs for the first tab at construction and later from the bar's callback. The index i selects
  // the kSearchTypes entry, the built_ flag and the branch in listOf(), so these must keep one
  // order.
  void select(int i) {
    if (bar_) bar_->setSelected(i);
    const std::string name = kSearchTypes[i].type;
    if (!built_[static_cast<size_t>(i)]) {
      built_[static_cast<size_t>(i)] = true;
      Gtk::Widget* list = listOf(i);
      // GtkStack switches only to a child that is itself visible, so the list is shown before
      // set_visible_child() names it.
      list->show_all();
      stack_.add(*list, name);
    }
    stack_.set_visible_child(name);
  }

  // The callbacks outlive this call, so they capture the api pointer and copies of the query and
  // context, not locals by reference. Index 3 has no test of its own: it is what remains after 0,
  // 1 and 2.
  Gtk::Widget* listOf(int i) {
    MusicApi* api = &nav::musicApi();
    const std::string q = q_;
    PageContext c = ctx_;
    if (i == 0) {
      MusicPlayer* p = &player_;
      return results<TrackRef>(
          i, [api, q](int64_t page) { return api->searchTracks(q, page); },
          [c, p](const Tracks& all, size_t k) -> Gtk::Widget* {
            return Gtk::make_managed<MTrackTile>(c, *p, all.at(k), all, "search");
          },
          [](const TrackRef& t) { return t->tid; });
    }
    if (i == 1)
      return results<MArtist>(
          i, [api, q](int64_t page) { return api->searchArtists(q, page); },
          [c](const std::vector<MArtist>& all, size_t k) -> Gtk::Widget* {
            const MArtist& a = all.at(k);
            return Gtk::make_managed<MArtistTile>(c, a.aid, a.name, a.avatar, artistLine(a.fans, a.trackCount));
          },
          nullptr);
    if (i == 2)
      return results<MRelease>(
          i, [api, q](int64_t page) { return api->searchReleases(q, page); },
          [c](const std::vector<MRelease>& all, size_t k) { return mReleaseRow(c, all.at(k), releaseRowLine(all.at(k), true)); },
          nullptr);
    return results<MPlaylist>(
        i, [api, q](int64_t page) { return api->searchPlaylists(q, page); },
        [c](const std::vector<MPlaylist>& all, size_t k) { return mPlaylistRow(c, all.at(k), playlistRowLine(all.at(k)), false); },
        nullptr);
  }

  // One tab's paged list; rows keyed by `key`, or by place when none is given.
  template <class T>
  Gtk::Widget* results(int i, std::function<Task<VPage<T>>(int64_t)> load,
                       std::function<Gtk::Widget*(const std::vector<T>&, size_t)> row,
                       std::function<std::string(const T&)> key) {
    auto pager = CursorPager<T>::create(pageNumberLoader<T, T>(std::move(load), &same<T>));
    disposers_.push_back([pager] { pager->dispose(); });
    PagedListOpts o;
    o.emptyText = searchEmptyText(q_, kSearchTypes[i].label);
    // Without a key function a row is known by its place, so the third row gets the key "2".
    // Tracks use their tid instead.
    o.itemKey = [pager, key](size_t k) {
      return lazy_list::RowKey{key ? key(pager->items().at(k)) : std::to_string(k)};
    };
    o.itemBuilder = [pager, row](size_t k) { return row(pager->items(), k); };
    detach(pager->refresh());
    return Gtk::make_managed<PagedListView>(pager, o);
  }

  PageContext ctx_;
  MusicPlayer& player_;
  std::string q_;
  KvTabBar* bar_ = nullptr;
  Gtk::Stack stack_;
  std::array<bool, 4> built_{};
  std::vector<std::function<void()>> disposers_;
};

}  // namespace

MusicGenrePage::MusicGenrePage(const PageContext& ctx, MusicPlayer& player, std::string key, std::string name)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  MusicApi* api = &nav::musicApi();
  pager_ = CursorPager<TrackRef>::create(pageNumberLoader<TrackRef, TrackRef>(
      [api, key](int64_t page) { return api->genreTracks(key, page); }, &trackRefOf));
  const std::string context = "genre:" + key;
  MusicPlayer* p = &player;
  auto pager = pager_;
  play_ = Gtk::make_managed<KvIconButton>(
      "play_circle",
      [pager, p, context] {
        if (pager->count() > 0) detach(p->playContext(pager->items(), context));
      },
      KvIconButtonOpts{.tooltip = "播放全部", .color = KvRole::ink});
  play_->get_style_context()->add_class("music-play-all");
  PagedListOpts o;
  o.emptyText = "「" + name + "」下还没有歌";
  PageContext c = ctx;
  o.itemKey = [pager](size_t i) { return lazy_list::RowKey{pager->items().at(i)->tid}; };
  o.itemBuilder = [pager, c, p, context](size_t i) -> Gtk::Widget* {
    return Gtk::make_managed<MTrackTile>(c, *p, pager->items().at(i), pager->items(), context,
                                         MTrackTileOpts{.rankLine = true});
  };
  auto* list = Gtk::make_managed<PagedListView>(pager_, o);
  mFrame(*this, name, {play_}, *list);
  // The button starts disabled because nothing is loaded, and each notice from the pager works it
  // out again. The listener is connected before refresh() so that the first load's notice isn't
  // missed.
  pager_->notifier().connect([this] { play_->set_sensitive(playAllEnabled()); });
  play_->set_sensitive(false);
  detach(pager_->refresh());
}

MusicGenrePage::~MusicGenrePage() { pager_->dispose(); }

bool MusicGenrePage::playAllEnabled() const { return pager_->count() > 0; }

MusicSearchPage::MusicSearchPage(const PageContext& ctx, MusicPlayer& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), player_(player), state_(ctx.prefs()) {
  get_style_context()->add_class("music-search-page");
  field_ = Gtk::make_managed<KvField>("搜歌曲、歌手、专辑、歌单", true);
  field_->set_has_frame(false);
  field_->property_input_purpose() = Gtk::INPUT_PURPOSE_FREE_FORM;
  field_->signal_activate().connect([this] { submit(field_->get_text()); });
  // set_text() emits this signal too, so filling_ keeps submit()'s own write from being taken for
  // typing. Results stay up while state_ still holds a query, and the history returns once
  // edited() leaves it empty.
  field_->signal_changed().connect([this] {
    if (filling_) return;
    state_.edited(field_->get_text());
    if (state_.query().empty() && shown_ != 0) draw();
  });
  auto* go = kvButton("搜索", "text", [this] { submit(field_->get_text()); });
  go->get_style_context()->add_class("music-search-go");
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  Gtk::Widget* bar = mFrame(*this, "", {go}, *body_);
  if (auto* row = dynamic_cast<Gtk::Box*>(bar)) {
    row->pack_start(*field_, true, true);
    // Places the field second in the bar's row. mFrame() has already run show_all(), so the field
    // added afterwards needs its own show().
    row->reorder_child(*field_, 1);
    field_->show();
  }
  // The bar's row is taller than a field: centred, not stretched to the window's edge.
  field_->set_valign(Gtk::ALIGN_CENTER);
  go->set_valign(Gtk::ALIGN_CENTER);
  state_.loadHistory();
  draw();
  // The field can take the focus only once the page is on the window.
  field_->signal_map().connect([this] { field_->grab_focus(); });
}

// An empty optional from the state ends the call with field and body untouched. Otherwise the
// field takes the text the state returned, which is how a tapped history chip comes to appear
// there.
void MusicSearchPage::submit(const std::string& text) {
  const std::optional<std::string> q = state_.submit(text);
  if (!q) return;
  filling_ = true;
  field_->set_text(*q);
  filling_ = false;
  draw();
}

// shown_ starts at UINT64_MAX, which stands for neither view, so the first call builds the body.
// Afterwards an equal value returns early and keeps the tabs with their loaded pages: with shown_
// at 3, a searches() of 3 changes nothing and 4 builds new results.
void MusicSearchPage::draw() {
  // 0 stands for the history view.
  const uint64_t want = state_.query().empty() ? 0 : state_.searches();
  if (want == shown_) return;
  shown_ = want;
  kvClear(*body_);
  body_->pack_start(*(want == 0 ? historyView() : resultsView()), true, true);
  body_->show_all();
}

Gtk::Widget* MusicSearchPage::historyView() {
  auto* col = mColumn(16, 10);
  col->set_margin_top(14);
  col->get_style_context()->add_class("music-search-history");
  if (state_.history().empty()) {
    col->pack_start(*mText("搜歌名、歌手名、专辑名或者歌单名", 13, true), false, false);
    return col;
  }
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  head->pack_start(*Gtk::make_managed<KvLabel>("搜索历史", brand::kvSans(15, {KvRole::ink, 600})), false, false);
  auto* clear = kvButton("清空", "text", [this] {
    state_.clearHistory();
    // The history view is already up, so want and shown_ would both be 0 and draw() would return
    // early; this value forces the view to be built again without the chips.
    shown_ = UINT64_MAX;
    draw();
  });
  clear->get_style_context()->add_class("music-search-clear");
  head->pack_end(*clear, false, false);
  col->pack_start(*head, false, false);
  auto* chips = Gtk::make_managed<KvWrapBox>(8);
  for (const std::string& h : state_.history()) {
    KvChipOpts o;
    o.onTap = [this, h] { submit(h); };
    auto* chip = Gtk::make_managed<KvChip>(h, o);
    chip->get_style_context()->add_class("music-search-chip");
    chips->add(*chip);
  }
  col->pack_start(*chips, false, false);
  return col;
}

Gtk::Widget* MusicSearchPage::resultsView() { return Gtk::make_managed<SearchResults>(ctx_, player_, state_.query()); }

}  // namespace music
