/*
 * Builds the panel for picking emoji and stickers: an outer panel shows one of two faces and a
 * switch below them. State changes are written to members first and the widgets are then rebuilt
 * from them by redraw(), so no widget carries state of its own that has to be kept in step. Taps
 * and loads reach redraw() through redraw_, since a rebuild clears the very widgets whose handlers
 * may be running. Picks travel outwards through the callbacks given to the constructors. Sticker
 * data arrives by coroutine, which checks that the panel is still alive before it writes to it.
 */
#include "app/chat/ui/emoji_panel.h"

#include "app/chat/ui/emoji.h"
#include "app/chat/ui/stickers.h"
#include "app/chat/ui/stickers_pages.h"
#include "app/chat/ui/stickers_view.h"
#include "runtime/navigator.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/page_kit.h"

namespace chat {

namespace {

using kit_bits::text;

// A point is 1/72 inch and a pixel 1/96, hence the factor 4/3: about 26.67 px.
constexpr double kEmojiPx = 20 * 4.0 / 3.0;  // 20 pt

// A 40-wide tab cell, its child centred on a soft-accent round plate when selected.
Gtk::Widget* tabIcon(bool selected, std::function<void()> onTap, Gtk::Widget& child, const std::string& cls) {
  child.set_halign(Gtk::ALIGN_CENTER);
  child.set_valign(Gtk::ALIGN_CENTER);
  // Size and tap go on `inner`, which is the plate or the bare child. Both measure 40 by 36, so
  // selecting a tab does not move its neighbours.
  Gtk::Widget* inner = &child;
  if (selected) {
    kit_bits::Framed::Look look;
    look.fill = KvRole::accentSoft;
    look.radius = 10;
    inner = Gtk::make_managed<kit_bits::Framed>(child, look);
  }
  inner->set_size_request(40, 36);
  auto* t = kit_bits::tap(*inner, std::move(onTap), cls);
  t->set_valign(Gtk::ALIGN_CENTER);
  if (selected) t->get_style_context()->add_class("kv-selected");
  return t;
}

// The pill-shaped face switch.
Gtk::Widget* seg(const std::string& label, bool selected, std::function<void()> onTap) {
  auto* l = text(label, 13, selected ? KvRole::accent : KvRole::secondary, 600);
  l->set_margin_start(14);
  l->set_margin_end(14);
  l->set_margin_top(5);
  l->set_margin_bottom(5);
  kit_bits::Framed::Look look;
  // More than half the height of the label with its margins, so the ends come out fully round.
  look.radius = 100;
  if (selected) look.fill = KvRole::accentSoft;
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*l, look);
  auto* t = kit_bits::tap(*framed, std::move(onTap), "expression-seg");
  t->set_valign(Gtk::ALIGN_CENTER);
  return t;
}

Gtk::Widget* centred(const std::string& s) {
  auto* l = text(s, 13, KvRole::secondary);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_halign(Gtk::ALIGN_CENTER);
  l->set_valign(Gtk::ALIGN_CENTER);
  l->get_style_context()->add_class("expression-notice");
  return l;
}

}  // namespace

// ---------------------------------------------------------------- emoji

EmojiPanel::EmojiPanel(std::function<void(const std::string&)> onPick, std::function<void()> onBackspace, int height)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onPick_(std::move(onPick)), onBackspace_(std::move(onBackspace)) {
  get_style_context()->add_class("emoji-panel");
  set_size_request(-1, height);
  recent_ = emoji::loadRecent();
  // Tab 0 is the recent list and tab i shows category i - 1. With nothing recent the panel opens
  // on the first category instead of on a notice.
  tab_ = recent_.empty() ? 1 : 0;
  auto* top = page_kit::row(0);
  tabs_ = page_kit::row(2);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->add(*tabs_);
  top->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  top->pack_start(*Gtk::make_managed<KvIconButton>("backspace", [this] {
    if (onBackspace_) onBackspace_();
  }, KvIconButtonOpts{.tooltip = "删除"}), Gtk::PACK_SHRINK);
  pack_start(*top, Gtk::PACK_SHRINK);
  page_ = page_kit::column();
  pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
  redraw();
}

