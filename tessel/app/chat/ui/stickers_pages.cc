/*
 * Builds two GTK pages on top of the sticker states: the list of the user's sets, and one own set
 * with its tiles. A page owns its state object, rebuilds its body from that state when the changed
 * signal fires, and shows the state's messages as snackbars. Taps start detached coroutines that
 * ask through a dialog, picker or sheet and then call the state. A page can close during such a
 * wait, so the coroutines take a guard first and test it before touching the page again. The list
 * opens the edit page and reloads once that push has finished, which is how edits made there reach
 * the rows.
 */
#include "app/chat/ui/stickers_pages.h"

#include <glib.h>

#include "app/chat/ui/stickers_view.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/start_dialog.h"

namespace chat {

namespace {

using kit_bits::text;

// Applied in two places: pickFromPlugin() stops collecting here, and addStickers() cuts the list
// again because pickPictures may return more.
constexpr size_t kPicksAtOnce = 30;  // the desktop picker cannot cap a pick itself

// Both pages take their options from here, so they share one width limit.
KvPageOpts barOf(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 720;
  return o;
}

// A dialog with one name field: the trimmed text on `yes`, none otherwise.
Task<std::optional<std::string>> askName(Gtk::Widget& context, std::string title, std::string initial, std::string yes) {
  // Without an overlay host there is nowhere to show the dialog; the answer is then the same as
  // for a cancel, and the callers do nothing.
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return std::nullopt;
  auto* field = Gtk::make_managed<KvField>("起个名字");
  field->set_max_length(64);
  field->set_text(initial);
  // Enter in the field does not press the window's default button; the answer comes from the
  // dialog's own buttons.
  field->set_activates_default(false);
  // The text is mirrored into a shared string because the field may be gone with the dialog when
  // the await returns. It starts as `initial`, so a yes without an edit gives the old name back
  // and not an empty one.
  auto typed = std::make_shared<std::string>(initial);
  field->signal_changed().connect([field, typed] { *typed = field->get_text(); });
  // The field is not in a window yet at this point, so focus has to wait until it is mapped.
  field->signal_map().connect([field] { field->grab_focus(); });
  field->show();
  // Actions and options named before the await (GCC 12 and temporaries inside co_await).
  start_dialog::Actions actions = start_dialog::noYes("取消", yes);
  Task<std::optional<bool>> shown = start_dialog::show(*host, title, *field, actions, start_dialog::options());
  const std::optional<bool> ok = co_await shown;
  // A dialog that closes without an answer gives an empty optional, which counts as no.
  if (!ok.value_or(false)) co_return std::nullopt;
  // "  cats " comes back as "cats"; a field of blanks gives none, so callers cannot tell it from a
  // cancel and need no check of their own.
  co_return titleOf(*typed);
}

// Gives true just for the yes button. A missing host, a cancel and a dismissal all give false, so
// the deletions that ask through it stop by default.
Task<bool> confirm(Gtk::Widget& context, std::string title, std::string body, std::string yes) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return false;
  // The dialog takes its content by reference, so an empty body still needs a widget; a bare box
  // fills the place.
  Gtk::Widget* content = body.empty() ? static_cast<Gtk::Widget*>(Gtk::make_managed<Gtk::Box>())
                                      : static_cast<Gtk::Widget*>(start_dialog::text(body));
  content->show();
  start_dialog::Actions actions = start_dialog::noYes("取消", yes);
  Task<std::optional<bool>> shown = start_dialog::show(*host, title, *content, actions, start_dialog::options());
  const std::optional<bool> ok = co_await shown;
  co_return ok.value_or(false);
}

// The cover of a set's row: its cover sticker, else an image icon.
Gtk::Widget* cover(const StickerSetInfo& set, int size) {
  if (set.cover) return stickers::stickerImage(*set.cover, size);
  // The icon is drawn smaller than its slot: at size 40 it is 28, while the request below stays 40
  // by 40 so titles line up with rows that have a cover.
  auto* icon = Gtk::make_managed<KvIcon>("image", size * 0.7, KvRole::tertiary);
  icon->set_size_request(size, size);
  return icon;
}

Gtk::Widget* sectionTitle(const std::string& s) {
  auto* l = text(s, 13, KvRole::accent, 600);
  l->set_xalign(0);
  l->set_margin_start(16);
  l->set_margin_top(14);
  l->set_margin_bottom(6);
  return l;
}

// The widgets below `root` whose tooltips read one of `tips`.
std::vector<Gtk::Widget*> tooltipped(Gtk::Widget& root, const std::vector<std::string>& tips) {
  // Depth first: a match is added before those below it, and the search goes on inside a matched
  // widget. The comparison is exact, so the tips must be the very strings given to the buttons.
  std::vector<Gtk::Widget*> out;
  if (std::find(tips.begin(), tips.end(), root.get_tooltip_text()) != tips.end()) out.push_back(&root);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      for (Gtk::Widget* w : tooltipped(*child, tips)) out.push_back(w);
  return out;
}

// Asks the file selector channel for files and returns their paths. A platform error is logged and
// gives an empty list, which addStickers() treats as nothing picked.
Task<std::vector<std::string>> pickFromPlugin() {
  std::vector<std::string> paths;
  channel::MethodChannel files(evidence_photo::kFileSelectorChannel);
  channel::json picked;
  try {
    Task<channel::json> open = files.invoke("openFiles", evidence_photo::openFileArgs());
    picked = co_await open;
  } catch (const channel::PlatformError& e) {
    g_debug("stickers: picker: %s %s", e.code.c_str(), e.message.c_str());
    co_return paths;
  }
  // A reply that is not an array, such as null, yields no paths. Entries that are not strings are
  // skipped without using up the cap.
  if (picked.is_array())
    for (const auto& p : picked)
      if (p.is_string() && paths.size() < kPicksAtOnce) paths.push_back(p.get<std::string>());
  co_return paths;
}

}  // namespace

