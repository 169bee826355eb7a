/*
 * Draws one conversation and carries out what its ConversationState asks of a screen, such as
 * dialogs, scrolling and opening pages. The state's changed signal schedules redraw(), which goes
 * through the bars, the body and the jump buttons; each part compares a signature or kind with the
 * one last drawn and replaces its widgets only when that differs. Message rows take another path:
 * syncList() turns the state's log of item edits into keyed edits, and the list calls buildRow()
 * for its rows. The page's own back button runs through requestClose(), which asks mayLeave()
 * before the route is removed.
 */
#include "app/chat/conversation/conversation_page.h"

#include <gdk/gdkkeysyms.h>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/conversation/conversation_actions.h"
#include "app/chat/conversation/conversation_parts.h"
#include "app/chat/pages/media/media_viewer.h"
#include "app/chat/pages/media/shared_media_page.h"
#include "app/chat/store.h"
#include "app/chat/timeline.h"
#include "shared/kit/chat_avatar.h"
#include "app/chat/ui/composer_view.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_save.h"
#include "app/chat/ui/media_views.h"
#include "app/chat/ui/message_row.h"
#include "app/destinations.h"
#include "runtime/clipboard.h"
#include "runtime/lazy_list.h"
#include "runtime/overlay.h"
#include "shared/kit/brand.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"
#include "shared/kit/responsive.h"
#include "shared/start/permission_helper.h"

namespace chat {

namespace {

ChatStore& store() { return ChatStore::instance(); }

constexpr int kContentWidth = 720;
const char* kSpinnerKey = "older-spinner";

void clear(Gtk::Box& box) {
  // get_children() returns its own vector, so removing while looping does not disturb the loop. A
  // caller that keeps a pointer to one of the children has to null it.
  for (auto* w : box.get_children()) box.remove(*w);  // managed: each is destroyed
}

KvIconButton* iconButton(const std::string& icon, const std::string& tip, std::function<void()> onTap,
                         KvInk color = KvRole::ink) {
  KvIconButtonOpts o;
  o.tooltip = tip;
  o.color = color;
  auto* b = Gtk::make_managed<KvIconButton>(icon, std::move(onTap), o);
  b->set_valign(Gtk::ALIGN_CENTER);
  return b;
}

Gtk::Box* barBox() {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  bar->get_style_context()->add_class("kv-appbar");
  bar->set_size_request(-1, 56);
  return bar;
}

// What a message row is drawn from, beyond its key: when any of it changes the row is
// built again.
uint64_t rowVersion(const ConvItem& item, const ChatInfo& chat, const ConversationState& s, bool selected,
                    bool highlighted, bool hasBots) {
  // The value is folded in by xor and a wrapping multiply, so the order of the steps counts too.
  // Whatever else buildRow() starts to draw from has to be mixed in here, or old rows stay on
  // screen.
  auto mix = [](uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; };
  uint64_t h = 1469598103934665603ull;
  // The address stands for the message: an update has to arrive as a new object, since a change
  // made inside the same object leaves the version as it was.
  h = mix(h, reinterpret_cast<uintptr_t>(item.message.get()));
  for (const auto& m : item.album) h = mix(h, reinterpret_cast<uintptr_t>(m.get()));
  h = mix(h, uint64_t(item.pos));
  h = mix(h, s.selecting ? 1 : 0);
  h = mix(h, selected ? 2 : 0);
  h = mix(h, highlighted ? 4 : 0);
  h = mix(h, hasBots ? 8 : 0);
  // Ticks of own messages follow the peer's read mark.
  if (item.message && item.message->seq > 0) h = mix(h, chat.peerReadSeq >= item.message->seq ? 16 : 0);
  // With seq 12, a read mark going from 11 to 12 turns the value mixed in last from 0 to 16, and
  // the row is built anew; going on to 13 changes nothing for it.
  return h;
}

lazy_list::RowKey rowKey(const ConvItem& item, const ChatInfo& c, const ConversationState& s, bool hasBots) {
  // An item without a message keeps version 0, so only a change of its key replaces the row.
  if (!item.message) return {item.key(), 0};
  const bool sel = s.isSelected(messageKey(*item.message));
  return {item.key(), rowVersion(item, c, s, sel, s.highlighted(item), hasBots)};
}

}  // namespace

ChatPage::ChatPage(const PageContext& ctx, int64_t chatId, std::optional<int64_t> jumpTo)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(ConversationState::create(chatId, jumpTo)) {
  get_style_context()->add_class("conv-page");
  conversation_parts::installStyle();
  set_can_focus(true);
  appBar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  pinned_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bodyOverlay_ = Gtk::make_managed<Gtk::Overlay>();
  bodyHost_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bodyOverlay_->add(*bodyHost_);
  bottom_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*pinned_, false, false);
  column->pack_start(*bodyOverlay_, true, true);
  column->pack_start(*bottom_, false, false);
  KvPageOpts o;
  o.appBar = appBar_;
  o.maxWidth = kContentWidth;
  auto* scaffold = Gtk::make_managed<KvPageScaffold>(*column, o);
  pack_start(*scaffold, true, true);
  // The signal and the hooks are in place before start(), so nothing the state does from there on
  // is missed. The closing redraw() draws the first content directly instead of waiting for a
  // scheduled one; it returns early while the state is not mounted, so it follows start().
  stateChanged_ = state_->changed.connect([this] { redraw_.schedule(); });
  actions_ = attachMessageActions(*this);
  show_all();
  state_->start(this);
  redraw();
}

