/*
 * Draws the chat list tab and the page of archived chats, both kept current by the list notices of
 * ChatStore. In the tab a notice just records what changed and schedules rebuild_; update takes
 * the record and picks the cheapest way: raiseRows moves rows up, patchRows rewrites rows where
 * they stand, and relist builds the list anew. view_.items, models_, indexOf_ and the keyed rows
 * of list_ describe the same rows by position, so a change to one has to reach the others. The
 * archived page has no such shortcuts and refills its column on a rebuild.
 */
#include "app/chat/tab/chat_tab.h"

#include <algorithm>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/settings/chat_settings_state.h"
#include "app/chat/store.h"
#include "app/chat/tab/extras.h"
#include "app/chat/tab/row_views.h"
#include "app/chat/pages/notices/service_account_page.h"
#include "app/chat/ui/conv_row.h"
#include "app/destinations.h"
#include "app/session.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/start/remote_copy.h"
#include "shared/kit/page_kit.h"

namespace chat {

namespace {

const std::vector<std::string> kQuickReplies{"放门口就行", "我下来拿", "稍等两分钟", "谢谢"};

// Gates an action behind sign-in: true when signed in and `context` is still shown.
Task<bool> signedInStill(const PageContext& ctx, Gtk::Widget& context) {
  // The watch starts before the wait, so it notices if the widget goes while the sign-in is open.
  // After the wait, context itself is not touched.
  WidgetWatch watch(context);
  Task<bool> ask = ctx.dest().account.ensureSignedIn(ctx);
  const bool ok = co_await ask;
  co_return ok && watch.shown() != nullptr;
}

// result is the word the sheet closes with; runCompose branches on it, so a new entry needs a
// branch there or its tap does nothing. It also ends the entry's style class.
struct ComposeEntry {
  std::string text, icon, result;
};

std::vector<ComposeEntry> composeEntries() {
  return {{"新建群组", "group_add", "group"},       {"新建频道", "campaign", "channel"},
          {"添加联系人", "person_add", "add"},      {"联系人", "contacts", "contacts"},
          {"收藏夹", "bookmark", "saved"},          {"通话记录", "call", "calls"},
          {"会话分组", "folder", "folders"},        {chat_settings_page::chatSettingsTitle(), "settings", "settings"}};
}

// pick is copied into each entry's handler; closing it with the entry's word ends the wait in
// _compose.
Gtk::Widget* composeSheet(Returns<std::string> pick) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("kv-compose-menu");
  col->set_margin_top(8);
  col->set_margin_bottom(8);
  for (const ComposeEntry& e : composeEntries()) {
    col->pack_start(*row_views::sheetEntry(e.icon, e.text, [pick, r = e.result] { pick.close(r); }, "kv-compose-" + e.result),
                    Gtk::PACK_SHRINK);
  }
  col->show_all();
  return col;
}

// ctx is taken by value so it lives in the coroutine through the waits. After a wait the tab may
// be gone, so watch is asked before a page is opened or a message shown.
Task<void> runCompose(PageContext ctx, Gtk::Widget& tab, std::string result) {
  WidgetWatch watch(tab);
  Destinations::ChatAdmin& admin = ctx.dest().chatAdmin;
  if (result == "group") {
    Task<std::optional<std::vector<int64_t>>> pick = admin.pickContactsMulti(ctx, "选择群成员", {});
    const std::optional<std::vector<int64_t>> members = co_await pick;
    if (members && watch.shown()) ctx.dest().chatAdmin.newChat(ctx, "group", *members);
  } else if (result == "channel") {
    admin.newChat(ctx, "channel", {});
  } else if (result == "add") {
    admin.addContact(ctx);
  } else if (result == "contacts") {
    admin.contacts(ctx);
  } else if (result == "saved") {
    try {
      Task<ChatPtr> open = ChatStore::instance().openSaved();
      const ChatPtr saved = co_await open;
      if (watch.shown()) detach(chat_page::openChat(ctx, saved->id));
    } catch (const ApiException& e) {
      // openSaved also throws ApiException when the store has no API, so a tap at such a time ends
      // here too.
      if (watch.shown()) ctx.snack(e.message);
    }
  } else if (result == "calls") {
    admin.calls(ctx);
  } else if (result == "folders") {
    admin.folders(ctx);
  } else if (result == "settings") {
    admin.chatSettings(ctx);
  }
}

}  // namespace