void EmojiPanel::selectTab(int i) {
  // The upper bound is the category count itself and not one less, because the recent tab takes
  // index 0.
  tab_ = std::clamp(i, 0, static_cast<int>(emoji::categories().size()));
  // Not a direct redraw(): that clears the tabs, among them the one whose tap led here.
  redraw_.schedule();
}

// The text goes out before the recent list is updated. `e` may belong to the tapped cell's own
// handler, so the grid must not be rebuilt while this runs.
void EmojiPanel::pick(const std::string& e) {
  if (onPick_) onPick_(e);
  recent_ = emoji::pushRecent(recent_, e);
  // The other tabs do not show recent_, and the recent tab is built from it when selected.
  if (tab_ == 0) redraw_.schedule();
  emoji::saveRecent(recent_);
}

void EmojiPanel::redraw() {
  kvClear(*tabs_);
  const auto& cats = emoji::categories();
  for (int i = 0; i <= static_cast<int>(cats.size()); ++i) {
    const bool on = i == tab_;
    auto* icon = Gtk::make_managed<KvIcon>(i == 0 ? "history" : cats[size_t(i - 1)].icon, 20,
                                           on ? KvRole::accent : KvRole::secondary, true);
    if (i > 0) icon->set_tooltip_text(cats[size_t(i - 1)].title);
    tabs_->pack_start(*tabIcon(on, [this, i] { selectTab(i); }, *icon, "emoji-tab"), Gtk::PACK_SHRINK);
  }
  tabs_->show_all();
  const std::vector<std::string>& cells = tab_ == 0 ? recent_ : cats[size_t(tab_ - 1)].cells;
  shownCells_ = cells.size();
  // Only the recent tab can be empty, as each category has cells.
  if (cells.empty()) {
    page_kit::replace(*page_, centred("最近用过的表情会出现在这里"));
    page_->show_all();
    return;
  }
  auto* col = page_kit::column(4);
  if (tab_ > 0) {
    auto* title = text(cats[size_t(tab_ - 1)].title, 12, KvRole::secondary, 500);
    title->set_xalign(0);
    title->set_margin_start(8);
    col->pack_start(*title, Gtk::PACK_SHRINK);
  }
  std::vector<Gtk::Widget*> taps;
  taps.reserve(cells.size());
  for (const std::string& e : cells) {
    auto* l = text(e, kEmojiPx, KvRole::ink);
    l->set_size_request(44, 44);
    // The handler holds its own copy of the emoji: pick() replaces recent_, so a reference into
    // that list would dangle.
    taps.push_back(kit_bits::tap(*l, [this, e] { pick(e); }, "emoji-cell"));
  }
  col->pack_start(*stickers::grid(taps, 0), Gtk::PACK_SHRINK);
  page_kit::replace(*page_, page_kit::scroller(*col));
  page_->show_all();
}

// ---------------------------------------------------------------- stickers

StickerPanel::StickerPanel(std::function<void(const StickerItem&)> onSticker)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onSticker_(std::move(onSticker)) {
  get_style_context()->add_class("sticker-panel");
  // sets_ is still empty here, so this shows the spinner until load() has a result.
  redraw();
  detach(load());
}

// Both results wait in locals and are taken over together, so a failure in either leaves the shown
// stickers as they were. Nothing of the panel is touched between the two awaits, which is why one
// guard check after them is enough.
Task<void> StickerPanel::load(bool force) {
  const WeakGuard guard = life_.guard();
  try {
    std::vector<StickerItem> recent = co_await StickerCache::loadRecent();
    std::vector<StickerSetInfo> sets = co_await StickerCache::load(force);
    if (!guard) co_return;
    recent_ = std::move(recent);
    sets_ = std::move(sets);
    error_.reset();
    // The new data may have fewer sets or no recent stickers, so the old tab index has to be
    // checked against it.
    tab_ = fixStickerTab(tab_, recent_.empty(), sets_->size());
  } catch (const ApiException& e) {
    if (!guard) co_return;
    // sets_ stays: after a failed reload the old sets remain on show, and the retry button appears
    // only when there never were any.
    error_ = e.message;
  }
  redraw_.schedule();
}