ChatPage::~ChatPage() {
  // First the signal, so that the teardown below cannot schedule a redraw; then the actions, whose
  // screen adapter refers to this page. end() may already have run from routeRemoved(), so it has
  // to bear a second call.
  stateChanged_.disconnect();
  actions_.reset();
  state_->end();
}

void ChatPage::routeRemoved() {
  closed_ = true;
  state_->end();
}

void ChatPage::routeCovered() { covered_ = true; }

void ChatPage::routeUncovered() {
  // Has to come before redraw(), which would put itself off again for a page that is covered and
  // not mapped.
  covered_ = false;
  if (std::exchange(redrawHeld_, false)) redraw();
}

void ChatPage::on_map() {
  Gtk::Box::on_map();
  // Shown while still covered (a page above it slides away under the finger).
  if (redrawHeld_) redraw_.schedule();
}

// ---- drawing

void ChatPage::redraw() {
  if (redrawing_ || !state_->mounted()) return;
  // A page hidden under another builds no rows for messages nobody sees.
  if (covered_ && !get_mapped()) {
    redrawHeld_ = true;
    return;
  }
  redrawHeld_ = false;
  redrawing_ = true;
  buildAppBar();
  buildPinned();
  buildBody();
  // Reads the bodyKind_ that buildBody() has just set, so the order counts.
  buildJumps();
  buildBottom();
  redrawing_ = false;
}

// Has to cover whatever the current bar shows, as buildAppBar() stops when the string is unchanged
// and a detail left out would go stale. Two messages selected in a protected chat give "sel|2p"; a
// third makes it "sel|3p" and the bar is built again. Selection is tested before search, in the
// same order as in buildAppBar().
std::string ChatPage::appBarSignature(const ChatInfo* c) {
  if (!c) return "none";
  const ConversationState& s = *state_;
  if (s.selecting) return "sel|" + std::to_string(s.selected.size()) + (ConversationState::isProtected(*c) ? "p" : "");
  if (s.searching)
    return "search|" + s.searchCounter() + (s.searchUpEnabled() ? "u" : "") + (s.searchDownEnabled() ? "d" : "");
  return "chat|" + c->title + "|" + c->photo + "|" + s.subtitle(*c) + (s.subtitleAccent(*c) ? "a" : "") +
         (s.callButtonShown(*c) ? "c" : "") + (c->peer && c->peer->lastSeen.online ? "o" : "") +
         std::to_string(c->my.muted()) + (c->peer && c->peer->blocked ? "b" : "") + c->my.role.value_or("");
}

void ChatPage::buildAppBar() {
  ChatPtr c = state_->chat();
  const std::string sig = appBarSignature(c.get());
  if (sig == barSignature_) return;
  // Read before the signature is overwritten. While a search goes on, the old bar is left in its
  // place and searchBar() updates it; otherwise appBar_ is emptied first.
  const bool wasSearching = barSignature_.rfind("search|", 0) == 0;
  barSignature_ = sig;
  if (!(state_->searching && !state_->selecting && wasSearching)) {
    clear(*appBar_);
    searchEntry_ = nullptr;
  }
  Gtk::Widget* bar = nullptr;
  if (!c) {
    bar = barBox();
    Gtk::Box* b = static_cast<Gtk::Box*>(bar);
    b->pack_start(*iconButton("arrow_back", "返回", [this] { requestClose(); }), false, false);
  } else if (state_->selecting) {
    bar = selectionBar(*c);
  } else if (state_->searching) {
    bar = searchBar();
  } else {
    bar = normalBar(*c);
  }
  if (bar) {
    appBar_->pack_start(*bar, false, false);
    bar->show_all();
  }
}