// Builds the widgets, subscribes, fills the list once from what the store holds, and last asks the
// extras to load. That load is not waited for, so the held content shows first.
ChatTab::ChatTab(const PageContext& ctx) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx) {
  get_style_context()->add_class("kv-chat-tab");
  set_can_focus(true);

  titleRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  titleRow_->set_size_request(-1, 52);
  titleRow_->set_margin_start(18);
  titleRow_->set_margin_end(8);
  title_ = Gtk::make_managed<KvLabel>("", brand::kvSans(18, {KvRole::ink, 600}));
  title_->get_style_context()->add_class("kv-chat-tab-title");
  titleRow_->pack_start(*title_, Gtk::PACK_SHRINK);
  auto* dot = Gtk::make_managed<ConnDot>();
  dot->set_margin_start(8);
  // Kept out of show_all below, since update decides from the title whether the dot shows.
  dot->set_no_show_all(true);
  dot_ = dot;
  titleRow_->pack_start(*dot, Gtk::PACK_SHRINK);
  auto* compose = Gtk::make_managed<KvIconButton>("edit", [this] { _compose(); });
  compose->set_tooltip_text("新建");
  compose->get_style_context()->add_class("kv-chat-compose");
  auto* search = Gtk::make_managed<KvIconButton>("search", [this] { _search(); });
  search->set_tooltip_text("搜索");
  search->get_style_context()->add_class("kv-chat-search");
  titleRow_->pack_end(*compose, Gtk::PACK_SHRINK);
  titleRow_->pack_end(*search, Gtk::PACK_SHRINK);
  for (auto* b : {compose, search}) b->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*titleRow_, Gtk::PACK_SHRINK);

  chips_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  chips_->set_margin_start(18);
  chips_->set_margin_end(18);
  chips_->set_valign(Gtk::ALIGN_CENTER);
  chipStrip_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  chipStrip_->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipStrip_->set_size_request(-1, 40);
  chipStrip_->add(*chips_);
  chipStrip_->set_no_show_all(true);
  chipStrip_->get_style_context()->add_class("kv-folder-chips");
  pack_start(*chipStrip_, Gtk::PACK_SHRINK);

  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return buildRow(i); }, 68);
  // One chat's change repaints its row; the rows around it come from the kept image.
  list_->setCachedScrolling(true);
  // A changed row, and a row coming into view, take a row widget there is already: only
  // the parts that look different are made again.
  list_->restyle = [this](size_t i, Gtk::Widget& row, uint64_t) { return rewriteRow(i, row); };
  list_->reuse = [this](size_t i, Gtk::Widget& row) { return rewriteRow(i, row); };
  list_->set_vexpand(true);
  list_->set_margin_top(2);
  list_->set_margin_bottom(8);
  pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [this] {
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine, while captures would go with the temporary lambda at the first suspension. guard
    // tells whether the tab still lives before pull_ is touched.
    detach([](ChatTab* self, WeakGuard guard) -> Task<void> {
      Task<void> run = self->_refresh();
      co_await run;
      if (guard) self->pull_->setRefreshing(false);
    }(this, life_.guard()));
  });
  pack_start(*pull_, Gtk::PACK_SHRINK);
  pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);

  // For the sources that do not name the rows they change: they ask for a whole listing, while the
  // store's notices go through onStoreList with their rows.
  auto again = [this] {
    wholePending_ = true;
    rebuild_.schedule();
  };
  // The home starts the extras on a sign-in but leaves the interactions to the tab: a tab
  // built signed out loads them here, or its row keeps its default text until the inbox
  // is opened.
  listeners_.push_back(session::authTick().listen([this, again] {
    again();
    if (ctx_.api().signedIn()) detach(ChatExtras::instance().refreshBot());
  }));
  listeners_.push_back(ChatStore::instance().listenList([this](const ListChange& c) { onStoreList(c); }));
  listeners_.push_back(ChatExtras::instance().changed.connect(again));
  listeners_.push_back(notifications_page::videoNotifyUnreadKinds().listen(again));
  listeners_.push_back(video::VideoNotifyPrefs::instance().changed.connect(again));
  show_all();
  rebuild();

  detach([](ApiClient& c) -> Task<void> {
    ChatExtras& extras = ChatExtras::instance();
    Task<void> start = extras.start(c);
    co_await start;
    Task<void> bot = extras.refreshBot();
    co_await bot;
  }(ctx_.api()));
}

