/*
 * Lets the user choose or create a playlist in a sheet and then adds the given tracks to it.
 * addToPlaylistSheet() signs the user in, opens the sheet around a PickPlaylist and waits on a
 * result slot that both share. The picker closes that slot with a playlist id, from a tapped row
 * or from a playlist just created, and the waiting coroutine sends the tracks. Widgets may vanish
 * during an await, so the code checks alive_, the slot or the WidgetWatch before touching them
 * again.
 */
#include "app/music/add_to_playlist.h"

#include "app/music/api.h"
#include "app/music/cards.h"
#include "app/music/nav.h"
#include "app/session.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"

namespace add_to_playlist {

PickPlaylist::PickPlaylist(int count, Returns<std::string> pick)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), count_(count), pick_(std::move(pick)) {
  get_style_context()->add_class("music-pick-playlist");
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  head->set_margin_start(18);
  head->set_margin_end(8);
  head->set_margin_top(8);
  head->set_margin_bottom(6);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<KvLabel>("加到歌单", brand::kvSans(16, {KvRole::ink, 600}));
  title->align(0);
  texts->pack_start(*title, false, false);
  auto* sub = Gtk::make_managed<KvLabel>("共 " + std::to_string(count_) + " 首", brand::kvSans(12, {KvRole::secondary}));
  sub->align(0);
  texts->pack_start(*sub, false, false);
  head->pack_start(*texts, true, true);
  auto* add = Gtk::make_managed<KvTap>([this] { detach(create()); });
  add->get_style_context()->add_class("music-pick-new");
  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  addRow->pack_start(*Gtk::make_managed<KvIcon>("add", 18, KvRole::accent), false, false);
  addRow->pack_start(*Gtk::make_managed<KvLabel>("新建", brand::kvSans(14, {KvRole::accent})), false, false);
  add->add(*addRow);
  add->set_valign(Gtk::ALIGN_CENTER);
  head->pack_end(*add, false, false);
  pack_start(*head, false, false);
  pack_start(*kvDivider(), false, false);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->add(*body_);
  pack_start(*scroll, true, true);
  // Neither a list nor an error is stored yet, so this first draw shows the spinner until load()
  // draws again.
  draw();
  show_all();
  detach(load());
}

// The flag is shared with the coroutines still running, which hold their own pointer to it and can
// read it after the picker is gone.
PickPlaylist::~PickPlaylist() { *alive_ = false; }

// Also the retry action of the error view. Both outcomes reach the draw() at the end; a picker
// that is gone or already has its answer returns before any member is changed.
Task<void> PickPlaylist::load() {
  const std::shared_ptr<bool> alive = alive_;
  try {
    Task<music::MMyPlaylists> loading = nav::musicApi().myPlaylists();
    music::MMyPlaylists mine = co_await std::move(loading);
    if (!*alive || !pick_.open()) co_return;
    created_ = std::move(mine.created);
    error_ = nullptr;
  } catch (...) {
    if (!*alive || !pick_.open()) co_return;
    error_ = std::current_exception();
  }
  draw();
}

// Rebuilds the whole body from the two stored results: a list wins over an error, and with neither
// the spinner shows. An empty list is a loaded result and gets the hint instead.
void PickPlaylist::draw() {
  kvClear(*body_);
  if (!created_) {
    Gtk::Widget* w = nullptr;
    if (error_) {
      w = common::videoErrorView(error_, [this] { detach(load()); });
    } else {
      auto* spin = Gtk::make_managed<Gtk::Spinner>();
      spin->start();
      spin->set_size_request(28, 28);
      w = spin;
    }
    w->set_margin_top(40);
    w->set_margin_bottom(40);
    w->set_halign(Gtk::ALIGN_CENTER);
    body_->pack_start(*w, false, false);
  } else {
    if (created_->empty()) {
      auto* hint = Gtk::make_managed<KvLabel>("还没有自己建的歌单,点右上角新建一个", brand::kvSans(13, {KvRole::secondary}));
      hint->set_margin_top(32);
      hint->set_margin_bottom(32);
      body_->pack_start(*hint, false, false);
    }
    for (const music::MPlaylist& p : *created_) {
      KvListTileOpts o;
      o.leading = Gtk::make_managed<music::MCover>(p.cover, p.title, 44);
      o.subtitle = std::to_string(p.trackCount) + " 首";
      const std::string pid = p.pid;
      // The tap handler owns copies of the slot and the id, so it relies neither on the loop's `p`
      // nor on created_ staying unchanged.
      Returns<std::string> pick = pick_;
      o.onTap = [pick, pid] { pick.close(pid); };
      auto* row = Gtk::make_managed<KvListTile>(p.title, o);
      row->get_style_context()->add_class("music-pick-row");
      body_->pack_start(*row, false, false);
    }
  }
  body_->show_all();
}

// Asks for a name, creates the playlist and answers the slot with its id. No name, or a picker
// closed meanwhile, ends it without a request; a failed request leaves the sheet open under a
// toast, so the user can try again.
Task<void> PickPlaylist::create() {
  const std::shared_ptr<bool> alive = alive_;
  common::PromptOpts o;
  o.hint = "歌单名";
  o.validate = [](const std::string& t) -> std::optional<std::string> {
    if (text::trim(t).empty()) return "起个名字吧";
    return std::nullopt;
  };
  Task<std::optional<std::string>> asking = common::vPrompt(*this, 30, "新建歌单", o);
  const std::optional<std::string> name = co_await std::move(asking);
  if (!name || !*alive || !pick_.open()) co_return;
  try {
    // The validator trims only for its own check, so the name is trimmed again here: "  abc " is
    // sent as "abc".
    Task<music::MPlaylist> making = nav::musicApi().createPlaylist(text::trim(*name));
    const music::MPlaylist made = co_await std::move(making);
    // Straight into the new playlist: no second tap.
    if (*alive) pick_.close(made.pid);
  } catch (...) {
    if (*alive && pick_.open()) common::vToast(*this, std::current_exception());
  }
}

Task<bool> addToPlaylistSheet(PageContext ctx, Gtk::Widget& context, std::vector<std::string> tids) {
  // Checked before the sign-in, so an empty selection never brings up a login.
  if (tids.empty()) co_return false;
  const WidgetWatch watch(context);
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !watch.shown()) co_return false;
  Returns<std::string> pick;
  const int count = static_cast<int>(tids.size());
  // The builder captures the slot by value: the picker closes its copy, and the sheet's task
  // yields that id, or nothing when no id was picked.
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(
      *watch.shown(), pick, [count, pick] { return Gtk::make_managed<PickPlaylist>(count, pick); },
      overlay::SheetHeight{0.7, 0.4, 0.95});
  const std::optional<std::string> pid = co_await std::move(sheet);
  if (!pid || pid->empty() || !watch.shown()) co_return false;
  try {
    Task<music::MAdded> adding = nav::musicApi().addToPlaylist(*pid, tids);
    const music::MAdded added = co_await std::move(adding);
    // A count below 1 means the request worked but added no track, so the toast differs and the
    // result is false. The result does not depend on the widget: with 3 added and the screen gone,
    // no toast shows but the caller still gets true.
    if (Gtk::Widget* w = watch.shown())
      common::vToast(*w, added.added < 1 ? "这些歌已经在歌单里了" : "已加 " + std::to_string(added.added) + " 首");
    co_return added.added > 0;
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
    co_return false;
  }
}

}  // namespace add_to_playlist