Gtk::Widget* ChatPage::normalBar(const ChatInfo& c) {
  auto* bar = barBox();
  bar->pack_start(*iconButton("arrow_back", "返回", [this] { requestClose(); }), false, false);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  title->set_valign(Gtk::ALIGN_CENTER);
  const bool online = c.type == "private" && c.peer && c.peer->lastSeen.online;
  title->pack_start(*Gtk::make_managed<ChatAvatar>(c.title, c.photo, 38, online, c.type == "saved"), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<KvLabel>(c.title, brand::kvSans(16, {KvRole::ink, 600, {}}));
  name->oneLine();
  name->get_style_context()->add_class("conv-title");
  texts->pack_start(*name, false, false);
  const std::string sub = state_->subtitle(c);
  if (!sub.empty()) {
    const KvInk ink = state_->subtitleAccent(c) ? KvInk(KvRole::accent) : KvInk(KvRole::secondary);
    auto* line = Gtk::make_managed<KvLabel>(sub, brand::kvSans(12, {ink, {}, {}}));
    line->oneLine();
    line->get_style_context()->add_class("conv-subtitle");
    texts->pack_start(*line, false, false);
  }
  title->pack_start(*texts, true, true);
  auto* tap = Gtk::make_managed<KvTap>([this] { state_->openInfo(); });
  tap->add(*title);
  tap->get_style_context()->add_class("conv-title-tap");
  tap->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*tap, true, true);
  if (state_->callButtonShown(c))
    bar->pack_start(*iconButton("call", "通话", [this] { detach(state_->call(std::nullopt)); }), false, false);
  bar->pack_start(*iconButton("search", "搜索", [this] { state_->startSearch(); }), false, false);
  auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
  menuButton->set_relief(Gtk::RELIEF_NONE);
  menuButton->set_tooltip_text("更多");
  menuButton->get_style_context()->add_class("conv-menu-button");
  menuButton->add(*Gtk::make_managed<KvIcon>("more_vert", 22, KvRole::ink));
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  // The menu is filled when the bar is built, so whatever menuEntries() goes by has to be part of
  // appBarSignature(); otherwise the old entries stay.
  for (const auto& entry : ConversationState::menuEntries(c)) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(entry.label);
    item->signal_activate().connect([this, value = entry.value] { chooseMenu(value); });
    menu->append(*item);
  }
  menu->show_all();
  menuButton->set_popup(*menu);
  menuButton->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*menuButton, false, false);
  return bar;
}

void ChatPage::chooseMenu(const std::string& value) { detach(state_->menu(value)); }

Gtk::Widget* ChatPage::selectionBar(const ChatInfo& c) {
  auto* bar = barBox();
  bar->get_style_context()->add_class("conv-selection-bar");
  bar->pack_start(*iconButton("close", "关闭", [this] { state_->endSelection(); }), false, false);
  auto* title = Gtk::make_managed<KvLabel>(state_->selectionTitle(), brand::kvSans(16, {KvRole::ink, 600, {}}));
  title->align(0);
  bar->pack_start(*title, true, true);
  if (!ConversationState::isProtected(c))
    bar->pack_start(*iconButton("forward", "转发", [this] {
      if (state_->hooks.forward) state_->hooks.forward(state_->selectedMessages());
    }), false, false);
  bar->pack_start(*iconButton("content_copy", "复制", [this] {
    clipboard::setText(state_->copySelection());
    toast("已复制");
  }), false, false);
  bar->pack_start(*iconButton("delete_outline", "删除", [this] {
    if (state_->hooks.remove) state_->hooks.remove(state_->selectedMessages());
  }), false, false);
  return bar;
}