// The listeners capture this, so they must be cut before the tab goes.
ChatTab::~ChatTab() {
  for (auto& c : listeners_) c.disconnect();
}

tab_list::Inputs ChatTab::inputs() {
  ChatExtras& extras = ChatExtras::instance();
  return {ChatStore::instance(),        extras, ctx_.api().signedIn(), RemoteCopy::feature("chat"), folderIndex_,
          video::VideoNotifyPrefs::instance().muted, extras.inboxBadge()};
}

void ChatTab::rebuild() {
  wholePending_ = true;
  update();
}

// Changes add up until update takes them: a notice for chat 5 and one for chat 9 leave
// rowsPending_ at {5, 9}, and the list bits are joined with OR.
void ChatTab::onStoreList(const ListChange& c) {
  if (c.allRows) wholePending_ = true;
  listPending_ |= c.list;
  rowsPending_.insert(c.rows.begin(), c.rows.end());
  rebuild_.schedule();
}

void ChatTab::update() {
  // The pending state is taken and cleared before any work, so a notice that comes in during the
  // work waits for the next update and is not lost.
  const bool whole = std::exchange(wholePending_, false);
  const uint32_t listed = std::exchange(listPending_, 0);
  const std::unordered_set<int64_t> rows = std::exchange(rowsPending_, {});
  const tab_list::Title t = tab_list::title(ChatStore::instance(), RemoteCopy::text("nav.chat", "聊天"));
  // The same text set again would lay out and repaint the title row on every change.
  if (title_->get_text() != t.text) title_->set_text(t.text);
  dot_->set_visible(t.dot);
  // Rows can stay in place when no list bit is set. The order bit alone lets raiseRows try; order
  // with another bit, such as archive, goes to relist. patchRows runs after a raise too, as the
  // chips and the rows that did not move still need their new content.
  const bool inPlace = !whole && (listed == 0 || (listed == change::order && raiseRows(rows)));
  if (!inPlace || !patchRows(rows)) relist(whole, rows);
}

void ChatTab::countChips() {
  // The old shares go first: recountChip subtracts what chipParts_ holds, and those amounts are no
  // longer in the zeroed counts.
  chipParts_.clear();
  chipCounts_.assign(ChatStore::instance().folders.size(), 0);
  for (const auto& [id, c] : ChatStore::instance().chats) recountChip(id);
}

void ChatTab::recountChip(int64_t chatId) {
  // part is a reference, so the new share is stored for the next call. A chat whose share goes
  // from {1, 0, 1} to {0, 0, 1} takes one off folder 0 and leaves the others as they were; a chat
  // no longer held has an empty share.
  std::vector<bool>& part = chipParts_[chatId];
  for (size_t i = 0; i < part.size() && i < chipCounts_.size(); ++i) chipCounts_[i] -= part[i];
  ChatPtr c = ChatStore::instance().chat(chatId);
  part = c ? tab_list::chipPart(inputs(), *c) : std::vector<bool>{};
  for (size_t i = 0; i < part.size() && i < chipCounts_.size(); ++i) chipCounts_[i] += part[i];
}

