/*
 * Shows a chat's shared media in tabs, each a lazily built list that loads more as its end nears.
 * SharedMediaPage creates a MediaTab when its tab is first picked and keeps it. The tab's
 * MediaTabState holds the items, and redraw() follows its changes by swapping the body or
 * appending rows. Rows whose media has no resolved address yet are noted in unsignedRows_, and
 * refreshSigned() rebuilds those that have since become ready. In the photo grid one list row
 * covers columns_ items, so row numbers hold only for the current column count.
 */
#include "app/chat/pages/media/shared_media_page.h"

#include <cmath>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/media/media_viewer.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_save.h"
#include "app/chat/ui/media_views.h"
#include "app/chat/ui/voice_view.h"
#include "runtime/lazy_list.h"
#include "runtime/url_launcher.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace shared_media_page {

namespace {
constexpr int kMaxCell = 130;
constexpr int kGap = 2;
// Before the tab knows its width, it lays the grid out for the page's widest.
constexpr int kDefaultWidth = 720;

KvPageOpts withBar() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("图片、文件和链接");
  o.maxWidth = 720;
  return o;
}

// The page constructor casts body() back to Gtk::Box to pack into it, so this must stay a Box.
Gtk::Box* pageBody() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->show();
  return box;
}

// A 1-pixel line in the hairline colour.
class Hairline : public Gtk::DrawingArea {
 public:
  Hairline() { set_size_request(-1, 1); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColor c = kv_style::paletteOf(*this).hairline;
    cr->set_source_rgba(c.red(), c.green(), c.blue(), c.alpha());
    cr->paint();
    return true;
  }
};

// Columns of cells at most 130 wide, 2 apart, with 2 around.
int columnsFor(int width) { return std::max(1, int(std::ceil(double(width - kGap) / (kMaxCell + kGap)))); }
// Takes off the columns + 1 gaps and rounds down. At width 720, columnsFor gives ceil(718 / 132) =
// 6 and the cell is (720 - 14) / 6 = 117. The lower bound of 1 in both functions covers tiny
// widths and keeps the column count usable as a divisor.
int cellFor(int width, int columns) { return std::max(1, (width - kGap * (columns + 1)) / columns); }
}  // namespace

// ---- SharedMediaPage ----

SharedMediaPage::SharedMediaPage(const PageContext& ctx, int64_t id)
    : KvPageScaffold(*pageBody(), withBar()), chatId(id), ctx_(ctx) {
  std::vector<std::string> labels;
  for (const TabSpec& t : kTabs) labels.emplace_back(t.label);
  bar_ = Gtk::make_managed<KvTabBar>(labels, 0, [this](int i) { select(i); });
  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_vexpand(true);
  stack_->set_hexpand(true);
  swipe_ = Gtk::GestureSwipe::create(*stack_);
  // Rows that take taps stop a press bubbling up: watch it on the way down instead.
  swipe_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    // A swipe counts at a horizontal speed of 600 or more that is at least twice the vertical one:
    // (-800, 300) changes the tab, (-800, 500) is left as scrolling.
    if (std::abs(vx) < 600 || std::abs(vx) < 2 * std::abs(vy)) return;
    // A leftward swipe has a negative vx and goes to the next tab; past either end nothing
    // happens.
    const int next = selected_ + (vx < 0 ? 1 : -1);
    if (next >= 0 && next < int(kTabs.size())) select(next);
  });
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*bar_, false, false);
  column->pack_start(*stack_, true, true);
  column->show_all();
  static_cast<Gtk::Box&>(body()).pack_start(*column, true, true);
  // Must come last: select() uses both bar_ and stack_.
  select(0);
}

