/*
 * Draws the chat search page. Typing and chip taps go into the shared SearchState; its `changed`
 * signal, like that of the downloads, schedules redraw(), which turns the state into one flat run
 * of rows. For each row it prepares a key, a builder and possibly a function that rewrites an
 * existing widget. The lazy list gets the keys and calls back by index into rows_ and rebinds_, so
 * the three must stay in step and the two vectors must be replaced before the keys.
 */
#include "app/chat/pages/search/search_page.h"

#include <gtkmm.h>

#include <unordered_set>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/common/brand_dialog.h"
#include "app/chat/pages/common/page_snack.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "app/chat/ui/media_save_io.h"
#include "app/destinations.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace search_page {

namespace {

namespace L = chat::lenient;
using chat::Json;

Gtk::Widget* searchHeader(const std::string& text) {
  auto* l = kit_bits::text(text, 12, KvRole::accent, 600);
  l->set_margin_start(16);
  l->set_margin_top(12);
  l->set_margin_bottom(4);
  l->get_style_context()->add_class("kv-search-header");
  return l;
}

// What a row can be rewritten through.
struct RowParts {
  // The box the avatar is packed into, which need not be the row widget itself.
  Gtk::Box* line = nullptr;
  Gtk::Widget* avatar = nullptr;
  KvLabel* title = nullptr;
  KvLabel* subtitle = nullptr;  // kept while empty, hidden
};

// Avatar, title (with an optional trailing time), subtitle; `onTap` may be empty. With
// `parts`, the row's parts are told and the subtitle label is made even while empty.
Gtk::Widget* searchRow(Gtk::Widget* avatar, const std::string& title, const std::string& subtitle,
                       std::optional<std::string> time, int subtitleLines, std::function<void()> onTap,
                       const std::string& cls, Gtk::Widget* trailing = nullptr, RowParts* parts = nullptr) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->set_margin_start(16);
  line->set_margin_end(trailing ? 4 : 16);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  line->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* t = kit_bits::text(title, 15, KvRole::ink, 400, 1);
  t->get_style_context()->add_class("kv-search-title");
  top->pack_start(*t, Gtk::PACK_EXPAND_WIDGET);
  if (time) top->pack_start(*kit_bits::text(*time, 12, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  texts->pack_start(*top, Gtk::PACK_SHRINK);
  if (!subtitle.empty() || parts) {
    auto* s = kit_bits::text(subtitle, 13, KvRole::secondary, 400, subtitleLines);
    s->get_style_context()->add_class("kv-search-subtitle");
    // The list calls show_all() on each new row, which would reveal an empty subtitle and its
    // spacing; this label's visibility is therefore set by hand only.
    s->set_no_show_all(true);
    s->set_visible(!subtitle.empty());
    texts->pack_start(*s, Gtk::PACK_SHRINK);
    if (parts) parts->subtitle = s;
  }
  // The subtitle was stored just above and is read back here, since the assignment replaces the
  // whole struct. With `parts` given, the label has been made in any case.
  if (parts) *parts = {line, avatar, t, parts->subtitle};
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (trailing) line->pack_start(*trailing, Gtk::PACK_SHRINK);
  Gtk::Widget* row = onTap ? static_cast<Gtk::Widget*>(kit_bits::rowTap(*line, std::move(onTap), cls)) : line;
  if (!onTap) row->get_style_context()->add_class(cls);
  return row;
}

Gtk::Widget* avatar(const std::string& title, const std::string& photo, bool online = false, bool saved = false) {
  return Gtk::make_managed<chat::ChatAvatar>(title, photo, 44, online, saved);
}

std::string count(const Json& hit) { return std::to_string(L::_int(L::at(hit, "member_count"))); }

// A local match's row, which can be turned in place into another chat's: typing on then
// rewrites the rows in view instead of building them anew.
struct LocalRow {
  RowParts parts;
  // Compared with faceOf() of the next chat, so the avatar is made anew only when it would look
  // different.
  std::string face;  // what the avatar shows
  // The tap handler is connected once and calls through this shared cell; putting another function
  // into it redirects the row without reconnecting anything.
  std::shared_ptr<std::function<void()>> tap = std::make_shared<std::function<void()>>();
};
// The name under which a LocalRow hangs on its widget. Rows without it are not local matches, and
// showLocal() refuses them.
constexpr char kLocalRow[] = "kv-search-local-row";

// The separator keeps neighbouring fields apart: without it title "ab" with photo "c" would equal
// title "a" with photo "bc".
std::string faceOf(const chat::ChatInfo& c) { return c.title + '\x1f' + c.photo + (c.type == "saved" ? "\x1fsaved" : ""); }

// Other types have no count to show and return "", which hides the label.
std::string localSubtitle(const chat::ChatInfo& c) {
  if (c.type == "group") return std::to_string(c.memberCount) + " 位成员";
  if (c.type == "channel") return std::to_string(c.memberCount) + " 位订阅者";
  return "";
}

// Captures the context and the id by value, as the function is kept in the row long after the
// caller has returned.
std::function<void()> opensChat(const PageContext& ctx, int64_t id) {
  return [ctx, id] { detach(chat_page::openChat(ctx, id)); };
}

Gtk::Widget* localRow(const chat::ChatPtr& c, const PageContext& ctx) {
  auto* row = new LocalRow;
  *row->tap = opensChat(ctx, c->id);
  // The handler holds its own share of the cell, so it does not depend on how long the LocalRow
  // lives. searchRow() fills row->parts through the last argument.
  Gtk::Widget* w = searchRow(avatar(c->title, c->photo, false, c->type == "saved"), c->title, localSubtitle(*c), std::nullopt, 1,
                             [tap = row->tap] { (*tap)(); }, "kv-search-local", nullptr, &row->parts);
  row->face = faceOf(*c);
  // From here the widget owns the LocalRow: GObject runs the delete when the widget is finalised,
  // so nobody else may free it.
  g_object_set_data_full(G_OBJECT(w->gobj()), kLocalRow, row, [](gpointer p) { delete static_cast<LocalRow*>(p); });
  return w;
}

// Turns a local match's row into `c`'s; false for any other row.
bool showLocal(Gtk::Widget& w, const chat::ChatPtr& c, const PageContext& ctx) {
  auto* row = static_cast<LocalRow*>(g_object_get_data(G_OBJECT(w.gobj()), kLocalRow));
  if (!row) return false;
  RowParts& p = row->parts;
  // An unchanged face keeps its avatar. Otherwise the old one leaves the box and, being managed,
  // goes away with that, so p.avatar has to be pointed at the new one at once.
  if (const std::string face = faceOf(*c); face != row->face) {
    p.line->remove(*p.avatar);
    p.avatar = avatar(c->title, c->photo, false, c->type == "saved");
    p.line->pack_start(*p.avatar, Gtk::PACK_SHRINK);
    // pack_start() puts the new avatar behind the texts; this moves it back to the front.
    p.line->reorder_child(*p.avatar, 0);
    p.avatar->show_all();
    row->face = face;
  }
  p.title->setText(c->title);
  const std::string sub = localSubtitle(*c);
  p.subtitle->setText(sub);
  p.subtitle->set_visible(!sub.empty());
  *row->tap = opensChat(ctx, c->id);
  return true;
}

}  // namespace

// Makes the entry, the actions box and the bar before the page exists, because the base
// constructor already needs the bar. The struct carries them on to the constructor that stores
// them.
ChatSearchPage::Bar ChatSearchPage::makeBar() {
  Bar b;
  b.entry = Gtk::make_managed<KvField>("搜索会话、联系人、Corvane号、消息", true);
  b.actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  b.bar = page_kit::backBar("", {b.actions});
  if (KvLabel* t = page_kit::titleOf(*b.bar)) {
    // Hiding alone would not last: the constructor's show_all() would bring the label back.
    t->set_no_show_all(true);
    t->hide();
  }
  if (auto* box = dynamic_cast<Gtk::Box*>(b.bar)) {
    box->pack_start(*b.entry, true, true);
    // Index 1 puts the field right behind the bar's first child.
    box->reorder_child(*b.entry, 1);
  }
  return b;
}

ChatSearchPage::ChatSearchPage(const PageContext& ctx) : ChatSearchPage(ctx, makeBar()) {}

// Takes `bar` by value, so the base options and the members below use the same widgets from a
// single makeBar() call.
ChatSearchPage::ChatSearchPage(const PageContext& ctx, Bar bar)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [&bar] {
        KvPageOpts o;
        o.appBar = bar.bar;
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<SearchState>()),
      entry_(bar.entry),
      actions_(bar.actions) {
  get_style_context()->add_class("kv-chat-search-page");
  entry_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  entry_->get_style_context()->add_class("kv-search-field");
  entry_->set_valign(Gtk::ALIGN_CENTER);
  entry_->signal_changed().connect([this] { state_->onChanged(entry_->get_text()); });
  auto* column = static_cast<Gtk::Box*>(&body());
  chips_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chips_->set_margin_start(8);
  chips_->set_margin_end(8);
  auto* chipScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->set_size_request(-1, 44);
  chipScroll->add(*chips_);
  chipScroll->get_style_context()->add_class("kv-search-chips");
  column->pack_start(*chipScroll, Gtk::PACK_SHRINK);
  // The list starts with 0 rows and asks for widgets by index, each made by the builder redraw()
  // left at that place. An index beyond rows_ gets an empty box, so a widget is returned in every
  // case.
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) -> Gtk::Widget* {
    Gtk::Widget* w = i < rows_.size() ? rows_[i]() : Gtk::make_managed<Gtk::Box>();
    w->show_all();
    return w;
  });
  // Tries to rewrite an existing widget for the row now at i. An index out of range or an empty
  // entry gives false, as does a widget showLocal() does not know.
  list_->restyle = [this](size_t i, Gtk::Widget& w, uint64_t) { return i < rebinds_.size() && rebinds_[i] && rebinds_[i](w); };
  list_->setEndThreshold(400);
  list_->get_style_context()->add_class("kv-search-list");
  list_->reachedEnd.connect([this] { detach(state_->loadMore()); });
  column->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // The downloads object is a singleton and outlives the page, so this connection is kept in order
  // to be cut in the destructor.
  downloads_ = chat::Downloads::instance().changed.connect([this] { redraw_.schedule(); });
  // Sets chipsFor_ as well, so the redraw() that follows does not make the chips a second time.
  chips();
  redraw();
  show_all();
  // The page is built before open() pushes it, so the entry is not in a window yet and the focus
  // has to wait for the idle loop. The guard from life_ ties the callback to the page.
  idle::once(life_.guard(), [e = entry_] { e->grab_focus(); });
}