bool ChatTab::raiseRows(const std::unordered_set<int64_t>& rows) {
  if (folderIndex_ >= 0 || rows.empty()) return false;
  const tab_list::Inputs in = inputs();
  std::vector<lazy_list::KeyedEdit> edits;
  for (int64_t id : rows) {
    auto at = indexOf_.find("c" + std::to_string(id));
    ChatPtr c = ChatStore::instance().chat(id);
    // An archived chat's row is the archive entry's, which patchRows takes.
    if (at == indexOf_.end() && c && c->can("in_chat") && c->my.archived) continue;
    // The pointer is compared and not just the id, as the row holds the chat object it was built
    // with; when the store has put in another object, the row must be built anew.
    if (at == indexOf_.end() || !c || view_.items[at->second].chat != c || !c->can("in_chat") || c->my.archived) return false;
    const size_t from = at->second;
    const std::optional<WallTime> time = tab_list::blockTime(in, view_.items[from]);
    if (!time) {
      // A pinned chat keeps its place while it still sorts between its neighbours.
      if (pinnedInPlace(in, from)) continue;
      return false;
    }
    // The block's first row other than this one.
    size_t top = 0;
    while (top < view_.items.size() && (top == from || !tab_list::blockTime(in, view_.items[top]))) ++top;
    // The chat must be strictly newer than the block's first other row. With times 10:00, 9:00 and
    // 8:00 at rows 2 to 4, the last one turned 10:05 goes to row 2; turned 9:30 it belongs in the
    // middle, and false leaves that to relist.
    if (top < view_.items.size() && !(*time > *tab_list::blockTime(in, view_.items[top]))) return false;
    const size_t to = std::min(top, from);
    if (to == from) continue;  // already first
    const auto first = view_.items.begin() + std::ptrdiff_t(to), last = view_.items.begin() + std::ptrdiff_t(from);
    // The row at from goes to to and those between move down by one: A, B, C becomes C, A, B.
    // models_ gets the same turn, and indexOf_ is corrected just for that range.
    std::rotate(first, last, last + 1);
    std::rotate(models_.begin() + std::ptrdiff_t(to), models_.begin() + std::ptrdiff_t(from),
                models_.begin() + std::ptrdiff_t(from) + 1);
    for (size_t i = to; i <= from; ++i) indexOf_[view_.items[i].key] = i;
    // The row leaves its place and comes in at the top with its new look.
    models_[to] = dialog_rows::dialogRow(*c, ChatStore::instance());
    // The edits count on their order: the first takes the row out at from, the second puts it in
    // at to. to is above from, so the removal does not shift it.
    edits.push_back({from, 1, {}});
    edits.push_back({to, 0, {{view_.items[to].key, models_[to].fingerprint()}}});
  }
  list_->editKeyedRows(edits);
  return true;
}

// The pinned rows sort by rank, then newest first: one in order with the rows beside it
// stays where it is. Equal places are left to a whole listing.
bool ChatTab::pinnedInPlace(const tab_list::Inputs& in, size_t i) const {
  // Null for a row that is not a pinned chat, so before can read pinnedRank without a check.
  const auto pinnedAt = [&](size_t k) -> const ChatInfo* {
    const tab_list::Item& item = view_.items[k];
    return item.kind == tab_list::Kind::dialog && dialog_rows::pinned(*item.chat) ? item.chat.get() : nullptr;
  };
  const ChatInfo* c = pinnedAt(i);
  if (!c) return false;
  const auto before = [](const ChatInfo& a, const ChatInfo& b) {
    if (*a.my.pinnedRank != *b.my.pinnedRank) return *a.my.pinnedRank < *b.my.pinnedRank;
    return a.sortTime() > b.sortTime();
  };
  if (i > 0) {
    const ChatInfo* prev = pinnedAt(i - 1);
    // Above the pins stand only the rows that never sort by time.
    if (prev ? !before(*prev, *c) : tab_list::blockTime(in, view_.items[i - 1]).has_value()) return false;
  }
  // With ranks 1, 2 and 3, the middle chat changed to rank 4 fails here against its next
  // neighbour. A next row that is not pinned sets no limit, as the pins end there.
  if (i + 1 < view_.items.size()) {
    if (const ChatInfo* next = pinnedAt(i + 1); next && !before(*c, *next)) return false;
  }
  return true;
}