Gtk::Widget* ChatPage::searchBar() {
  Gtk::Box* actions = nullptr;
  Gtk::Box* bar = nullptr;
  if (searchEntry_ && !appBar_->get_children().empty()) {
    // The field keeps its text and focus; only the counter and arrows change.
    bar = static_cast<Gtk::Box*>(appBar_->get_children().front());
    actions = static_cast<Gtk::Box*>(bar->get_data("conv-search-actions"));
    clear(*actions);
    // A hashtag tap puts its tag in the field.
    if (searchEntry_->get_text() != state_->searchText) searchEntry_->set_text(state_->searchText);
  } else {
    bar = barBox();
    bar->get_style_context()->add_class("conv-search-bar");
    bar->pack_start(*iconButton("arrow_back", "返回", [this] { state_->endSearch(); }), false, false);
    searchEntry_ = Gtk::make_managed<Gtk::Entry>();
    searchEntry_->set_has_frame(false);
    searchEntry_->set_placeholder_text("在会话里搜");
    searchEntry_->set_text(state_->searchText);
    // Keeps searchText equal to the field during typing, so the comparison above finds a
    // difference only when something other than the field wrote new text.
    searchEntry_->signal_changed().connect([this] { state_->searchText = searchEntry_->get_text(); });
    searchEntry_->signal_activate().connect([this] {
      state_->searchText = searchEntry_->get_text();
      detach(state_->runSearch());
    });
    bar->pack_start(*searchEntry_, true, true);
    actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    bar->pack_start(*actions, false, false);
    bar->set_data("conv-search-actions", actions);
    idle::once(life_.guard(), [entry = searchEntry_] { entry->grab_focus(); });
  }
  if (const std::string counter = state_->searchCounter(); !counter.empty()) {
    auto* count = Gtk::make_managed<KvLabel>(counter, brand::kvSans(13, {KvRole::secondary, {}, {}}));
    count->get_style_context()->add_class("conv-search-counter");
    actions->pack_start(*count, false, false);
  }
  auto* up = iconButton("keyboard_arrow_up", "上一个", [this] { state_->searchUp(); });
  up->set_sensitive(state_->searchUpEnabled());
  auto* down = iconButton("keyboard_arrow_down", "下一个", [this] { state_->searchDown(); });
  down->set_sensitive(state_->searchDownEnabled());
  actions->pack_start(*up, false, false);
  actions->pack_start(*down, false, false);
  actions->show_all();
  // A reused bar already has its parent; null tells buildAppBar() that there is nothing to pack.
  return bar->get_parent() == nullptr ? bar : nullptr;
}

void ChatPage::buildPinned() {
  std::string sig;
  if (state_->pinnedBarShown()) {
    MessagePtr m = state_->shownPin();
    // The message's address is in the signature, so a replaced pin is redrawn even under the same
    // label. shownPin() must not be null while pinnedBarShown() is true, because it is
    // dereferenced below.
    sig = state_->pinLabel() + "|" + std::to_string(reinterpret_cast<uintptr_t>(m.get()));
  }
  if (sig == pinSignature_) return;
  pinSignature_ = sig;
  clear(*pinned_);
  if (sig.empty()) return;
  auto* bar = conversation_parts::pinnedBar(
      *state_->shownPin(), state_->pinLabel(), [this] { state_->tapPin(); }, [this] { detach(state_->closePins()); });
  pinned_->pack_start(*bar, false, false);
  pinned_->show_all();
}