// First marks the page as gone for the handlers and coroutines that hold alive_, then cuts the
// sources that could still call in: the downloads' signal, the pending debounce and the state's
// running requests.
ChatSearchPage::~ChatSearchPage() {
  *alive_ = false;
  downloads_.disconnect();
  state_->cancelDebounce();
  state_->unmount();
}

void ChatSearchPage::chips() {
  // Remembers which filter the chips were drawn for. redraw() compares it with the state's filter,
  // so a tap replaces the chips later and not inside the tapped chip's own handler.
  chipsFor_ = state_->filter;
  for (Gtk::Widget* w : chips_->get_children()) chips_->remove(*w);
  for (const Filter& f : filters()) {
    const bool chosen = f.key == state_->filter;
    // The key is copied into the handler, which outlives the loop's reference `f`.
    auto* chip = kvButton(f.label, chosen ? "filled" : "outlined", [this, key = f.key] { detach(state_->pick(key)); });
    chip->set_image(*Gtk::make_managed<KvIcon>(f.icon, 14, chosen ? KvInk(KvRole::onPrimary) : KvInk(KvRole::secondary),
                                               f.outlined));
    chip->set_always_show_image(true);
    chip->set_image_position(Gtk::POS_LEFT);
    chip->set_valign(Gtk::ALIGN_CENTER);
    // Chip-sized: all ten stand in one row of the 720 wide page.
    kv_style::setLocalCss(*chip, "min-height: 30px; min-width: 0; padding: 0 8px; border-radius: 15px; font-size: 12px;");
    chip->get_style_context()->add_class("kv-search-chip");
    if (chosen) chip->get_style_context()->add_class("kv-search-chip-chosen");
    chips_->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  chips_->show_all();
}

void ChatSearchPage::drawActions(Actions actions) {
  // Recorded so that redraw() can skip this call while the same thing is to be shown; a running
  // spinner is then not restarted by each change of the state.
  actionsShown_ = actions;
  for (Gtk::Widget* w : actions_->get_children()) actions_->remove(*w);
  if (actions == Actions::spinner) {
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->set_size_request(18, 18);
    spin->start();
    spin->set_margin_end(12);
    spin->get_style_context()->add_class("kv-search-busy");
    actions_->pack_start(*spin, Gtk::PACK_SHRINK);
  } else if (actions == Actions::clear) {
    KvIconButtonOpts o;
    o.tooltip = "清空";
    // Emptying the entry goes through its changed signal, the same path as typing. The button
    // itself goes only in the scheduled redraw, after this handler has returned.
    auto* clear = Gtk::make_managed<KvIconButton>("close", [this] { entry_->set_text(""); }, o);
    clear->get_style_context()->add_class("kv-search-clear");
    actions_->pack_start(*clear, Gtk::PACK_SHRINK);
  }
  actions_->show_all();
}

void ChatSearchPage::redraw() {
  const SearchState& s = *state_;
  // The bar's end: a spinner while busy, else the clear button over a non-empty field;
  // made again only when which of them shows changes, not at every keystroke.
  const Actions actions = s.busy ? Actions::spinner : s.field.empty() ? Actions::none : Actions::clear;
  if (actions != actionsShown_) drawActions(actions);
  if (chipsFor_ != s.filter) chips();  // after the tapped chip's handler returned

  // A local copy for the lambdas below to capture by value: the builders stay in rows_ and run
  // after this method has returned.
  PageContext ctx = ctx_;
  chat::ChatStore& store = chat::ChatStore::instance();
  // Each row's key and what it shows: a row whose key and look stay keeps its widget.
  std::vector<std::function<Gtk::Widget*()>> rows;
  std::vector<std::function<bool(Gtk::Widget&)>> rebinds;  // rows that can be turned in place
  std::vector<lazy_list::RowKey> keys;
  std::unordered_set<std::string> used;
  // Adds one entry to each of the three vectors, so that index i means the same row in all of
  // them; the rebind entry starts empty. A key already taken gets '#' until it is unique: a second
  // "a" becomes "a#". The look is kept only as a hash.
  auto add = [&](std::string key, const keyed::Print& look, std::function<Gtk::Widget*()> build) {
    while (!used.insert(key).second) key += '#';
    keys.push_back({std::move(key), std::hash<std::string>{}(look.str())});
    rows.push_back(std::move(build));
    rebinds.emplace_back();
  };
  // For rows whose key alone settles what they show, such as headers, which carry their text in
  // the key.
  const keyed::Print plain;
  // The reply's generation is part of the key: with hitsGeneration 4 the third person is "u4:2".
  // Another generation changes these keys, so no widget of an older reply is kept for them.
  const std::string hits = std::to_string(s.hitsGeneration) + ":", tab = std::to_string(s.tabGeneration) + ":";
  auto header = [&](std::string text) {
    add("h" + text, plain, [text] { return searchHeader(text); });
  };
  // Rows of server replies go by the reply they came in and their place in it.
  auto userRow = [&, ctx](std::string key, chat::ChatUser u) {
    add(std::move(key), plain, [u, ctx] {
      // Without a username the last-seen label takes the subtitle's place.
      const std::string sub = u.username ? "@" + *u.username : u.lastSeen.label();
      return searchRow(avatar(u.displayName(), u.avatar, u.lastSeen.online), u.displayName(), sub, std::nullopt, 1,
                       [ctx, id = u.id] { detach(user_profile_page::openUserProfile(ctx, id)); }, "kv-search-user");
    });
  };
  auto serverChatRow = [&, ctx](std::string key, Json hit) {
    // The hit is copied into the builder, since the list may ask for this row much later, when the
    // state holds another reply.
    add(std::move(key), plain, [hit, ctx] {
      const std::string title = L::_str(L::at(hit, "title"));
      const Json& username = L::at(hit, "username");
      const std::string sub =
          username.is_null() ? count(hit) + " 人" : "@" + L::_str(username) + " · " + count(hit) + " 人";
      return searchRow(avatar(title, L::_str(L::at(hit, "photo"))), title, sub, std::nullopt, 1,
                       [ctx, hit] {
                         // The presence of the field decides, not its value: a hit that carries
                         // "is_member" opens through the public chat path, other hits open
                         // directly by id.
                         if (hit.is_object() && hit.contains("is_member")) detach(pickers::openPublicChat(ctx, hit));
                         else detach(chat_page::openChat(ctx, L::_int(L::at(hit, "id"))));
                       },
                       "kv-search-chat");
    });
  };
  auto messageRow = [&, ctx](std::string key, chat::MessageHit hit) {
    // `store` can be captured by reference because it is the singleton and not a local object. The
    // sender's name is looked up when the row is built.
    add(std::move(key), plain, [hit, ctx, &store] {
      const chat::ChatMessage& m = *hit.message;
      const std::string file = m.media.empty() ? "" : m.media.front().name;
      // Only the first attachment counts. If it has a name, that is the title and the chat moves
      // to the subtitle with the file size; otherwise the chat is the title above "sender:
      // preview".
      const std::string title = file.empty() ? hit.chatTitle : file;
      const std::string sub = file.empty() ? store.nameOf(m.sender) + ": " + format::previewOf(m)
                                           : hit.chatTitle + " · " + format::fileSize(m.media.front().size);
      return searchRow(avatar(hit.chatTitle, hit.chatPhoto), title, sub, format::listTime(m.createdAt), 2,
                       [ctx, id = hit.chatId, seq = m.seq] { detach(chat_page::openChat(ctx, id, seq)); },
                       "kv-search-message");
    });
  };
  // An empty filter is the combined view, with sections for chats, people and messages. A
  // section's header is added only when it has rows.
  if (s.filter.empty()) {
    const std::vector<chat::ChatPtr> local = s.localMatches();
    const std::vector<Json> server = s.serverChats();
    if (!local.empty() || !server.empty()) header("会话");
    // Local matches by place: a row in view takes the chat now at its place in place.
    for (size_t k = 0; k < local.size(); ++k) {
      const chat::ChatPtr& c = local[k];
      // The key names the place and the look names the chat. When typing puts another chat first,
      // "l0" stays and the look differs, which is the case the rebind below serves. Every field
      // showLocal() draws must be in this look, or a change to it would go unnoticed.
      add("l" + std::to_string(k), keyed::Print() << c->id << c->title << c->photo << c->type << c->memberCount,
          [c, ctx] { return localRow(c, ctx); });
      // back() is the empty entry add() has just made, so this must follow its add() directly.
      rebinds.back() = [c, ctx](Gtk::Widget& w) { return showLocal(w, c, ctx); };
    }
    // Server chats by id: which of them show moves with the local matches.
    for (const Json& hit : server) serverChatRow("c" + hits + std::to_string(L::_int(L::at(hit, "id"))), hit);
    if (!s.userHits.empty()) header("人");
    for (size_t i = 0; i < s.userHits.size(); ++i) userRow("u" + hits + std::to_string(i), s.userHits[i]);
    if (!s.messageHits.empty()) header("消息");
    for (size_t i = 0; i < s.messageHits.size(); ++i) messageRow("m" + hits + std::to_string(i), s.messageHits[i]);
  } else if (s.filter == "chats" || s.filter == "channels") {
    for (size_t i = 0; i < s.tabItems.size(); ++i) {
      const chat::SearchItem& item = s.tabItems[i];
      // An item holds either a person, drawn from `user`, or a chat, drawn from its raw map.
      if (item.user) userRow("t" + tab + std::to_string(i), *item.user);
      else serverChatRow("t" + tab + std::to_string(i), item.map);
    }
  } else if (s.filter == "apps") {
    for (size_t i = 0; i < s.tabItems.size(); ++i)
      add("t" + tab + std::to_string(i), plain, [item = s.tabItems[i].map, ctx] {
        // Name and icon each have a second field to fall back on when the first is empty, so both
        // kinds of item can share the lines below.
        std::string name = L::_str(L::at(item, "name"));
        if (name.empty()) name = L::_str(L::at(item, "display_name"));
        std::string icon = L::_str(L::at(item, "icon"));
        if (icon.empty()) icon = L::_str(L::at(item, "avatar"));
        // Bots are accounts and open as a user profile by id; everything else here is opened as a
        // mini app by its appid.
        if (L::_str(L::at(item, "kind")) == "bot") {
          const Json& username = L::at(item, "username");
          const std::string sub = username.is_null() ? "机器人" : "机器人 · @" + L::_str(username);
          return searchRow(avatar(name, icon), name, sub, std::nullopt, 1,
                           [ctx, id = L::_int(L::at(item, "id"))] { detach(user_profile_page::openUserProfile(ctx, id)); },
                           "kv-search-bot");
        }
        const std::string developer = L::_str(L::at(item, "developer"));
        const std::string sub = developer.empty() ? "小程序" : "小程序 · " + developer;
        return searchRow(avatar(name, icon), name, sub, std::nullopt, 1,
                         [ctx, appid = L::_str(L::at(item, "appid"))] {
                           ctx.dest().miniApps.openMiniApp(ctx, appid, std::nullopt, std::nullopt, false);
                         },
                         "kv-search-miniapp");
      });
  } else if (s.filter == "downloads") {
    const std::vector<chat::DownloadItem> items = s.downloads();
    // The colour is part of each row's look below, so a redraw under another palette makes the
    // discs again instead of keeping the old tint.
    const std::string tint = kv_style::paletteOf(*this).accent.withAlpha(0.12).css();
    for (const chat::DownloadItem& d : items)
      add("d" + std::to_string(d.mediaId),
          keyed::Print() << d.name << d.chatTitle << d.chatId << d.size << format::listTime(d.at) << d.path << d.kind << d.mime << tint,
          [d, ctx, this, tint] {
        const Icon icon = _iconFor(d);
        auto* disc = Gtk::make_managed<Gtk::Box>();
        disc->set_size_request(44, 44);
        disc->get_style_context()->add_class("kv-download-disc");
        auto css = Gtk::CssProvider::create();
        css->load_from_data("box { border-radius: 22px; background-color: " + tint + "; }");
        // A provider added to a single style context applies to that widget alone, not to its
        // children or to other discs.
        disc->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        auto* glyph = Gtk::make_managed<KvIcon>(icon.name, 22, KvRole::accent, icon.outlined);
        glyph->set_halign(Gtk::ALIGN_CENTER);
        glyph->set_valign(Gtk::ALIGN_CENTER);
        disc->pack_start(*glyph, true, true);
        disc->set_valign(Gtk::ALIGN_CENTER);
        std::vector<std::string> parts;
        if (!d.chatTitle.empty()) parts.push_back(d.chatTitle);
        parts.push_back(format::fileSize(d.size));
        parts.push_back(format::listTime(d.at));
        if (!d.onThisDevice()) parts.push_back("在浏览器的下载目录里");
        std::string sub;
        // The separator goes before each part except the first: chat, size and time become "chat ·
        // size · time", and without a chat title the line starts with the size.
        for (const std::string& p : parts) sub += (sub.empty() ? "" : " · ") + p;
        KvIconButtonOpts o;
        o.tooltip = "删除";
        std::shared_ptr<bool> alive = alive_;
        // The handler holds `this` as a plain pointer, so it looks at the shared flag before using
        // it. The item is copied, as the vector it came from is local to redraw().
        auto* remove = Gtk::make_managed<KvIconButton>("close", [this, alive, d] {
          if (*alive) detach(_removeDownload(d));
        }, o);
        remove->get_style_context()->add_class("kv-download-remove");
        std::function<void()> tap;
        // With chatId 0 there is no chat to open; `tap` stays empty and searchRow() makes a row
        // that cannot be tapped.
        if (d.chatId != 0) tap = [ctx, id = d.chatId] { detach(chat_page::openChat(ctx, id)); };
        return searchRow(disc, d.name, sub, std::nullopt, 1, tap, "kv-search-download", remove);
      });
    if (!items.empty())
      add("n", plain, [] {
        auto* l = kit_bits::text("只在这台设备上,不会同步到别的地方", 12, KvRole::secondary);
        l->property_margin() = 16;
        l->get_style_context()->add_class("kv-download-note");
        return l;
      });
  } else {
    // The remaining tabs list messages. Items without a hit are passed over but still count in i,
    // so the keys may have gaps.
    for (size_t i = 0; i < s.tabItems.size(); ++i)
      if (s.tabItems[i].hit) messageRow("t" + tab + std::to_string(i), *s.tabItems[i].hit);
  }
  if (s.showsEmpty()) {
    const std::string text = s.emptyText();
    // The text is in the key, so another message makes another row.
    add("e" + text, plain, [text] {
      auto* l = kit_bits::text(text, 14, KvRole::secondary);
      l->set_halign(Gtk::ALIGN_CENTER);
      l->set_margin_top(48);
      l->get_style_context()->add_class("kv-search-empty");
      return l;
    });
  }
  // Replaced even when the keys turn out equal below, so rows built later by scrolling use the
  // newest builders. It has to happen before editKeyedRows(), as the list finds a row's builder by
  // its index in these vectors.
  rows_ = std::move(rows);
  rebinds_ = std::move(rebinds);
  // Nothing to redo when no row changed (a busy flag or the clear button): the list then
  // keeps its end reached, so a failed page is asked again only after a scroll.
  if (!keys.empty() && keys == list_->keyedRows()) return;
  // Hands over the complete new run of keys in place of all the old rows; the list works out from
  // key and look which widgets can stay.
  list_->editKeyedRows({{.at = 0, .removed = list_->rowCount(), .rows = std::move(keys)}});
}

// Removes a download's record and, if asked to, its file. The coroutine can outlast the page, so
// it takes the item by value and its own share of alive_, and touches `this` after a wait only
// while the flag is true.
Task<void> ChatSearchPage::_removeDownload(chat::DownloadItem item) {
  std::shared_ptr<bool> alive = alive_;
  enum Answer { recordOnly = 1, withFile = 2 };
  // The answer for an item that is not on this device: there is no local file to ask about, so the
  // dialog is skipped and only the record goes.
  std::optional<int> answer = int(recordOnly);
  if (item.onThisDevice()) {
    Returns<int> result;
    auto* content = kit_bits::text("「" + item.name + "」已经存在这台设备上。要连这个文件一起删掉吗?", 14, KvRole::secondary);
    // 0 stands for cancel, which is why the enum starts at 1. A dialog closed without any button
    // may leave `answer` empty, and both cases end below.
    std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [result] { result.close(0); }),
                                      kvButton("只从清单移除", "text", [result] { result.close(int(recordOnly)); }),
                                      kvButton("连文件一起删", "filled", [result] { result.close(int(withFile)); })};
    Task<std::optional<int>> asked =
        pickers::showDialog<int>(*this, "从下载内容里移除", *content, result, std::move(actions), "kv-download-dialog");
    answer = co_await asked;
  }
  // If the page went away while the dialog was open, nothing is removed.
  if (!answer || *answer == 0 || !*alive) co_return;
  // From here on the work no longer depends on the page: the record goes first, then the file, and
  // both steps run on even if the page closes meanwhile.
  Task<std::optional<chat::DownloadItem>> removing = chat::Downloads::instance().remove(item.mediaId);
  co_await removing;
  if (*answer == withFile) {
    Task<void> deleting = media_save_io::deleteLocal(item.path);
    co_await deleting;
  }
  // The page may have closed during the waits above, and redraw_ belongs to it.
  if (*alive) redraw_.schedule();
}

Task<void> open(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<ChatSearchPage>(ctx), "/chat/search");
}

}  // namespace search_page