// A folder's members follow the rows' state (unread, muted): there a row's change lists again.
bool ChatTab::patchRows(const std::unordered_set<int64_t>& rows) {
  // No named rows, as with a change of the title alone, counts as done: update has set the title
  // already.
  if (rows.empty()) return true;
  if (folderIndex_ >= 0) return false;
  ChatStore& store = ChatStore::instance();
  std::vector<lazy_list::KeyedEdit> edits;
  // Stores the model in any case, but adds an edit just when the fingerprint differs. A row
  // raiseRows has moved already carries its new fingerprint and gets no second edit.
  auto replace = [&](size_t i, dialog_rows::RowModel model) {
    const uint64_t print = model.fingerprint();
    // The list holds each row's fingerprint as its version.
    const bool moved = i >= list_->keyedRows().size() || print != list_->keyedRows()[i].version;
    models_[i] = std::move(model);
    if (moved) edits.push_back({i, 1, {{view_.items[i].key, print}}});
  };
  bool archived = false;
  for (int64_t id : rows) {
    ChatPtr c = store.chat(id);
    auto at = indexOf_.find("c" + std::to_string(id));
    // A chat that came, went or moved between the lists is a change of the list.
    if (!c || !c->can("in_chat")) {
      if (at != indexOf_.end()) return false;
      continue;
    }
    if (c->my.archived) {
      archived = true;
      continue;
    }
    if (at == indexOf_.end() || view_.items[at->second].chat != c) return false;
    replace(at->second, dialog_rows::dialogRow(*c, store));
  }
  if (auto at = indexOf_.find("archive"); archived && at != indexOf_.end()) {
    // A new message may reorder the archived chats the entry names.
    view_.archived = tab_list::archivedChats(store);
    replace(at->second, dialog_rows::archiveRow(view_.archived));
  }
  // Folder chips count unread chats.
  for (int64_t id : rows) recountChip(id);
  view_.chips = tab_list::chipsOf(inputs(), chipCounts_);
  buildChips();
  // Sent last: the returns with false all come earlier, so the list has no part of this patch when
  // relist takes over. Models already replaced belong to named rows, which relist makes again.
  list_->editKeyedRows(edits);
  return true;
}