void ChatPage::buildBody() {
  ChatPtr c = state_->chat();
  std::string kind;
  // Loading and errors take the body over only while the timeline is empty, so a later reload or
  // failure leaves what is already shown in place.
  const bool empty = state_->timeline().items.empty();
  if (!c) kind = "spinner";
  else if (state_->loading() && empty) kind = "spinner";
  else if (state_->error() && empty) kind = "error";
  else if (state_->items().empty() && c->type == "private" && c->peer && c->peer->isBot)
    kind = state_->firstBot() ? "bot+info" : "bot";
  else if (state_->items().empty()) kind = "empty";
  else kind = "list";
  if (kind != bodyKind_) {
    bodyKind_ = kind;
    // clear() destroys the list, so the pointer goes first. Resetting listFilled_ makes syncList()
    // hand a new list all its rows, whatever the state's log says.
    if (list_) list_ = nullptr;
    listFilled_ = false;
    clear(*bodyHost_);
    Gtk::Widget* w = nullptr;
    if (kind == "spinner") {
      auto* s = Gtk::make_managed<Gtk::Spinner>();
      s->start();
      s->set_halign(Gtk::ALIGN_CENTER);
      s->set_valign(Gtk::ALIGN_CENTER);
      w = s;
    } else if (kind == "error") {
      w = Gtk::make_managed<KvError>(state_->errorText(), [this] { state_->retry(); });
    } else if (kind.rfind("bot", 0) == 0) {
      // Reached for both "bot" and "bot+info". They are separate kinds so that the intro is built
      // again once firstBot() has something to show.
      w = conversation_parts::botIntro(state_->firstBot(), state_->botName());
    } else if (kind == "empty") {
      auto* l = Gtk::make_managed<KvLabel>(
          c->type == "saved" ? "把消息转发到这里,或者直接写给自己" : "还没有消息,说点什么吧",
          brand::kvSans(14, {KvRole::secondary, {}, {}}));
      l->set_halign(Gtk::ALIGN_CENTER);
      l->set_valign(Gtk::ALIGN_CENTER);
      l->get_style_context()->add_class("conv-empty");
      w = l;
    } else {
      buildList();
      w = list_;
    }
    bodyHost_->pack_start(*w, true, true);
    bodyHost_->show_all();
  }
  if (kind == "list") syncList();
}

void ChatPage::buildList() {
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return buildRow(i); }, 72);
  list_->get_style_context()->add_class("conv-list");
  // Row 0 is the newest and offset 0 is the bottom: scrollToNewest() goes to offset 0, and the
  // spinner for older messages follows the last item.
  list_->setReversed(true);
  list_->instantScrolls = [this] { return motion::off(*this); };
  // A message whose place in its run moved (a message from the same sender came next to
  // it) is restyled in place when nothing else about it changed.
  list_->restyle = [this](size_t index, Gtk::Widget& w, uint64_t oldVersion) {
    auto* row = dynamic_cast<MessageRow*>(&w);
    const auto& items = state_->shownItems();
    ChatPtr c = state_->chat();
    if (!row || !c || index >= items.size() || !items[index].message) return false;
    // A version cannot say which input changed, so the old one is worked out again: the item as it
    // is now, with the run position the row was drawn with. If that matches, only the position
    // moved and setRunPos() is enough. If the message object or the selection changed as well, the
    // versions differ and this returns false. hasBots has to be derived as in syncList(), or
    // unchanged rows would not match.
    ConvItem before = items[index];
    before.pos = row->runPos();
    if (rowKey(before, *c, *state_, !store().botsOf(state_->chatId).empty()).version != oldVersion) return false;
    return row->setRunPos(items[index].pos);
  };
  // The list moves inside its own layout pass: the state hears of it once, from idle.
  list_->moved.connect([this] {
    if (scrollQueued_) return;
    scrollQueued_ = true;
    idle::once(life_.guard(), [this] {
      // Reset before the report, so that a move caused by onScroll() can queue another one.
      scrollQueued_ = false;
      if (!list_ || !state_->mounted()) return;
      state_->onScroll(listAttached(), list_->scrollOffset(), list_->remainingBeyond());
      buildJumps();
    });
  });
}