// Built at the first call and kept for the run, so callers may hold the reference.
const std::vector<std::string>& pickEmoji() {
  static const std::vector<std::string> all{"🙂", "😂", "😍", "😭", "😡", "👍", "👌", "🙏", "🎉", "❤️", "😴", "🤔"};
  return all;
}

// ---------------------------------------------------------------- 我的贴纸

StickerSetsPage::StickerSetsPage()
    : KvPageScaffold(*page_kit::column(), barOf(page_kit::backBar("我的贴纸"))),
      state_(StickerSetsState::create()),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("sticker-sets-page");
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const std::string& s) { stickers::snack(*this, s); });
  // Drawn before load() starts: the state begins with loading set, so the page opens on the
  // spinner.
  redraw();
  detach(state_->load());
}

// The state can outlive the page, since createSet() holds its own shared_ptr across its waits;
// here it is told that the page is gone.
StickerSetsPage::~StickerSetsPage() { state_->unmount(); }

// Own sets become one tappable row that opens the edit page; added sets are not tappable as a row
// and carry a remove button instead.
Gtk::Widget* StickerSetsPage::setRow(const StickerSetInfo& set, bool mine) {
  auto* r = page_kit::row(12);
  r->pack_start(*cover(set, 40), Gtk::PACK_SHRINK);
  auto* words = page_kit::column(2);
  auto* title = text(set.title, 14.5, KvRole::ink, 500);
  title->set_xalign(0);
  words->pack_start(*title, Gtk::PACK_SHRINK);
  auto* count = text(std::to_string(set.count) + " 张", 12, KvRole::secondary);
  count->set_xalign(0);
  words->pack_start(*count, Gtk::PACK_SHRINK);
  words->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  // Copied because `set` refers to an element of a list that may be gone when the row is tapped;
  // for added sets that list is a local of redraw().
  const int64_t id = set.id;
  if (mine) {
    r->pack_start(*Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::tertiary), Gtk::PACK_SHRINK);
    page_kit::padded(*r, 16, 10);
    return kit_bits::rowTap(*r, [this, id] { detach(openSet(id)); }, "sticker-set-row");
  }
  // The button holds the state weakly, so a click that comes after the state is gone does nothing.
  std::weak_ptr<StickerSetsState> weak = state_;
  auto* remove = kvButton("移除", "text", [weak, id] {
    if (auto s = weak.lock()) detach(s->remove(id));
  });
  remove->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*remove, Gtk::PACK_SHRINK);
  page_kit::padded(*r, 16, 10);
  r->get_style_context()->add_class("sticker-added-row");
  return r;
}