void ChatTab::relist(bool whole, const std::unordered_set<int64_t>& rows) {
  // Rows of chats not named keep their model and fingerprint (the list's version).
  std::unordered_map<std::string, std::pair<dialog_rows::RowModel, uint64_t>> held;
  // A whole listing keeps nothing. Otherwise the models of unnamed chats are moved out together
  // with the versions they are shown with, which leaves those places in models_ unusable until it
  // is refilled below.
  if (!whole) {
    const auto& shown = list_->keyedRows();
    for (size_t i = 0; i < view_.items.size() && i < models_.size() && i < shown.size(); ++i)
      if (view_.items[i].kind == tab_list::Kind::dialog && !rows.contains(view_.items[i].chat->id))
        held.emplace(view_.items[i].key, std::pair(std::move(models_[i]), shown[i].version));
  }
  countChips();
  tab_list::Inputs in = inputs();
  const std::vector<tab_list::Chip> chips = tab_list::chipsOf(in, chipCounts_);
  // in now points at the local chips, so it must not be kept beyond this call.
  in.chips = &chips;
  view_ = tab_list::build(in);
  buildChips();
  // Keyed rows: only rows whose look changed are built again.
  ChatExtras& extras = ChatExtras::instance();
  const bool muted = video::VideoNotifyPrefs::instance().muted;
  models_.clear();
  indexOf_.clear();
  std::vector<lazy_list::RowKey> keys;
  keys.reserve(view_.items.size() + 1);
  for (const tab_list::Item& item : view_.items) {
    // A kept row goes in with its old version, so the list sees no change in it, and its model is
    // not computed again.
    if (auto kept = held.find(item.key); kept != held.end()) {
      models_.push_back(std::move(kept->second.first));
      indexOf_.emplace(item.key, keys.size());
      keys.push_back({item.key, kept->second.second});
      continue;
    }
    switch (item.kind) {
      case tab_list::Kind::dialog: models_.push_back(dialog_rows::dialogRow(*item.chat, ChatStore::instance())); break;
      case tab_list::Kind::service: models_.push_back(dialog_rows::serviceRow(extras)); break;
      case tab_list::Kind::order: models_.push_back(dialog_rows::orderRow(*item.thread)); break;
      case tab_list::Kind::bot:
        models_.push_back(dialog_rows::botRow(extras.latestInteraction, muted, extras.inboxBadge()));
        break;
      case tab_list::Kind::archive: models_.push_back(dialog_rows::archiveRow(view_.archived)); break;
    }
    indexOf_.emplace(item.key, keys.size());
    keys.push_back({item.key, models_.back().fingerprint()});
  }
  // The status row comes last and has no item or model: with 3 items it is row 3, and buildRow
  // tells it by that. Hashing the text too makes a new error message change the version.
  if (view_.status != tab_list::Status::none)
    keys.push_back({"status", std::hash<std::string>{}(std::to_string(int(view_.status)) + view_.errorText)});
  list_->setKeyedRows(std::move(keys));
}

// A negative index means no folder, as raiseRows and patchRows test it. The listing is whole,
// since no notice from the store names the rows that differ.
void ChatTab::selectFolder(int index) {
  folderIndex_ = index;
  rebuild();
  list_->scrollToOffset(0);  // another folder is another list: from its top
}

