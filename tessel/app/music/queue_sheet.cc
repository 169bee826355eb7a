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
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), player_(player), redraw_([this] { rebuild(); }) {
  get_style_context()->add_class("music-queue-sheet");
  changed_ = player_.changed.connect([this] { redraw_.schedule(); });
  rebuild();
}

MusicQueueSheet::~MusicQueueSheet() { changed_.disconnect(); }

void MusicQueueSheet::rebuild() {
  kvClear(*this);
  list_ = nullptr;
  const Tracks& q = player_.queue();

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  head->set_margin_start(18);
  head->set_margin_end(8);
  head->set_margin_top(6);
  auto* title = Gtk::make_managed<KvLabel>("播放队列", brand::kvSans(16, {KvRole::ink, 600}));
  head->pack_start(*title, false, false);
  auto* count = Gtk::make_managed<KvLabel>(std::to_string(q.size()) + " 首", brand::kvSans(12, {KvRole::secondary}));
  count->set_valign(Gtk::ALIGN_CENTER);
  head->pack_start(*count, false, false);

  const MusicMode m = player_.mode();
  auto* mode = Gtk::make_managed<KvTap>([this] { player_.cycleMode(); });
  mode->get_style_context()->add_class("music-queue-mode");
  auto* modeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  modeRow->pack_start(*Gtk::make_managed<KvIcon>(modeIcon(m), 18, KvRole::secondary), false, false);
  modeRow->pack_start(*Gtk::make_managed<KvLabel>(modeLabel(m), brand::kvSans(12, {KvRole::secondary})), false, false);
  mode->add(*modeRow);
  auto* clear = Gtk::make_managed<KvIconButton>("delete_outline", [this] { detach(this->clear()); },
                                                KvIconButtonOpts{.tooltip = "清空"});
  clear->set_sensitive(!q.empty());
  head->pack_end(*clear, false, false);
  head->pack_end(*mode, false, false);
  pack_start(*head, false, false);
  pack_start(*kvDivider(), false, false);

  if (q.empty()) {
    auto* empty = Gtk::make_managed<KvLabel>("队列是空的", brand::kvSans(14, {KvRole::secondary}));
    empty->set_margin_top(40);
    empty->set_margin_bottom(40);
    pack_start(*empty, true, true);
    show_all();
    return;
  }
  // Rows land where they are let go; the player keeps the current track current.
  list_ = Gtk::make_managed<KvReorderList>([this](int from, int to) { player_.reorder(from, to); });
  for (int i = 0; i < int(q.size()); ++i) {
    Gtk::Widget* handle = nullptr;
    Gtk::Widget* r = row(i, handle);
    list_->addRow(*r, handle);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(*list_);
  pack_start(*scroll, true, true);
  show_all();
}

Gtk::Widget* MusicQueueSheet::row(int i, Gtk::Widget*& handle) {
  const TrackRef& t = player_.queue()[i];
  const bool current = i == player_.index();
  auto* tap = Gtk::make_managed<KvTap>([this, i] { detach(player_.playAt(i)); });
  tap->get_style_context()->add_class("music-queue-row");
  tap->set_name(t->tid);  // rows are keyed by track id
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->set_margin_start(18);
  line->set_margin_top(6);
  line->set_margin_bottom(6);
  if (current) {
    line->pack_start(*Gtk::make_managed<KvIcon>("volume_up", 18, KvRole::accent), false, false);
  } else {
    auto* n = Gtk::make_managed<KvLabel>(std::to_string(i + 1), brand::kvSans(12, {KvRole::tertiary}));
    n->set_size_request(18, -1);
    n->align(0.5);
    line->pack_start(*n, false, false);
  }
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<KvLabel>(t->title, brand::kvSans(14, {current ? KvInk(KvRole::accent) : KvInk(KvRole::ink)}));
  title->oneLine().align(0);
  texts->pack_start(*title, false, false);
  if (t->artist && !t->artist->name.empty()) {
    auto* artist = Gtk::make_managed<KvLabel>(t->artist->name, brand::kvSans(12, {KvRole::secondary}));
    artist->oneLine().align(0);
    texts->pack_start(*artist, false, false);
  }
  line->pack_start(*texts, true, true);
  tap->add(*line);

  auto* whole = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  whole->pack_start(*tap, true, true);
  whole->pack_start(*Gtk::make_managed<KvIconButton>("close", [this, i] { detach(player_.removeAt(i)); },
                                                     KvIconButtonOpts{.tooltip = "移出队列", .size = 18}),
                    false, false);
  // The handle drags at once, no long press: the row lands where it is let go.
  auto* grip = Gtk::make_managed<Gtk::EventBox>();
  grip->set_visible_window(false);  // drawn with its row while the row is held
  grip->get_style_context()->add_class("music-queue-handle");
  grip->add(*Gtk::make_managed<KvIcon>("drag_handle", 20, KvRole::tertiary));
  grip->set_size_request(40, -1);
  handle = grip;
  whole->pack_start(*grip, false, false);
  whole->set_margin_end(6);
  return whole;
}

int MusicQueueSheet::dropIndex(int from, double dy) const { return list_ ? list_->dropIndex(from, dy) : from; }

Task<void> MusicQueueSheet::clear() {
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
  MusicPlayer* p = &player;
  Task<void> shown = responsive::kvShowSheet(context, [p] { return Gtk::make_managed<MusicQueueSheet>(*p); }, height);
  co_await std::move(shown);
}

}  // namespace queue_sheet

}  // namespace music