Task<void> StickerSetsPage::openSet(int64_t setId) {
  // Taken before the first wait, while the page surely exists. After the push, state_ may be read
  // only if the guard still holds.
  const WeakGuard guard = life_.guard();
  navigator::Navigator* nav = navigator::of(*this);
  if (nav == nullptr) co_return;
  const navigator::RouteOptions route;  // named: GCC 12 and temporaries inside co_await
  co_await nav->push(Gtk::make_managed<StickerSetEditPage>(setId), route);
  if (guard) co_await state_->load();
}

// Runs the dialog, the creation and the new set's page in turn, and ends at the first step that
// gives nothing: a cancel, a blank title or a refusal, which the state has already told through
// its snack signal.
Task<void> StickerSetsPage::createSet() {
  const WeakGuard guard = life_.guard();
  // A local owner keeps the state alive while create() waits for the server, even if the page is
  // destroyed meanwhile.
  std::shared_ptr<StickerSetsState> state = state_;
  const std::optional<std::string> title = co_await askName(*this, "新建贴纸包", "", "建");
  if (!title || !guard) co_return;
  const std::optional<int64_t> made = co_await state->create(*title);
  if (!made || !guard) co_return;
  co_await openSet(*made);
}

void StickerSetsPage::redraw() {
  const StickerSetsState& s = *state_;
  // Loading is tested before the error, so while a load runs neither an earlier failure nor the
  // rows are drawn.
  if (s.loading()) {
    page_kit::replace(body_, page_kit::spinner());
    return;
  }
  if (s.error()) {
    // The outer optional says that the load failed; the inner one, handed to KvError, may still be
    // empty when there is no message. The retry goes through a weak pointer, like the remove
    // button.
    std::weak_ptr<StickerSetsState> weak = state_;
    page_kit::replace(body_, Gtk::make_managed<KvError>(*s.error(), [weak] {
      if (auto st = weak.lock()) detach(st->load());
    }));
    return;
  }
  auto* list = page_kit::column();
  list->pack_start(*sectionTitle("我建的"), Gtk::PACK_SHRINK);
  for (const StickerSetInfo& set : s.created()) list->pack_start(*setRow(set, true), Gtk::PACK_SHRINK);
  auto* create = page_kit::row(12);
  create->pack_start(*Gtk::make_managed<KvIcon>("add", 24, KvRole::accent), Gtk::PACK_SHRINK);
  auto* words = page_kit::column(2);
  auto* label = text("新建贴纸包", 14.5, KvRole::accent, 500);
  label->set_xalign(0);
  words->pack_start(*label, Gtk::PACK_SHRINK);
  auto* hint = text("用自己的图(PNG / WebP,透明底最好),一包最多 120 张", 12, KvRole::secondary);
  hint->set_xalign(0);
  words->pack_start(*hint, Gtk::PACK_SHRINK);
  create->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  page_kit::padded(*create, 16, 10);
  // Placed after the loop over the own sets, so it is there also for a user who has none.
  list->pack_start(*kit_bits::rowTap(*create, [this] { detach(createSet()); }, "sticker-create-row"), Gtk::PACK_SHRINK);
  list->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  list->pack_start(*sectionTitle("添加了的"), Gtk::PACK_SHRINK);
  // added() builds a new vector at each call, so one result serves both the empty test and the
  // rows.
  const std::vector<StickerSetInfo> added = s.added();
  if (added.empty()) {
    auto* none = text("在聊天里点别人发的贴纸,就能把整包加进来", 13, KvRole::secondary);
    none->set_xalign(0);
    none->set_margin_start(16);
    list->pack_start(*none, Gtk::PACK_SHRINK);
  }
  for (const StickerSetInfo& set : added) list->pack_start(*setRow(set, false), Gtk::PACK_SHRINK);
  page_kit::replace(body_, page_kit::scroller(*list));
  // Widgets are created hidden, so the new rows would stay invisible without this.
  body_.show_all();
}

// ---------------------------------------------------------------- one own set