// The list hears only what changed: the items' edits, the rows whose version moved and
// the spinner row; all of it again only when the items were built whole.
void ChatPage::syncList() {
  if (!list_) return;
  ChatPtr c = state_->chat();
  if (!c) return;
  const auto& items = state_->items();
  // Taking the log hands over the pending edits, so the early returns stand above: edits taken but
  // not applied would leave the list out of step with the items.
  const ConversationState::ItemsLog log = state_->takeItemsLog();
  const bool hasBots = !store().botsOf(state_->chatId).empty();
  // A digest of what can change row versions without an item edit: selection, highlight, the
  // peer's read mark and whether there are bots. If it equals the last one, the pass over all rows
  // below is skipped.
  uint64_t inputs = std::hash<std::string>{}(state_->selecting ? "s" + std::to_string(state_->selected.size()) : "");
  for (const auto& key : state_->selected) inputs = inputs * 31 + std::hash<std::string>{}(key);
  inputs = inputs * 31 + uint64_t(state_->highlightSeq().value_or(-1));
  // Doubling leaves the lowest bit for the bot flag: a read mark of 5 gives 10 without bots and 11
  // with them, and 6 starts at 12.
  inputs = inputs * 31 + uint64_t(c->peerReadSeq) * 2 + (hasBots ? 1 : 0);
  const bool spinner = state_->timeline().loadingOlder;
  if (!listFilled_ || log.reset) {
    std::vector<lazy_list::RowKey> keys;
    keys.reserve(items.size() + 1);
    for (const auto& item : items) keys.push_back(rowKey(item, *c, *state_, hasBots));
    if (spinner) keys.push_back({kSpinnerKey, 0});
    list_->setKeyedRows(std::move(keys));
    listFilled_ = true;
    spinnerRow_ = spinner;
    rowInputs_ = inputs;
    return;
  }
  std::vector<lazy_list::KeyedEdit> edits;
  for (const ItemsEdit& e : log.edits) {
    lazy_list::KeyedEdit k{e.at, e.removed, {}};
    k.rows.reserve(e.inserted);
    for (size_t i = e.at; i < e.at + e.inserted; ++i) k.rows.push_back(rowKey(items[i], *c, *state_, hasBots));
    edits.push_back(std::move(k));
  }
  if (inputs != rowInputs_) {
    rowInputs_ = inputs;
    // Edits above are in place: the list's keys line up with the items after them.
    std::vector<uint64_t> versions(items.size());
    for (size_t i = 0; i < items.size(); ++i)
      versions[i] = items[i].message ? rowKey(items[i], *c, *state_, hasBots).version : 0;
    list_->editKeyedRows(edits);
    edits.clear();
    // From here only rows whose version differs are swapped, one for one, so later indexes stay
    // valid. When the highlight moves from one message to another, all versions are computed but
    // just those two rows are replaced.
    const auto& rows = list_->keyedRows();
    for (size_t i = 0; i < items.size() && i < rows.size(); ++i)
      if (rows[i].version != versions[i]) edits.push_back({i, 1, {{rows[i].key, versions[i]}}});
  }
  if (spinner != spinnerRow_) {
    // This edit comes last, as its index is right only once the item edits are in. With 40 items
    // the spinner is added as row 40, and removed from there when loading ends.
    if (spinner) edits.push_back({items.size(), 0, {{kSpinnerKey, 0}}});
    else edits.push_back({items.size(), 1, {}});
    spinnerRow_ = spinner;
  }
  list_->editKeyedRows(edits);
}

Gtk::Widget* ChatPage::buildRow(size_t index) {
  // The items the list was last told of: the list builds its rows while it takes them.
  const auto& items = state_->shownItems();
  // One past the items is the spinner row that syncList() adds.
  if (index >= items.size()) return conversation_parts::spinnerRow();
  const ConvItem& item = items[index];
  if (item.day) return conversation_parts::dayChip(*item.day);
  if (item.unread) {
    auto* d = Gtk::make_managed<UnreadDivider>();
    d->get_style_context()->add_class("conv-unread-divider");
    return d;
  }
  ChatPtr c = state_->chat();
  if (!c || !item.message) return nullptr;
  const bool selected = state_->isSelected(messageKey(*item.message));
  auto* row = Gtk::make_managed<MessageRow>(item.message, c, store().myId, state_->bubbleActions(), item.album, item.pos,
                                            state_->selecting, selected, state_->highlighted(item));
  // GTK reports a width of 1 for a widget not laid out yet, hence the tests against 1. Without a
  // list width the page's own is used, capped at kContentWidth: a page 1000 wide gives 720, one
  // 400 wide gives 400, and one not laid out gives 720.
  const int width = list_ ? list_->get_allocated_width() : 0;
  row->setWindowWidth(width > 1 ? width : std::min(kContentWidth, get_allocated_width() > 1 ? get_allocated_width() : kContentWidth));
  return row;
}

void ChatPage::buildJumps() {
  ChatPtr c = state_->chat();
  // Empty means no buttons. Two mentions and 15 unread give "2|15", and a change in either number
  // replaces the buttons. A non-empty string also implies that c is set, which the calls below
  // rely on.
  std::string sig;
  if (c && bodyKind_ == "list" && state_->showJumpButtons())
    sig = std::to_string(c->unreadMentions) + "|" + std::to_string(c->unread);
  if (sig == jumpSignature_) return;
  jumpSignature_ = sig;
  if (jumps_) {
    static_cast<Gtk::Container*>(bodyOverlay_)->remove(*jumps_);
    jumps_ = nullptr;
  }
  if (sig.empty()) return;
  jumps_ = conversation_parts::jumpButtons(c->unreadMentions, c->unread, [this] { detach(state_->toBottom()); });
  bodyOverlay_->add_overlay(*jumps_);
  jumps_->show_all();
}