void ChatTab::buildChips() {
  std::vector<std::string> labels;
  // The star marks the selected chip for the comparison below, so that a change of selection
  // alone, "A" to "A*", is seen as a difference. It is not part of the label shown.
  for (const auto& c : view_.chips) labels.push_back(c.label + (c.selected ? "*" : ""));
  // The strip is left out of the tab's show_all: shown here, with its inner viewport.
  if (view_.chips.empty()) {
    chipStrip_->hide();
  } else if (!chipStrip_->get_visible()) {
    chipStrip_->get_child()->show_all();
    chipStrip_->show();
  }
  if (labels == chipLabels_) return;
  chipLabels_ = labels;
  kvClear(*chips_);
  for (const tab_list::Chip& c : view_.chips) {
    KvChipOpts o;
    o.selected = c.selected;
    o.onTap = [this, i = c.index] { selectFolder(i); };
    auto* chip = Gtk::make_managed<KvChip>(c.label, o);
    chip->get_style_context()->add_class("kv-folder-chip");
    chip->set_valign(Gtk::ALIGN_CENTER);
    chips_->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  chips_->show_all();
}

Gtk::Widget* ChatTab::buildRow(size_t i) {
  // An index past the items is the status row; rewriteRow refuses it, so its widget is made here.
  if (i >= view_.items.size()) return statusWidget();
  const tab_list::Item& item = view_.items[i];
  if (item.kind == tab_list::Kind::dialog) return row_views::dialogRow(ctx_, item.chat, &models_[i]);
  return row_views::rowWidget(models_[i], fixedTap(i));
}

bool ChatTab::rewriteRow(size_t i, Gtk::Widget& row) {
  if (i >= view_.items.size()) return false;
  const tab_list::Item& item = view_.items[i];
  if (item.kind == tab_list::Kind::dialog) return row_views::rewriteDialogRow(ctx_, row, item.chat, models_[i]);
  return row_views::rewriteRow(row, models_[i], fixedTap(i));
}

// Tap handlers for the rows that are not chats. The order row copies its thread, since the next
// relist replaces view_ while the row's widget may stay.
std::function<void()> ChatTab::fixedTap(size_t i) {
  const tab_list::Item& item = view_.items[i];
  switch (item.kind) {
    case tab_list::Kind::service: return [this] { _openService(); };
    case tab_list::Kind::order: return [this, t = *item.thread] { _openOrder(t); };
    case tab_list::Kind::bot: return [this] { _openBot(); };
    case tab_list::Kind::archive:
      return [this] { detach(ctx_.push(Gtk::make_managed<ArchivedPage>(ctx_), "/chat/archived")); };
    case tab_list::Kind::dialog: break;
  }
  return nullptr;
}

Gtk::Widget* ChatTab::statusWidget() {
  Gtk::Widget* w = nullptr;
  switch (view_.status) {
    case tab_list::Status::none: return Gtk::make_managed<Gtk::Box>();
    case tab_list::Status::paused:
      w = Gtk::make_managed<KvEmpty>("消息功能暂停中,稍后再试\n平台公告、订单群不受影响");
      break;
    case tab_list::Status::signIn:
      w = Gtk::make_managed<KvEmpty>("登录后和朋友聊天、建群、订阅频道", BrandArt::bowl, "登录 / 注册",
                                     [this] { detach(ctx_.dest().account.ensureSignedIn(ctx_)); });
      break;
    case tab_list::Status::error:
      w = Gtk::make_managed<KvError>(view_.errorText, [] { detach(ChatStore::instance().refresh()); });
      break;
    case tab_list::Status::emptyAll:
      w = Gtk::make_managed<KvEmpty>("还没有聊天\n加个联系人,或者建一个群", BrandArt::bowl, "添加联系人",
                                     [this] { ctx_.dest().chatAdmin.addContact(ctx_); });
      break;
    case tab_list::Status::emptyFolder: w = Gtk::make_managed<KvEmpty>("这个分组里还没有会话"); break;
    case tab_list::Status::loading: {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      spinner->set_size_request(24, 24);
      spinner->set_margin_top(32);
      spinner->set_margin_bottom(32);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      w = spinner;
      break;
    }
  }
  w->get_style_context()->add_class("kv-chat-status");
  // The 24 is added to the widget's own margin: the spinner's 32 makes 56, and a widget with none
  // gets 24.
  w->set_margin_top(24 + w->get_margin_top());
  w->show_all();
  return w;
}

Task<void> ChatTab::_refresh() {
  Task<void> extras = ChatExtras::instance().refresh();
  Task<void> chats = ChatStore::instance().refresh();  // nothing while chat is stopped
  co_await extras;
  co_await chats;
}

void ChatTab::_openService() {
  detach(ctx_.push(Gtk::make_managed<ServiceAccountPage>(ctx_), "/chat/service"));
}

void ChatTab::_openOrder(const OrderThread& t) {
  ordersStale_ = true;
  ctx_.dest().chat.orderChat(ctx_, t.orderNo, t.title, kQuickReplies,
                             [ctx = ctx_, no = t.orderNo] { ctx.dest().orders.open(ctx, no); });
}

// Runs whenever the tab comes back on screen. A set flag means that a page opened from here may
// have changed that data; clearing both flags gives one reload per visit.
void ChatTab::on_map() {
  Gtk::Box::on_map();
  if (ordersStale_) detach(ChatExtras::instance().refreshOrders());
  if (botStale_) detach(ChatExtras::instance().refreshBot());
  ordersStale_ = botStale_ = false;
}

void ChatTab::_openBot() {
  detach([](ChatTab* self, PageContext ctx) -> Task<void> {
    Task<bool> ask = signedInStill(ctx, *self);
    const bool ok = co_await ask;
    // When ok is false the tab may be gone, so self is not touched before this return.
    if (!ok) co_return;
    self->botStale_ = true;
    ctx.dest().video.notifications(ctx);
  }(this, ctx_));
}

void ChatTab::_search() {
  detach([](ChatTab* self, PageContext ctx) -> Task<void> {
    Task<bool> ask = signedInStill(ctx, *self);
    const bool ok = co_await ask;
    if (ok) ctx.dest().chatAdmin.search(ctx);
  }(this, ctx_));
}

void ChatTab::_compose() {
  detach([](ChatTab* self, PageContext ctx) -> Task<void> {
    Task<bool> ask = signedInStill(ctx, *self);
    const bool ok = co_await ask;
    if (!ok) co_return;
    // A second watch, as the one in signedInStill ended with it, and the sheet is another wait
    // during which the tab can go.
    WidgetWatch watch(*self);
    Returns<std::string> pick;
    Task<std::optional<std::string>> sheet =
        responsive::kvShowSheet<std::string>(*self, pick, [pick] { return composeSheet(pick); });
    const std::optional<std::string> result = co_await sheet;
    if (!result || watch.shown() == nullptr) co_return;
    Task<void> run = runCompose(ctx, *self, *result);
    co_await run;
  }(this, ctx_));
}

bool ChatTab::on_key_press_event(GdkEventKey* e) {
  if (pull_->handleKey(e)) return true;
  return Gtk::Box::on_key_press_event(e);
}

// ---------------------------------------------------------------- archived

namespace {
Gtk::Widget& scrolledAround(Gtk::Widget& body) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(body);
  return *scroller;
}
}  // namespace

