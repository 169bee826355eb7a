/*
 * Draws the player's queue and keeps the drawing in step with it. The player's changed signal
 * schedules redraw(), which rewrites the header and then either refreshes the marks through
 * markRows() or makes new rows through buildRows(). Taps, removals and drops go to the player
 * rather than editing the rows here. rows_ records what is drawn, in drawn order, and is compared
 * with the queue by track id; deferred_ says that a new order is waiting until a held row is
 * released.
 */
#include "app/music/queue_sheet.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/music/player/music_player.h"
#include "app/music/player_page_state.h"
#include "runtime/overlay.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_reorder_list.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"

namespace music {

MusicQueueSheet::MusicQueueSheet(MusicPlayer& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), player_(player), redraw_([this] { redraw(); }) {
  get_style_context()->add_class("music-queue-sheet");
  changed_ = player_.changed.connect([this] { redraw_.schedule(); });
  // The head is built first because it goes above the body, and both must exist before redraw(),
  // which writes to the head's widgets and fills body_.
  buildHead();
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pack_start(*body_, true, true);
  show_all();
  redraw();
}

// The slot captures this, so it must not stay connected to a player that outlives the sheet.
MusicQueueSheet::~MusicQueueSheet() { changed_.disconnect(); }

void MusicQueueSheet::buildHead() {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  head->set_margin_start(18);
  head->set_margin_end(8);
  head->set_margin_top(6);
  auto* title = Gtk::make_managed<KvLabel>("播放队列", brand::kvSans(16, {KvRole::ink, 600}));
  head->pack_start(*title, false, false);
  count_ = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::secondary}));
  count_->set_valign(Gtk::ALIGN_CENTER);
  head->pack_start(*count_, false, false);

  // The tap leaves the icon and the label as they are; redraw() sets them from player_.mode().
  auto* mode = Gtk::make_managed<KvTap>([this] { player_.cycleMode(); });
  mode->get_style_context()->add_class("music-queue-mode");
  auto* modeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  modeIcon_ = Gtk::make_managed<KvIcon>(modeIcon(player_.mode()), 18, KvRole::secondary);
  modeLabel_ = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::secondary}));
  modeRow->pack_start(*modeIcon_, false, false);
  modeRow->pack_start(*modeLabel_, false, false);
  mode->add(*modeRow);
  auto* clear = Gtk::make_managed<KvIconButton>("delete_outline", [this] { detach(this->clear()); },
                                                KvIconButtonOpts{.tooltip = "清空"});
  clear->get_style_context()->add_class("music-queue-clear");
  clear_ = clear;
  // pack_end fills from the right edge, so the clear button is outermost and the mode sits to its
  // left.
  head->pack_end(*clear, false, false);
  head->pack_end(*mode, false, false);
  pack_start(*head, false, false);
  pack_start(*kvDivider(), false, false);
}

void MusicQueueSheet::redraw() {
  const Tracks& q = player_.queue();
  count_->setText(std::to_string(q.size()) + " 首");
  modeIcon_->setIcon(modeIcon(player_.mode()));
  modeLabel_->setText(modeLabel(player_.mode()));
  clear_->set_sensitive(!q.empty());
  // rowsShown_ is false until the first build. Without it an empty queue would match the empty
  // rows_ and the note for an empty queue would not be made. Drawn a, b, c against a queue of a,
  // c, b differs at index 1.
  bool same = rowsShown_ && rows_.size() == q.size();
  for (size_t i = 0; same && i < q.size(); ++i) same = rows_[i].tid == q[i]->tid;
  // A row held by the pointer stays with its list: the order is taken up when it is let
  // go, and the marks follow at once.
  deferred_ = !same && list_ && list_->held() >= 0;
  // deferred_ is worked out afresh on each redraw, so a redraw after the release finds no held row
  // and goes on to buildRows().
  if (same || deferred_) {
    markRows();
    return;
  }
  buildRows();
}