void ChatPage::buildBottom() {
  ChatPtr c = state_->chat();
  std::string kind;
  if (!c || state_->selecting || state_->searching) kind = "none";
  else if (state_->items().empty() && !state_->loading() && c->type == "private" && c->peer && c->peer->isBot)
    kind = "start";
  else kind = "composer";
  // Only a change of kind replaces the widgets, so ordinary redraws leave the composer in place.
  // Starting a selection or search is such a change: the composer goes, and a new one with a new
  // ComposerState follows later.
  if (kind != bottomKind_) {
    bottomKind_ = kind;
    clear(*bottom_);
    composer_ = nullptr;
    if (kind == "start") {
      bottom_->pack_start(*conversation_parts::startBar([this] {
        if (auto& send = state_->composerActions().sendText) detach(send("/start", {}, false));
      }), false, false);
    } else if (kind == "composer") {
      std::weak_ptr<ConversationState> weak = state_;
      auto composer = ComposerState::create(c, store().botsOf(state_->chatId), state_->composerActions());
      composer->onCancelReply = [weak] {
        if (auto s = weak.lock()) s->setReplyTo(nullptr);
      };
      composer->onCancelEdit = [weak] {
        if (auto s = weak.lock()) s->setEditing(nullptr);
      };
      composer->init();
      composer_ = Gtk::make_managed<ComposerView>(composer, [this](const BotInfo& bot) {
        ctx_.dest().miniApps.openMiniApp(ctx_, bot.menuAppId, std::nullopt, std::nullopt, false);
      });
      bottom_->pack_start(*composer_, false, false);
    }
    bottom_->show_all();
  }
  if (composer_) {
    // Rights, mute and a join reach the replacement bar; the targets follow the screen.
    ComposerState& cs = composer_->state();
    cs.setChat(c);
    cs.setBots(store().botsOf(state_->chatId));
    // create() takes no targets, so a new composer gets its reply or edit target here too.
    cs.setTargets(state_->replyTarget(), state_->editing());
  }
}

// ---- keys and closing

bool ChatPage::on_key_press_event(GdkEventKey* e) {
  if (e->keyval == GDK_KEY_Escape && (state_->selecting || state_->searching)) {
    // The answer of backGuard() is ignored, so in these modes Escape does not go on to close the
    // page.
    state_->backGuard();
    return true;
  }
  return Gtk::Box::on_key_press_event(e);
}

// Not a plain question, since a call may undo one step. The two guards answer in opposite senses:
// true from the composer means it used the back press up, true from the state means the page may
// go. With the panel open, the first press closes it and a later one reaches the state.
bool ChatPage::mayLeave() {
  // The composer first: a recording is cancelled, else its panel closes.
  if (composer_ && composer_->state().backGuard()) return false;
  return state_->backGuard();
}

Task<bool> ChatPage::mayPop() { co_return mayLeave(); }

void ChatPage::requestClose() {
  // Drops a second tap while a close is under way or after the route has gone.
  if (closing_ || closed_) return;
  closing_ = true;
  detach(closeSelf());
}

Task<void> ChatPage::closeSelf() {
  // Taken before mayLeave(), whose handlers might end the page; members may be touched only after
  // the guard has been checked.
  const WeakGuard guard = life_.guard();
  const bool may = mayLeave();
  if (!guard) co_return;
  // Reset even when leaving was refused, so that the next tap can try again.
  closing_ = false;
  if (!may || closed_) co_return;
  navigator::Navigator* nav = navigator::of(*this);
  if (nav == nullptr || !nav->contains(*this)) co_return;
  // Set before the call, because removing the route may end the page; no member is touched after
  // it.
  closed_ = true;
  // This route only: never the page under it.
  nav->removeRoute(*this);
}

// ---- host

void ChatPage::toast(const std::string& text) {
  if (!state_->mounted()) return;
  ctx_.snack(text, 2000);
}

// The list is in the page (laid out or about to be).
bool ChatPage::listAttached() const { return list_ && list_->get_parent() != nullptr; }