void SharedMediaPage::select(int i) {
  if (i < 0 || i >= int(kTabs.size())) return;
  selected_ = i;
  // Each tab is built, and starts loading, only when first selected; later visits reuse it with
  // the items it has.
  if (!tabs_[size_t(i)]) {
    auto* tab = Gtk::make_managed<MediaTab>(ctx_, chatId, kTabs[size_t(i)].kind);
    tabs_[size_t(i)] = tab;
    stack_->add(*tab, kTabs[size_t(i)].kind);
    // Gtk::Stack does not switch to a hidden child, so the tab is shown before
    // set_visible_child().
    tab->show();
  }
  stack_->set_visible_child(*tabs_[size_t(i)]);
  // A swipe changes the tab without going through the bar, so the bar is brought into step here.
  if (bar_->selected() != i) bar_->setSelected(i);
}

// ---- MediaTab ----

MediaTab::MediaTab(const PageContext& ctx, int64_t chatId, const std::string& kind)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(MediaTabState::create(chatId, kind)) {
  set_vexpand(true);
  state_->changed.connect([this] { redraw_.schedule(); });
  // The grid's viewer saves only in a chat known not to be protected: fetch one not held.
  auto& store = chat::ChatStore::instance();
  if (kind == "photo" && !store.chats.find(chatId)) detach(store.refreshChat(chatId));
  storeChanged_ = store.changed.connect([this] {
    // The store changes for many reasons; only rows still waiting for an address make it worth a
    // pass.
    if (!unsignedRows_.empty()) signedRedraw_.schedule();
  });
  // Drawn before loading starts, so the tab has a body from the beginning.
  redraw();
  detach(state_->load());
}

MediaTab::~MediaTab() {
  // The store is shared and outlives the tab, so the handler capturing this must be cut off here.
  storeChanged_.disconnect();
  state_->unmount();
}

void MediaTab::refreshSigned() {
  if (!list_) return;
  const bool grid = state_->kind() == "photo";
  const auto& items = state_->items();
  auto signedNow = [&](size_t k) {
    // Positions past the end and items without media count as ready, otherwise a short last row
    // would wait forever.
    return k >= items.size() || !items[k] || items[k]->media.empty() || media_views::resolvedMedia(items[k]->media.front());
  };
  // The set is taken out first because rebuilding a row can insert into unsignedRows_, which must
  // not change under the loop.
  for (size_t r : std::exchange(unsignedRows_, {})) {
    bool ready = true;
    if (grid) {
      // With 6 columns, row 2 covers items 12 to 17; the row is rebuilt only once all of them are
      // ready.
      for (size_t k = r * size_t(columns_); k < (r + 1) * size_t(columns_); ++k) ready = ready && signedNow(k);
    } else {
      ready = signedNow(r);
    }
    if (!ready) unsignedRows_.insert(r);
    else if (r < list_->rowCount()) list_->updateRow(r);
  }
}

bool MediaTab::savingAllowed() const {
  // A chat the store does not hold yet counts as not allowed. openViewer() asks again at each
  // opening, so the answer is not fixed when the tab is built.
  const chat::ChatPtr* held = chat::ChatStore::instance().chats.find(state_->chatId());
  return held && *held && media_save::savingAllowed(state_->chatId());
}

size_t MediaTab::rowCount() const {
  const size_t n = state_->items().size();
  if (state_->kind() != "photo") return n;
  // Rounds up, so 14 items in 6 columns make (14 + 5) / 6 = 3 rows. columns_ must be set before
  // this is called for a grid.
  return (n + size_t(columns_) - 1) / size_t(columns_);
}

void MediaTab::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Box::on_size_allocate(a);
  if (state_->kind() != "photo" || a.get_width() == width_) return;
  width_ = a.get_width();
  // Many width changes leave columns and cell size as they were, and then the rows can stay.
  if (columnsFor(width_) == columns_ && cellFor(width_, columns_) == cell_) return;
  // A new width lays the grid out again, after this allocation.
  idle::once(life_.guard(), [this] {
    columns_ = columnsFor(width_);
    cell_ = cellFor(width_, columns_);
    if (list_) {
      // The noted row numbers belong to the old column count, so they are dropped before the rows
      // are laid out anew.
      unsignedRows_.clear();
      list_->setRowCount(rowCount());
      listedItems_ = state_->items().size();
    }
  });
}