StickerSetEditPage::StickerSetEditPage(int64_t setId)
    : KvPageScaffold(*page_kit::column(), [this] {
        // This lambda runs before the page's own members are constructed. The buttons may capture
        // `this` because they use it only when clicked, but nothing here may read or set a member
        // of this class.
        std::vector<Gtk::Widget*> actions{
            Gtk::make_managed<KvIconButton>("edit", [this] { detach(renameSet()); }, KvIconButtonOpts{.tooltip = "改名"}),
            Gtk::make_managed<KvIconButton>("delete", [this] { detach(deleteSet()); },
                                            KvIconButtonOpts{.tooltip = "删除贴纸包"})};
        return barOf(page_kit::backBar("贴纸包", actions));
      }()),
      state_(StickerSetEditState::create(setId)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("sticker-set-edit-page");
  bar_ = appBar_;
  // The buttons could not be stored while the bar was being built, so they are looked up by
  // tooltip. The texts must match those in the initializer list; a button that is not found would
  // stay visible before the set is loaded.
  actions_ = tooltipped(*bar_, {"改名", "删除贴纸包"});
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const std::string& s) { stickers::snack(*this, s); });
  redraw();
  detach(state_->load());
}

StickerSetEditPage::~StickerSetEditPage() { state_->unmount(); }

// The tap handlers hold copies of `chosen`, and the sheet is given the same one: closing it with
// an emoji is what delivers the result to the await below.
Task<std::optional<std::string>> StickerSetEditPage::askEmoji() {
  Returns<std::string> chosen;
  std::function<Gtk::Widget*()> build = [chosen]() -> Gtk::Widget* {
    auto* col = page_kit::column(12);
    auto* ask = text("这几张配什么表情?(用来按表情找贴纸)", 14, KvRole::ink);
    ask->set_xalign(0);
    col->pack_start(*ask, Gtk::PACK_SHRINK);
    std::vector<Gtk::Widget*> buttons;
    for (const std::string& e : pickEmoji()) {
      // The size StickerImage uses for its fallback emoji: 20 × 4 / 3, about 26.7.
      auto* l = text(e, 20 * 4.0 / 3.0, KvRole::ink);
      l->set_size_request(48, 48);
      buttons.push_back(kit_bits::tap(*l, [chosen, e] { chosen.close(e); }, "sticker-emoji-choice"));
    }
    // The 4 is the gap between cells, not a number of columns; how many fit on a line follows from
    // the width.
    col->pack_start(*stickers::grid(buttons, 4), Gtk::PACK_SHRINK);
    page_kit::padded(*col, 20, 18);
    col->get_style_context()->add_class("sticker-emoji-sheet");
    col->show_all();
    return col;
  };
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(*this, chosen, build);
  co_return co_await shown;
}

Task<void> StickerSetEditPage::addStickers() {
  const WeakGuard guard = life_.guard();
  std::shared_ptr<StickerSetEditState> state = state_;
  // The add tile is insensitive during a batch, but this method is public, so a second batch is
  // stopped here too.
  if (state->busy()) co_return;
  // Each task named on a line of its own (GCC 12 and co_await inside a conditional).
  Task<std::vector<std::string>> picking = pickPictures ? pickPictures() : pickFromPlugin();
  std::vector<std::string> paths = co_await picking;
  // A pickPictures set from outside is not bound by the cap: 45 paths become the first 30.
  if (paths.size() > kPicksAtOnce) paths.resize(kPicksAtOnce);
  if (paths.empty() || !guard) co_return;
  const std::optional<std::string> emoji = co_await askEmoji();
  // Closing the sheet without a choice drops the whole pick; nothing has been uploaded by then.
  if (!emoji || !guard) co_return;
  co_await state->add(std::move(paths), *emoji);
}

Task<void> StickerSetEditPage::renameSet() {
  const WeakGuard guard = life_.guard();
  std::shared_ptr<StickerSetEditState> state = state_;
  // Until a set is loaded there is no title to put into the field.
  if (!state->set()) co_return;
  // The old title is copied into askName()'s parameter, so a reload while the dialog is open
  // cannot pull it away.
  const std::optional<std::string> title = co_await askName(*this, "改名", state->set()->title, "保存");
  if (!title || !guard) co_return;
  co_await state->rename(*title);
}

Task<void> StickerSetEditPage::deleteSet() {
  const WeakGuard guard = life_.guard();
  std::shared_ptr<StickerSetEditState> state = state_;
  const bool yes = co_await confirm(*this, "删除这个贴纸包?",
                                    "已经发出去的贴纸还在聊天里,只是点开看不到这个包了,别人也不能再添加。", "删除");
  if (!yes || !guard) co_return;
  // Evaluated left to right: the guard is read after the server has answered, so it tells whether
  // the page survived that wait. A refusal leaves the page open.
  if (!co_await state->deleteSet() || !guard) co_return;
  // Last on purpose: once the route is removed the page may be destroyed, so no member may be used
  // after it.
  if (navigator::Navigator* nav = navigator::of(*this)) nav->removeRoute(*this);
}