void MusicQueueSheet::buildRows() {
  kvClear(*body_);
  // list_ and the pointers in rows_ refer to widgets of the old list, so both are reset along with
  // it. With an empty queue list_ stays null, which redraw() and dropIndex() check for.
  list_ = nullptr;
  rows_.clear();
  rowsShown_ = true;
  const Tracks& q = player_.queue();
  if (q.empty()) {
    auto* empty = Gtk::make_managed<KvLabel>("队列是空的", brand::kvSans(14, {KvRole::secondary}));
    empty->set_margin_top(40);
    empty->set_margin_bottom(40);
    body_->pack_start(*empty, true, true);
    body_->show_all();
    return;
  }
  // Rows land where they are let go; the player keeps the current track current. The
  // places are the drawn rows': a queue that changed under the drag takes no drop.
  list_ = Gtk::make_managed<KvReorderList>([this](int from, int to) {
    const int n = static_cast<int>(rows_.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return;
    const int a = indexOf(rows_[size_t(from)].tid), b = indexOf(rows_[size_t(to)].tid);
    // The drop counts when both drawn places still match the queue. If a, b, c is drawn and a has
    // left the queue during the drag, dropping row 0 on row 2 finds a at -1, and a redraw is
    // scheduled instead.
    if (a == from && b == to) player_.reorder(from, to);
    else redraw_.schedule();
  });
  // row() appends to rows_ as it goes, so index i means the same entry in rows_, in list_ and in
  // the queue at this moment.
  for (const TrackRef& t : q) {
    Gtk::Widget* handle = nullptr;
    Gtk::Widget* r = row(t, handle);
    list_->addRow(*r, handle);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the scroller ask for the height of its rows, so a short queue is not squeezed to the
  // scroller's minimum.
  scroll->set_propagate_natural_height(true);
  scroll->add(*list_);
  body_->pack_start(*scroll, true, true);
  // New rows come with an empty lead box; this call puts the first number or speaker in it.
  markRows();
  body_->show_all();
}

void MusicQueueSheet::markRows() {
  const TrackRef cur = player_.current();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool current = cur && rows_[i].tid == cur->tid;
    Row& r = rows_[i];
    // The leading mark: the speaker for the current entry, else the place.
    const std::string want = current ? "" : std::to_string(i + 1);
    // The box's child tells what the row shows now: a KvLabel is a number, a KvIcon the speaker,
    // and no child a new row. The child is replaced just when it differs, so when the third entry
    // becomes current its "3" gives way to the speaker, and "3" returns afterwards.
    std::vector<Gtk::Widget*> lead = r.lead->get_children();
    auto* number = lead.empty() ? nullptr : dynamic_cast<KvLabel*>(lead.front());
    auto* speaker = lead.empty() ? nullptr : dynamic_cast<KvIcon*>(lead.front());
    if (current && !speaker) {
      kvClear(*r.lead);
      r.lead->pack_start(*Gtk::make_managed<KvIcon>("volume_up", 18, KvRole::accent), false, false);
      r.lead->show_all();
    } else if (!current && (speaker || !number || number->get_text() != want)) {
      kvClear(*r.lead);
      auto* n = Gtk::make_managed<KvLabel>(want, brand::kvSans(12, {KvRole::tertiary}));
      n->set_size_request(18, -1);
      n->align(0.5);
      r.lead->pack_start(*n, false, false);
      r.lead->show_all();
    }
    // The role already in the title's style is compared first, so titles that keep their colour
    // are not restyled.
    if ((r.title->style().color.role == KvRole::accent) != current)
      r.title->setStyle(brand::kvSans(14, {current ? KvInk(KvRole::accent) : KvInk(KvRole::ink)}));
  }
}

// A linear search for the first entry with this id. The row's callbacks skip their action on -1,
// the answer once the track has left the queue.
int MusicQueueSheet::indexOf(const std::string& tid) const {
  const Tracks& q = player_.queue();
  for (size_t i = 0; i < q.size(); ++i)
    if (q[i]->tid == tid) return static_cast<int>(i);
  return -1;
}

Gtk::Widget* MusicQueueSheet::row(const TrackRef& t, Gtk::Widget*& handle) {
  // Copied because the callbacks below run long after this call, when t may no longer refer to a
  // queue entry.
  const std::string tid = t->tid;
  // Actions find the row's entry by its track id: the places may have moved meanwhile.
  auto* tap = Gtk::make_managed<KvTap>([this, tid] {
    if (int i = indexOf(tid); i >= 0) detach(player_.playAt(i));
  });
  tap->get_style_context()->add_class("music-queue-row");
  tap->set_name(tid);  // rows are keyed by track id
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->set_margin_start(18);
  line->set_margin_top(6);
  line->set_margin_bottom(6);
  auto* lead = Gtk::make_managed<Gtk::Box>();
  lead->set_size_request(18, -1);
  line->pack_start(*lead, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<KvLabel>(t->title, brand::kvSans(14, {KvRole::ink}));
  title->oneLine().align(0);
  texts->pack_start(*title, false, false);
  if (t->artist && !t->artist->name.empty()) {
    auto* artist = Gtk::make_managed<KvLabel>(t->artist->name, brand::kvSans(12, {KvRole::secondary}));
    artist->oneLine().align(0);
    texts->pack_start(*artist, false, false);
  }
  line->pack_start(*texts, true, true);
  tap->add(*line);
  // Recorded before markRows() runs, which fills lead and colours title through these pointers.
  rows_.push_back({tid, lead, title});

  auto* whole = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  whole->pack_start(*tap, true, true);
  auto* remove = Gtk::make_managed<KvIconButton>(
      "close",
      [this, tid] {
        if (int i = indexOf(tid); i >= 0) detach(player_.removeAt(i));
      },
      KvIconButtonOpts{.tooltip = "移出队列", .size = 18});
  remove->get_style_context()->add_class("music-queue-remove");
  whole->pack_start(*remove, false, false);
  // The handle drags at once, no long press: the row lands where it is let go.
  auto* grip = Gtk::make_managed<Gtk::EventBox>();
  grip->set_visible_window(false);  // drawn with its row while the row is held
  grip->get_style_context()->add_class("music-queue-handle");
  grip->add(*Gtk::make_managed<KvIcon>("drag_handle", 20, KvRole::tertiary));
  grip->set_size_request(40, -1);
  // Connected ahead of the default handler, and returning false lets the release travel on. The
  // redraw is scheduled rather than run here, since the list may still count the row as held at
  // this point.
  grip->signal_button_release_event().connect(
      [this](GdkEventButton*) {
        if (deferred_) redraw_.schedule();
        return false;
      },
      false);
  handle = grip;
  whole->pack_start(*grip, false, false);
  whole->set_margin_end(6);
  return whole;
}

int MusicQueueSheet::dropIndex(int from, double dy) const { return list_ ? list_->dropIndex(from, dy) : from; }

Task<void> MusicQueueSheet::clear() {
  // The sheet can be closed while the question or the clearing is pending. The watch is asked
  // again after each wait, before the sheet is touched.
  const WidgetWatch watch(*this);
  common::ConfirmOpts o;
  o.danger = true;
  o.ok = "清空";
  Task<bool> asking = common::vConfirm(*this, "清空播放队列?", o);
  const bool yes = co_await std::move(asking);
  if (!yes || !watch.shown()) co_return;
  Task<void> clearing = player_.clearQueue();
  co_await std::move(clearing);
  if (Gtk::Widget* shown = watch.shown()) overlay::Host::close(*shown);
}

namespace queue_sheet {

Task<void> showMusicQueue(Gtk::Widget& context, MusicPlayer& player) {
  const overlay::SheetHeight height{0.7, 0.4, 0.95};
  // The sheet keeps a reference to the player, so the player must live until the sheet has closed.
  MusicPlayer* p = &player;
  Task<void> shown = responsive::kvShowSheet(context, [p] { return Gtk::make_managed<MusicQueueSheet>(*p); }, height);
  co_await std::move(shown);
}

}  // namespace queue_sheet

}  // namespace music