// Delegates so that the box exists before the base class is built: the base needs it as content,
// and body_ keeps it for rebuild.
ArchivedPage::ArchivedPage(const PageContext& ctx)
    : ArchivedPage(ctx, Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL)) {}

ArchivedPage::ArchivedPage(const PageContext& ctx, Gtk::Box* body)
    : KvPageScaffold(scrolledAround(*body), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("归档");
        o.maxWidth = 720;
        return o;
      }()),
      ctx_(ctx),
      body_(body) {
  get_style_context()->add_class("kv-archived-page");
  // Archived rows only: their chats' rows, the archive and the order.
  listen_ = ChatStore::instance().listenList([this](const ListChange& c) {
    const auto& s = ChatStore::instance();
    const bool mine = c.allRows || std::any_of(c.rows.begin(), c.rows.end(), [&](int64_t id) {
      ChatPtr chat = s.chat(id);
      // A chat no longer held may have been on this page, so it counts as one of its rows.
      return !chat || chat->my.archived;
    });
    // The list bits are checked as well: a chat that has just left the archive no longer reads as
    // archived, and its row must still go.
    if (mine || (c.list & (change::archive | change::order | change::members))) rebuild_.schedule();
  });
  rebuild();
}

ArchivedPage::~ArchivedPage() { listen_.disconnect(); }

void ArchivedPage::rebuild() {
  // The column is emptied and filled anew; unlike in the tab, no model is kept or compared.
  kvClear(*body_);
  const std::vector<ChatPtr> chats = tab_list::archivedChats(ChatStore::instance());
  if (chats.empty()) {
    auto* none = Gtk::make_managed<KvLabel>("没有归档的会话", brand::kvSans(14, {KvRole::secondary}));
    none->set_valign(Gtk::ALIGN_CENTER);
    none->set_vexpand(true);
    body_->pack_start(*none, Gtk::PACK_EXPAND_WIDGET);
  }
  for (const ChatPtr& c : chats) body_->pack_start(*row_views::dialogRow(ctx_, c), Gtk::PACK_SHRINK);
  body_->show_all();
}

}  // namespace chat