void MediaTab::redraw() {
  using Shows = MediaTabState::Shows;
  const Shows shows = state_->shows();
  if (shows == Shows::items && shown_ == Shows::items && list_) {
    // Items are only appended: add the new rows (and fill a grid's last row).
    const size_t had = listedItems_;
    listedItems_ = state_->items().size();
    const size_t rowsBefore = list_->rowCount(), rowsNow = rowCount();
    // Going from 14 to 20 items in 6 columns, row 2 held only two tiles and is rebuilt, then row 3
    // is inserted. With 12 items before, the last row was full and is left alone.
    if (state_->kind() == "photo" && rowsBefore > 0 && had % size_t(columns_) != 0) list_->updateRow(rowsBefore - 1);
    if (rowsNow > rowsBefore) list_->insertRows(rowsBefore, rowsNow - rowsBefore);
    return;
  }
  if (shows == shown_ && body_) return;
  shown_ = shows;
  if (body_) remove(*body_);
  // list_ points at the body just removed, so it must not outlive it. The noted rows go too,
  // before buildList() can note new ones.
  list_ = nullptr;
  unsignedRows_.clear();
  switch (shows) {
    case Shows::error:
      body_ = Gtk::make_managed<KvError>(state_->error()->message, [this] { detach(state_->load()); });
      break;
    case Shows::items:
      body_ = buildList();
      break;
    case Shows::spinner:
      body_ = page_kit::spinner();
      break;
    case Shows::empty: {
      auto* none = Gtk::make_managed<KvLabel>("还没有", brand::kvSans(14, {.color = KvRole::secondary}));
      none->set_halign(Gtk::ALIGN_CENTER);
      none->set_valign(Gtk::ALIGN_CENTER);
      body_ = none;
      break;
    }
  }
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  body_->show_all();
}

Gtk::Widget* MediaTab::buildList() {
  const bool grid = state_->kind() == "photo";
  // The first list may be built before any allocation; the guessed width gives rowCount() a
  // nonzero divisor, and on_size_allocate() corrects it later.
  if (grid && columns_ == 0) {
    const int width = width_ > 0 ? width_ : kDefaultWidth;
    columns_ = columnsFor(width);
    cell_ = cellFor(width, columns_);
  }
  listedItems_ = state_->items().size();
  auto* list = Gtk::make_managed<lazy_list::LazyList>(
      rowCount(), [this, grid](size_t i) { return grid ? gridRow(i) : listRow(i); }, grid ? cell_ + kGap : 72);
  list->setEndThreshold(kEndDistance);
  // A weak pointer keeps the list from holding the state alive; once the state is gone, the answer
  // is that no more will come.
  list->moreMayCome = [s = std::weak_ptr<MediaTabState>(state_)] {
    auto state = s.lock();
    return state && state->more();
  };
  list->reachedEnd.connect([this] { detach(state_->load()); });
  list_ = list;
  return list;
}

Gtk::Widget* MediaTab::gridRow(size_t row) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGap);
  box->set_margin_start(kGap);
  box->set_margin_top(kGap);
  // Only the last row gets a gap below, and only when nothing more will load, since otherwise
  // another row may follow it.
  if ((row + 1) * size_t(columns_) >= state_->items().size() && !state_->more()) box->set_margin_bottom(kGap);
  const auto& items = state_->items();
  for (size_t k = row * size_t(columns_); k < std::min(items.size(), (row + 1) * size_t(columns_)); ++k) {
    const chat::MessagePtr& m = items[k];
    // One unresolved tile is enough to note the whole row, as rows are rebuilt whole.
    if (m && !m->media.empty() && !media_views::resolvedMedia(m->media.front())) unsignedRows_.insert(row);
    if (!m || m->media.empty()) {
      // An empty cell holds the place, so the tiles after it stay in their columns.
      auto* blank = Gtk::make_managed<Gtk::Box>();
      blank->set_size_request(cell_, cell_);
      box->pack_start(*blank, false, false);
      continue;
    }
    auto* tile = Gtk::make_managed<chat::MediaTile>(m, m->media.front(), double(cell_), std::make_pair(cell_, cell_),
                                                    [this, m] { openViewer(m); }, 0.0);
    box->pack_start(*tile, false, false);
  }
  box->show_all();
  return box;
}