void ChatPage::scrollToItem(size_t index, double align) {
  // The index is of the items as they are now: the list takes them first.
  syncList();
  // While the body shows something other than the list, list_ is null and the scroll is dropped.
  if (list_) list_->animateToIndex(index, align, 250);
}

void ChatPage::scrollToNewest(int ms) {
  if (list_) list_->animateToOffset(0, ms);
}

double ChatPage::listOffset() const { return list_ ? list_->scrollOffset() : 0; }

Task<void> ChatPage::push(Gtk::Widget* page, std::string routeName) { co_await ctx_.push(page, routeName); }

Task<std::optional<bool>> ChatPage::pickCallType() {
  Returns<bool> result;
  co_return co_await responsive::kvShowSheet<bool>(*this, result, [result] {
    return conversation_parts::callTypeSheet([result](bool video) { result.close(video); });
  });
}

Task<bool> ChatPage::ensureCallPermissions(bool video) { co_return co_await PermissionRationale::ensureCall(*this, video); }

Task<std::optional<WallTime>> ChatPage::pickMuteUntil() { co_return co_await ctx_.dest().chatAdmin.pickMuteUntil(ctx_); }

Task<std::optional<bool>> ChatPage::confirmClear(ChatPtr c) {
  co_return co_await ctx_.dest().chatAdmin.confirmClear(ctx_, c);
}

Task<void> ChatPage::reportChat(ChatPtr c) { co_await ctx_.dest().chatAdmin.reportChat(ctx_, c); }

Task<bool> ChatPage::leaveOrDelete(ChatPtr c) { co_return co_await ctx_.dest().chatAdmin.leaveOrDelete(ctx_, c); }

Task<void> ChatPage::openSharedMedia(int64_t id) {
  std::string route = chat_page::routeName(id) + "/media";
  co_await push(Gtk::make_managed<shared_media_page::SharedMediaPage>(ctx_, id), std::move(route));
}

Task<void> ChatPage::openScheduled(int64_t id) {
  // This call is not awaited, so the task ends as soon as the page has been asked for.
  ctx_.dest().chatAdmin.scheduled(ctx_, id);
  co_return;
}

void ChatPage::openUserProfile(int64_t userId, bool fromChat) {
  detach(ctx_.dest().profile.openUserProfile(ctx_, userId, fromChat));
}

void ChatPage::openChatInfo(int64_t id) { ctx_.dest().chatAdmin.chatInfo(ctx_, id); }

void ChatPage::openMedia(MessagePtr tapped, std::vector<MessagePtr> list, bool allowSave) {
  // The viewer opens above everything.
  detach(media_viewer::openMediaViewer(ctx_.top(), std::move(tapped), std::move(list), allowSave));
}

void ChatPage::openUsername(const std::string& username) { detach(ctx_.dest().profile.openUsername(ctx_, username)); }

void ChatPage::showPollVoters(MessagePtr message) {
  detach(ctx_.dest().chatAdmin.showPollVoters(ctx_, state_->chatId, std::move(message)));
}

void ChatPage::openUrl(const std::string& url) {
  if (state_->hooks.openUrl) state_->hooks.openUrl(url);
}

void ChatPage::openLocation(const Json& location) {
  detach(push(Gtk::make_managed<LocationPage>(media_views::locationOf(location)), chat_page::routeName(state_->chatId) + "/location"));
}

void ChatPage::openFile(MessagePtr message, const MediaInfo& media) {
  // The task is detached and can outlast the page, so it is given the page's guard.
  detach(media_save::openChatFile(ctx_, life_.guard(), media, media_save::metaOf(message->chatId)));
}

Task<std::optional<Destinations::Places::Picked>> ChatPage::pickLocation() {
  // The answer is passed back as it is, an empty optional included, so the caller decides what no
  // choice means. The pickers below work alike.
  co_return co_await ctx_.dest().chatAdmin.pickLocation(ctx_);
}

Task<std::optional<ChatUser>> ChatPage::pickContact() { co_return co_await ctx_.dest().chatAdmin.pickContact(ctx_); }

Task<std::optional<Json>> ChatPage::createPoll(bool publicVoting) {
  co_return co_await ctx_.dest().chatAdmin.createPoll(ctx_, publicVoting);
}

Task<std::optional<WallTime>> ChatPage::pickScheduleTime() {
  co_return co_await ctx_.dest().chatAdmin.pickScheduleTime(ctx_);
}

}  // namespace chat