// The id travels by value, so a redraw that replaces the tiles while the dialog is open does not
// affect which sticker is removed.
Task<void> StickerSetEditPage::confirmRemove(int64_t stickerId) {
  const WeakGuard guard = life_.guard();
  std::shared_ptr<StickerSetEditState> state = state_;
  const bool yes = co_await confirm(*this, "删掉这张?", "", "删掉");
  if (yes && guard) co_await state->removeSticker(stickerId);
}

void StickerSetEditPage::redraw() {
  const StickerSetEditState& s = *state_;
  // An empty set means there is nothing loaded to act on: the bar then shows its general title,
  // and rename and delete are hidden.
  const bool loaded = s.set().has_value();
  if (KvLabel* title = page_kit::titleOf(*bar_)) title->setText(loaded ? s.set()->title : "贴纸包");
  for (Gtk::Widget* a : actions_) a->set_visible(loaded);
  if (!loaded) {
    page_kit::replace(body_, page_kit::spinner());
    return;
  }
  auto* col = page_kit::column(8);
  if (s.busy()) {
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    bar->get_style_context()->add_class("kv-accent-progress");
    // pulse() puts the bar into its activity mode, which shows no fraction; the batch's progress
    // is in the text from info() below.
    bar->pulse();
    col->pack_start(*bar, Gtk::PACK_SHRINK);
  }
  auto* info = text(s.info(), 12, KvRole::secondary);
  info->set_xalign(0);
  info->set_line_wrap(true);
  info->set_size_request(600, -1);
  info->set_margin_start(16);
  info->set_margin_end(16);
  info->set_margin_top(10);
  info->get_style_context()->add_class("sticker-set-info");
  col->pack_start(*info, Gtk::PACK_SHRINK);
  std::vector<Gtk::Widget*> tiles;
  for (const StickerItem& st : s.set()->stickers) {
    auto* tile = Gtk::make_managed<Gtk::Overlay>();
    tile->set_size_request(96, 96);
    // 88 inside a tile of 96 leaves 4 pixels on each side.
    auto* image = stickers::stickerImage(st, 88);
    image->set_halign(Gtk::ALIGN_CENTER);
    image->set_valign(Gtk::ALIGN_CENTER);
    tile->add(*image);
    auto* emoji = text(st.emoji, 14, KvRole::ink);
    emoji->set_halign(Gtk::ALIGN_END);
    emoji->set_valign(Gtk::ALIGN_END);
    tile->add_overlay(*emoji);
    // Presses on the emoji pass through to the tile below it, so the corner reacts to a long press
    // like the rest.
    tile->set_overlay_pass_through(*emoji, true);
    auto* box = Gtk::make_managed<Gtk::EventBox>();
    box->add(*tile);
    box->get_style_context()->add_class("sticker-tile");
    // Copied because `st` lives in the state's set, which may be replaced before the press.
    const int64_t id = st.id;
    gestures::onLongPress(*box, [this, id] { detach(confirmRemove(id)); });
    tiles.push_back(box);
  }
  // Comes last in the grid and depends on the set's count, not on the tiles drawn: it is there at
  // 119 and gone at 120.
  if (s.showsAddTile()) {
    auto* icon = Gtk::make_managed<KvIcon>("add_photo_alternate", 32, KvRole::accent);
    icon->set_size_request(88, 88);
    kit_bits::Framed::Look look;
    look.line = KvRole::hairline;
    look.radius = 12;
    auto* frame = Gtk::make_managed<kit_bits::Framed>(*icon, look);
    auto* add = kit_bits::tap(*frame, [this] { detach(addStickers()); }, "sticker-add-tile");
    add->set_tooltip_text("添加贴纸");
    add->set_sensitive(!s.busy());
    tiles.push_back(add);
  }
  auto* grid = stickers::grid(tiles, 8);
  page_kit::padded(*grid, 16, 8);
  col->pack_start(*grid, Gtk::PACK_SHRINK);
  page_kit::replace(body_, page_kit::scroller(*col));
  body_.show_all();
}

}  // namespace chat