Gtk::Widget* MediaTab::listRow(size_t i) {
  // Copied rather than referenced, so the row's callbacks keep the message whatever happens to the
  // item list.
  const chat::MessagePtr m = state_->items()[i];
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (i > 0) column->pack_start(*Gtk::make_managed<Hairline>(), false, false);
  const std::string subtitle = rowSubtitle(*m);
  Gtk::Widget* row = nullptr;
  if (state_->kind() == "file") {
    const int64_t size = m->media.empty() ? 0 : m->media.front().size;
    KvListTileOpts o{.icon = "insert_drive_file", .subtitle = format::fileSize(size) + " · " + subtitle};
    // A message without media still gets a row, with size 0 and no tap action.
    if (!m->media.empty()) {
      o.onTap = [this, media = m->media.front()] {
        detach(media_save::openChatFile(ctx_, life_.guard(), media, media_save::metaOf(state_->chatId())));
      };
    }
    row = Gtk::make_managed<KvListTile>(fileTitle(*m), o);
    gestures::onLongPress(*row, [this, m] { openAt(*m); });
  } else if (state_->kind() == "link") {
    const std::vector<std::string> addresses = linkAddresses(*m);
    KvListTileOpts o{.icon = "link", .subtitle = subtitle, .titleInk = KvRole::blue};
    // Only the first address is shown and opened; with none, the row shows the message text and
    // takes no tap.
    if (!addresses.empty()) o.onTap = [this, a = addresses.front()] { openLink(a); };
    row = Gtk::make_managed<KvListTile>(addresses.empty() ? m->text : addresses.front(), o);
    gestures::onLongPress(*row, [this, m] { openAt(*m); });
  } else {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->set_margin_start(18);
    box->set_margin_end(18);
    box->set_margin_top(10);
    box->set_margin_bottom(10);
    if (!m->media.empty()) {
      std::optional<std::string> url;
      // Without a resolved address the voice view is built with no url, and the row is noted for
      // refreshSigned() to rebuild.
      if (auto r = media_views::resolvedMedia(m->media.front())) url = r->url;
      else unsignedRows_.insert(i);
      auto* voice = Gtk::make_managed<chat::VoiceView>(m->media.front(), url, KvRole::ink, KvRole::accent);
      voice->set_halign(Gtk::ALIGN_START);
      box->pack_start(*voice, false, false);
    }
    auto* sub = Gtk::make_managed<KvLabel>(subtitle, brand::kvSans(12, {.color = KvRole::secondary}));
    sub->set_halign(Gtk::ALIGN_START);
    box->pack_start(*sub, false, false);
    row = box;
  }
  column->pack_start(*row, false, false);
  column->show_all();
  return column;
}

void MediaTab::openViewer(const chat::MessagePtr& tapped) {
  // Skips the items gridRow() drew as blanks. The viewer gets its own list, so items loaded later
  // do not join an open viewer.
  std::vector<chat::MessagePtr> withMedia;
  for (const auto& m : state_->items())
    if (m && !m->media.empty()) withMedia.push_back(m);
  detach(media_viewer::openMediaViewer(ctx_.top(), tapped, std::move(withMedia), savingAllowed()));
}

// Reached by a long press on a file or link row, as a tap there already opens the file or link
// itself.
void MediaTab::openAt(const chat::ChatMessage& m) { detach(chat_page::openChat(ctx_, state_->chatId(), m.seq)); }

void MediaTab::openLink(const std::string& address) { detach(url_launcher::openLink(openableAddress(address))); }

}  // namespace shared_media_page