void StickerPanel::selectTab(int tab) {
  tab_ = tab;
  redraw_.schedule();
}

// Returns a copy. Tab -1 is the recent list; before the first load, or for an index past the last
// set, the result is empty.
std::vector<StickerItem> StickerPanel::shown() const {
  if (tab_ == -1) return recent_;
  if (!sets_ || tab_ >= static_cast<int>(sets_->size())) return {};
  return (*sets_)[size_t(tab_)].stickers;
}

void StickerPanel::send(const StickerItem& sticker) {
  // The callback comes first, and the bookkeeping runs detached, so sending does not wait for it.
  if (onSticker_) onSticker_(sticker);
  detach(StickerCache::used(sticker));
}

Task<void> StickerPanel::manage() {
  const WeakGuard guard = life_.guard();
  navigator::Navigator* nav = navigator::of(*this);
  if (nav == nullptr) co_return;
  const navigator::RouteOptions route;  // named: GCC 12 and temporaries inside co_await
  co_await nav->push(Gtk::make_managed<StickerSetsPage>(), route);
  // The panel may have gone while the other page was open, so the guard is tested before any
  // member is used. The reload is forced because the sets may have been changed there.
  if (guard) co_await load(true);
}

void StickerPanel::redraw() {
  kvClear(*this);
  // sets_ is tested before error_, so an error matters here only while no load has succeeded.
  if (!sets_) {
    if (!error_) {
      pack_start(*page_kit::spinner(), Gtk::PACK_EXPAND_WIDGET);
    } else {
      auto* retry = kvButton("贴纸没加载出来,点这里重试", "text", [this] { detach(load()); });
      retry->set_halign(Gtk::ALIGN_CENTER);
      retry->set_valign(Gtk::ALIGN_CENTER);
      pack_start(*retry, Gtk::PACK_EXPAND_WIDGET);
    }
    show_all();
    return;
  }
  auto* bar = page_kit::row(2);
  bar->set_size_request(-1, 48);
  auto* tabs = page_kit::row(2);
  auto* history = Gtk::make_managed<KvIcon>("history", 22, tab_ == -1 ? KvRole::accent : KvRole::secondary, true);
  tabs->pack_start(*tabIcon(tab_ == -1, [this] { selectTab(-1); }, *history, "sticker-tab"), Gtk::PACK_SHRINK);
  for (size_t i = 0; i < sets_->size(); ++i) {
    const StickerSetInfo& set = (*sets_)[i];
    // The tab shows the cover, else the first character of the title, else a general icon. Cutting
    // by grapheme keeps an emoji of several code points whole.
    Gtk::Widget* face = nullptr;
    if (set.cover) face = stickers::stickerImage(*set.cover, 30);
    else if (!set.title.empty()) face = text(text::takeGraphemes(set.title, 1), 15, KvRole::ink, 600);
    else face = Gtk::make_managed<KvIcon>("emoji_emotions", 22, KvRole::secondary, true);
    face->set_tooltip_text(set.title);
    // Signed, to compare with tab_, where -1 means recent.
    const int tab = static_cast<int>(i);
    tabs->pack_start(*tabIcon(tab_ == tab, [this, tab] { selectTab(tab); }, *face, "sticker-tab"), Gtk::PACK_SHRINK);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->add(*tabs);
  bar->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  bar->pack_start(*Gtk::make_managed<KvIconButton>("tune", [this] { detach(manage()); },
                                                   KvIconButtonOpts{.tooltip = "管理贴纸"}),
                  Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  const std::vector<StickerItem> list = shown();
  if (list.empty()) {
    std::string message = "这个包还是空的";
    // Three cases: an empty set, no sets at all, and sets present but nothing sent lately.
    if (tab_ == -1)
      message = sets_->empty() ? "还没有贴纸\n点右上角建一个自己的贴纸包,或者在聊天里点别人发的贴纸添加"
                               : "最近发过的贴纸会出现在这里";
    pack_start(*centred(message), Gtk::PACK_EXPAND_WIDGET);
    show_all();
    return;
  }
  std::vector<Gtk::Widget*> cells;
  cells.reserve(list.size());
  for (const StickerItem& s : list) {
    auto* image = stickers::stickerImage(s, 72);
    image->set_margin_start(4);
    image->set_margin_end(4);
    image->set_margin_top(4);
    image->set_margin_bottom(4);
    // `list` ends with this function, so the handler copies the sticker; the long press needs no
    // more than the set's id.
    auto* cell = kit_bits::tap(*image, [this, s] { send(s); }, "sticker-cell");
    const int64_t setId = s.setId;
    gestures::onLongPress(*cell, [this, setId] { detach(stickers::showStickerSetSheet(*this, setId)); });
    cells.push_back(cell);
  }
  auto* grid = stickers::grid(cells, 6);
  page_kit::padded(*grid, 8, 6);
  pack_start(*page_kit::scroller(*grid), Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// ---------------------------------------------------------------- the panel

ExpressionPanel::ExpressionPanel(std::function<void(const std::string&)> onEmoji, std::function<void()> onBackspace,
                                 std::function<void(const StickerItem&)> onSticker, bool canSendStickers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onEmoji_(std::move(onEmoji)),
      onBackspace_(std::move(onBackspace)),
      onSticker_(std::move(onSticker)),
      canSendStickers_(canSendStickers) {
  get_style_context()->add_class("expression-panel");
  // 300 is the emoji face's 256 plus the switch row's 44; a change to one needs a change to the
  // others.
  set_size_request(-1, 300);
  face_ = page_kit::column();
  pack_start(*face_, Gtk::PACK_EXPAND_WIDGET);
  segs_ = page_kit::row(8);
  segs_->set_size_request(-1, 44);
  segs_->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*segs_, Gtk::PACK_SHRINK);
  redraw();
}

// Without the right to send stickers the request is ignored. Asking for the face already shown
// returns early too, as a rebuild would throw away its selected tab.
void ExpressionPanel::showStickers(bool on) {
  if (on && !canSendStickers_) return;
  if (on == stickers_) return;
  stickers_ = on;
  redraw_.schedule();
}

void ExpressionPanel::redraw() {
  // Replacing the face drops the old one, so both pointers are cleared first and at most one is
  // set again. emojiFace() is therefore null while stickers show, and the other way round.
  emoji_ = nullptr;
  sticker_ = nullptr;
  if (stickers_) {
    // The callback is passed as a copy, since each switch of faces builds a new panel from the
    // same member.
    sticker_ = Gtk::make_managed<StickerPanel>(onSticker_);
    page_kit::replace(*face_, sticker_);
  } else {
    emoji_ = Gtk::make_managed<EmojiPanel>(onEmoji_, onBackspace_, 256);
    page_kit::replace(*face_, emoji_);
  }
  kvClear(*segs_);
  segs_->pack_start(*seg("表情", !stickers_, [this] { showStickers(false); }), Gtk::PACK_SHRINK);
  if (canSendStickers_) {
    segs_->pack_start(*seg("贴纸", stickers_, [this] { showStickers(true); }), Gtk::PACK_SHRINK);
  } else {
    auto* notice = text("这里不能发贴纸", 12, KvRole::tertiary);
    notice->set_valign(Gtk::ALIGN_CENTER);
    segs_->pack_start(*notice, Gtk::PACK_SHRINK);
  }
  show_all();
}

}  // namespace chat
