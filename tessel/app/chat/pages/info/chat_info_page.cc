/*
 * Draws a chat's info page into boxes that live as long as the page and are refilled from the chat
 * that ChatInfoState holds. The state's changed signal schedules redraw, which compares a key of
 * what is on show with the last one and either updates the mute switch in place or rebuilds the
 * bar, top and bottom. The member rows have a key of their own in drawMembers, so the two halves
 * refresh independently. Taps start detached coroutines that hold copies of the context and of the
 * shared state pointer, and that ask mounted() or a WidgetWatch whether the page is still there
 * before they use it again. A member's row leads to memberActions, which runs the sheet, any
 * follow-up question, the request and the reload in that order.
 */
#include "app/chat/pages/info/chat_info_page.h"

#include "app/chat/pages/admin/chat_admin.h"
#include "app/chat/pages/admin/chat_admin_rules.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/media/shared_media_page.h"
#include "app/chat/pages/settings/chat_settings_state.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace chat_info_page {

using chat::Json;

namespace {

Gtk::Box* vbox() { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL); }

// The bar handed over is one of the page's own boxes, so redraw can swap what it holds without
// going back to the scaffold.
KvPageOpts optsWith(Gtk::Box* bar) {
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 720;
  return o;
}

// A caption in the accent colour, 12 pt semibold.
Gtk::Widget* section(const std::string& title) {
  // The side margins of 18 match those of the member rows, so the caption lines up with the
  // avatars below it.
  auto* l = Gtk::make_managed<KvLabel>(title, brand::kvSans(12, {KvRole::accent, 600}));
  l->set_xalign(0);
  l->set_margin_start(18);
  l->set_margin_end(18);
  l->set_margin_top(8);
  l->set_margin_bottom(4);
  l->get_style_context()->add_class("chat-info-section");
  return l;
}

// The options are taken by value and moved on, which lets callers write them as a braced list in
// the call. cls gives the row a style class that CSS can select.
Gtk::Widget* tile(const std::string& title, KvListTileOpts o, const std::string& cls) {
  auto* t = Gtk::make_managed<KvListTile>(title, std::move(o));
  t->get_style_context()->add_class(cls);
  return t;
}

Gtk::Widget* chevron() { return Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::tertiary); }

Gtk::Widget* header(const chat::ChatInfo& c) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  col->set_margin_top(12);
  col->set_margin_bottom(12);
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(c.title, c.photo, 96);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<KvLabel>(c.title, brand::kvSans(18, {KvRole::ink, 700}));
  title->set_halign(Gtk::ALIGN_CENTER);
  title->get_style_context()->add_class("chat-info-title");
  col->pack_start(*title, Gtk::PACK_SHRINK);
  // The unit depends on the kind of chat: 12 reads "12 位订阅者" in a channel and "12 位成员" elsewhere.
  const std::string count = std::to_string(c.memberCount) + (c.isChannel() ? " 位订阅者" : " 位成员");
  auto* line = Gtk::make_managed<KvLabel>(count, brand::kvSans(12, {KvRole::secondary}));
  line->set_halign(Gtk::ALIGN_CENTER);
  line->get_style_context()->add_class("chat-info-count");
  col->pack_start(*line, Gtk::PACK_SHRINK);
  return col;
}

// Another page for the chat on the page's navigator.
void pushPage(const PageContext& ctx, Gtk::Widget* page) { detach(ctx.push(page)); }

// Turning notifications on sends null at once; turning them off asks for an end time first. The
// parameters are values because the task is detached: the frame needs its own copies once the
// switch's handler has returned.
Task<void> flipNotify(PageContext ctx, std::shared_ptr<chat_admin::ChatInfoState> state, bool on) {
  Json value = nullptr;
  if (!on) {
    Task<std::optional<chat::WallTime>> pick = ctx.dest().chatAdmin.pickMuteUntil(ctx);
    const std::optional<chat::WallTime> until = co_await pick;
    // A dismissed picker gives no value, and nothing is sent. The stored mute state has not
    // changed, so if the rest is unchanged too the frame key still matches and redraw takes its
    // short way, which sets the switch from the chat again.
    if (!until || !state->mounted()) {
      state->changed.emit();  // the switch goes back to the stored state
      co_return;
    }
    value = pickers::muteParam(until);
  }
  Task<void> sent = state->setMuted(std::move(value));
  co_await sent;
  // The redraw reads the mute state back from the chat, so the switch ends on what is stored and
  // not on what was tapped.
  if (state->mounted()) state->changed.emit();
}

Task<void> addMembers(PageContext ctx, std::shared_ptr<chat_admin::ChatInfoState> state) {
  // The ids are read when the button is tapped, so the picker gets the member list as it stands
  // then, not as it was when the row was built.
  std::vector<int64_t> leaveOut = chat_admin::memberIds(state->members());
  Task<std::optional<std::vector<int64_t>>> pick = ctx.dest().chatAdmin.pickContactsMulti(ctx, "添加成员", leaveOut);
  const std::optional<std::vector<int64_t>> chosen = co_await pick;
  // A dismissed picker gives nullopt and a confirmed empty choice gives an empty list; neither
  // leads to a request.
  if (!chosen || chosen->empty() || !state->mounted()) co_return;
  try {
    Task<std::optional<std::string>> adding = state->addMembers(*chosen);
    const std::optional<std::string> notice = co_await adding;
    if (notice && state->mounted()) ctx.snack(*notice);
  } catch (const std::exception&) {
    // current_exception is filled while the handler runs and keeps the exception's real type,
    // which a copy made through the std::exception base would lose.
    if (state->mounted()) ctx.snack(api_errors::messageOf(std::current_exception()));
  }
}

Task<void> leave(PageContext ctx, std::shared_ptr<chat_admin::ChatInfoState> state, chat::ChatPtr c) {
  Task<bool> going = ctx.dest().chatAdmin.leaveOrDelete(ctx, c);
  const bool left = co_await going;
  // The pop goes down to the first route, not just one page back. If the page was destroyed while
  // the question was open, mounted() is false and the navigator is left alone.
  if (left && state->mounted()) ctx.navigator().popUntilFirst();
}

}  // namespace

// The scaffold is a base class and is constructed before the members, yet it needs the body and
// the bar. The boxes are therefore made here and handed on through the private constructor. The
// bar is not packed into the body, since it reaches the scaffold through optsWith, while the three
// content boxes share one scroller and move together.
ChatInfoPage::Parts ChatInfoPage::makeParts() {
  Parts p{vbox(), vbox(), vbox(), vbox(), vbox()};
  auto* col = vbox();
  col->pack_start(*p.top, Gtk::PACK_SHRINK);
  col->pack_start(*p.members, Gtk::PACK_SHRINK);
  col->pack_start(*p.bottom, Gtk::PACK_SHRINK);
  p.body->pack_start(*page_kit::scroller(*col), true, true);
  // This shows the boxes while they are still empty. Widgets added later start hidden, which is
  // why the drawing methods call show_all again.
  p.body->show_all();
  return p;
}

// Delegating makes the parts once and gives the same set to both the base class and the members.
ChatInfoPage::ChatInfoPage(const PageContext& ctx, int64_t chatId) : ChatInfoPage(ctx, chatId, makeParts()) {}

ChatInfoPage::ChatInfoPage(const PageContext& ctx, int64_t chatId, Parts parts)
    : KvPageScaffold(*parts.body, optsWith(parts.bar)),
      ctx_(ctx),
      state_(chat_admin::ChatInfoState::create(chatId)),
      bar_(parts.bar),
      top_(parts.top),
      members_(parts.members),
      bottom_(parts.bottom) {
  get_style_context()->add_class("chat-info-page");
  // The rebuild is scheduled and not run inside the signal, because it destroys widgets, among
  // them the switch whose own handler can lead to this signal.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->gone.connect([this] { onGone(); });
  redraw();
  // open comes last, so whatever it emits finds both handlers connected and a page already drawn.
  state_->open();
}

// Coroutines under way hold their own shared pointer, so the state can outlive the page.
// Unmounting is how they learn that the page has gone.
ChatInfoPage::~ChatInfoPage() { state_->unmount(); }

// On a later turn: the page and its state must not go inside the state's own signal.
void ChatInfoPage::onGone() {
  // The guard drops the callback if the page is destroyed before that turn comes.
  idle::once(life_.guard(), [this] {
    navigator::Navigator& nav = ctx_.navigator();
    // On top, the page is popped like any other. With another page over it, its route is taken out
    // from underneath and the one the user is looking at stays.
    if (nav.currentPage() == this) detach(nav.maybePop());
    else nav.removeRoute(*this);
  });
}

namespace {
// Everything the bar, top and bottom show but the mute state.
std::string frameKeyOf(const chat::ChatInfo& c, const std::optional<std::string>& link) {
  // What redraw shows outside the member list must be part of this key, the mute state apart; a
  // value left out would change in the store without changing on the page. The separator keeps
  // neighbours distinct: title "ab" with photo "c" and title "a" with photo "bc" would otherwise
  // both give "abc".
  std::string key = c.title;
  const std::string* parts[] = {&c.photo, &c.type, &c.about};
  for (const std::string* part : parts) key.append("\x1f").append(*part);
  // An absent role is written as \x1e, so it differs from a role that is an empty string. The link
  // and the username are treated the same way.
  key.append("\x1f").append(c.my.role.value_or("\x1e"));
  key.append("\x1f").append(std::to_string(c.memberCount)).append("\x1f").append(link.value_or("\x1e"));
  key.append("\x1f").append(c.username.value_or("\x1e")).append("\x1f").append(chat_admin::permsSummary(c.settings));
  // One digit for each right, in this order: a user who can change the info and invite, but has
  // neither of the other two, adds "1001".
  for (const char* right : {"change_info", "is_admin", "ban_users", "invite_users"}) key.push_back(c.can(right) ? '1' : '0');
  return key;
}
}  // namespace

// There are three ways through: the same frame updates the switch and its icon, a changed frame
// rebuilds the bar, top and bottom, and a missing chat leaves just the back bar.
void ChatInfoPage::redraw() {
  const chat::ChatPtr held = state_->chat();
  if (held) {
    const std::string frame = frameKeyOf(*held, chat_admin::chatLink(*held, state_->invite()));
    // The pointers are null until a full build has made the widgets, so a matching key alone is
    // not enough to take this way.
    if (frame == frameKey_ && notifySwitch_ != nullptr && notifyIcon_ != nullptr) {
      const bool muted = held->my.muted();
      notifySwitch_->setValue(!muted);
      notifyIcon_->setIcon(muted ? "notifications_off" : "notifications");
      // The members still need a look, since the version of their list is not part of the frame
      // key.
      drawMembers(*held);
      return;
    }
    frameKey_ = frame;
  } else {
    // A real key contains separators, so the empty one matches none and the next chat that arrives
    // is built in full.
    frameKey_.clear();
  }
  // Both widgets belong to top_ and are destroyed when it is cleared below, so the pointers are
  // dropped first.
  notifySwitch_ = nullptr;
  notifyIcon_ = nullptr;
  std::vector<Gtk::Widget*> actions;
  if (held && held->can("change_info")) {
    const int64_t id = held->id;
    auto* edit = Gtk::make_managed<KvIconButton>("edit", [ctx = ctx_, id] { chat_admin::openEditChat(ctx, id); },
                                                 KvIconButtonOpts{.tooltip = "编辑"});
    edit->get_style_context()->add_class("chat-info-edit");
    actions.push_back(edit);
  }
  page_kit::replace(*bar_, page_kit::backBar("", actions), false);
  kvClear(*top_);
  kvClear(*bottom_);
  if (!held) {
    kvClear(*members_);
    // Without this, a chat that came back with the same member key would make drawMembers return
    // early and leave the emptied box blank.
    membersKey_.clear();
    return;
  }
  const chat::ChatInfo& c = *held;
  const int64_t id = c.id;
  top_->pack_start(*header(c), Gtk::PACK_SHRINK);
  if (!c.about.empty())
    top_->pack_start(*tile(c.about, {.icon = "info", .subtitle = std::string("简介")}, "chat-info-about"), Gtk::PACK_SHRINK);
  // This is the same call that fed the frame key, so a link that appears once the invite is loaded
  // changes the key and brings the row in.
  if (const std::optional<std::string> link = chat_admin::chatLink(c, state_->invite())) {
    auto* title = Gtk::make_managed<KvLabel>(*link, brand::kvSans(15, {KvRole::blue}));
    title->oneLine();
    title->set_xalign(0);
    const std::string share = chat_admin::shareText(c.title, *link);
    // The button copies the share text, made from the title and the link; a tap on the row itself
    // copies the bare link.
    auto* shareButton = Gtk::make_managed<KvIconButton>("share", [ctx = ctx_, share] {
      clipboard::setText(share);
      ctx.snack("已复制");
    }, KvIconButtonOpts{.tooltip = "分享"});
    shareButton->get_style_context()->add_class("chat-info-share");
    auto* row = Gtk::make_managed<KvListTile>(*link, KvListTileOpts{
        .icon = "link", .subtitle = std::string(c.username ? "公开链接" : "邀请链接"), .trailing = shareButton,
        .onTap = [ctx = ctx_, l = *link] {
          clipboard::setText(l);
          ctx.snack("链接已复制");
        }, .titleInk = KvRole::blue});
    row->get_style_context()->add_class("chat-info-link");
    top_->pack_start(*row, Gtk::PACK_SHRINK);
  }
  const bool muted = c.my.muted();
  // The handler holds the context and the state by value and not the page, so a flip under way can
  // outlast both this switch and the page.
  auto* sw = Gtk::make_managed<KvSwitch>(!muted, [ctx = ctx_, s = state_](bool on) { detach(flipNotify(ctx, s, on)); },
                                         false, "消息通知");
  sw->get_style_context()->add_class("chat-info-notify");
  auto* bell = Gtk::make_managed<KvIcon>(muted ? "notifications_off" : "notifications", 20, KvRole::tertiary);
  top_->pack_start(*tile("消息通知", {.leading = bell, .trailing = sw}, "chat-info-notify-row"), Gtk::PACK_SHRINK);
  notifySwitch_ = sw;
  notifyIcon_ = bell;
  top_->pack_start(*tile("图片、文件和链接", {.icon = "perm_media", .trailing = chevron(), .onTap = [ctx = ctx_, id] {
                     pushPage(ctx, Gtk::make_managed<shared_media_page::SharedMediaPage>(ctx, id));
                   }}, "chat-info-media"), Gtk::PACK_SHRINK);
  // is_admin opens the section and the single rights then pick its entries. An administrator of a
  // group whose one further right is invite_users sees 管理员, 邀请链接 and 入群申请.
  if (c.can("is_admin")) {
    top_->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    top_->pack_start(*section("管理"), Gtk::PACK_SHRINK);
    // The references captured here are used during this call alone. The tap handler inside runs
    // much later and so takes copies of the context, the id and the function pointer.
    auto entry = [&](const std::string& title, std::optional<std::string> subtitle, const std::string& cls,
                     void (*open)(const PageContext&, int64_t)) {
      top_->pack_start(*tile(title, {.subtitle = std::move(subtitle), .trailing = chevron(),
                                     .onTap = [ctx = ctx_, id, open] { open(ctx, id); }}, cls),
                       Gtk::PACK_SHRINK);
    };
    entry("管理员", std::nullopt, "chat-info-admins", &chat_admin::openAdmins);
    if (c.isGroup() && c.can("ban_users"))
      entry("成员权限", chat_admin::permsSummary(c.settings), "chat-info-perms", &chat_admin::openPermissions);
    if (c.can("invite_users")) {
      entry("邀请链接", std::nullopt, "chat-info-invites", &chat_admin::openInviteLinks);
      entry("入群申请", std::nullopt, "chat-info-requests", &chat_admin::openJoinRequests);
    }
    if (c.can("ban_users")) entry("已封禁", std::nullopt, "chat-info-banned", &chat_admin::openBanned);
  }
  drawMembers(c);
  bottom_->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  const chat::ChatPtr shared = held;
  bottom_->pack_start(*tile("举报", {.leading = Gtk::make_managed<KvIcon>("flag", 20, KvRole::secondary), .onTap = [ctx = ctx_, shared] {
                        detach(ctx.dest().chatAdmin.reportChat(ctx, shared));
                      }}, "chat-info-report"), Gtk::PACK_SHRINK);
  // The role is optional, and an absent one compares unequal to "owner". The owner reads 解散频道 or
  // 解散群, others read 退订 or 退出群, and all four wordings lead to the same leave().
  const bool owner = c.my.role == "owner";
  const std::string leaveText = owner ? (c.isChannel() ? "解散频道" : "解散群") : (c.isChannel() ? "退订" : "退出群");
  bottom_->pack_start(*tile(leaveText, {.leading = Gtk::make_managed<KvIcon>("logout", 20, KvRole::red), .onTap = [ctx = ctx_, s = state_, shared] {
                        detach(leave(ctx, s, shared));
                      }, .titleInk = KvRole::red}, "chat-info-leave"), Gtk::PACK_SHRINK);
  bottom_->pack_start(*kvGap(24), Gtk::PACK_SHRINK);
  top_->show_all();
  bottom_->show_all();
  bar_->show_all();
}

// The member rows are rebuilt only when the list or what frames it changed: a store
// notification about the chat's mute or title leaves 200 rows alone.
void ChatInfoPage::drawMembers(const chat::ChatInfo& c) {
  const bool shows = chat_admin::showsMembers(c);
  // The version at the end stands for the whole list, so no rows are compared: an owner's key at
  // version 7 ends in "owner7", and version 8 forces a rebuild. Whatever else changes how the rows
  // look has to go in here as well.
  const std::string key = std::to_string(shows) + c.type + std::to_string(c.can("invite_users")) +
                          std::to_string(c.can("ban_users") || c.can("add_admins")) + (c.my.role.value_or("")) +
                          std::to_string(state_->membersVersion());
  if (key == membersKey_) return;
  // The key is stored before the test for a hidden list, so that list is cleared once and then
  // left alone.
  membersKey_ = key;
  kvClear(*members_);
  if (!shows) return;
  members_->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  members_->pack_start(*section(c.isChannel() ? "订阅者" : "成员"), Gtk::PACK_SHRINK);
  if (c.can("invite_users")) {
    auto* add = Gtk::make_managed<KvListTile>(c.isChannel() ? "添加订阅者" : "添加成员", KvListTileOpts{
        .leading = Gtk::make_managed<KvIcon>("person_add", 22, KvRole::accent),
        .onTap = [ctx = ctx_, s = state_] { detach(addMembers(ctx, s)); }, .titleInk = KvRole::accent});
    add->get_style_context()->add_class("chat-info-add");
    members_->pack_start(*add, Gtk::PACK_SHRINK);
  }
  // The spinner stands in for an empty list. During a reload the rows already there stay on view.
  if (state_->loading() && state_->members().empty()) members_->pack_start(*page_kit::spinner(), Gtk::PACK_SHRINK);
  for (const chat::ChatMember& m : state_->members()) members_->pack_start(*memberTile(c, m), Gtk::PACK_SHRINK);
  members_->show_all();
}

Gtk::Widget* ChatInfoPage::memberTile(const chat::ChatInfo& c, const chat::ChatMember& member) {
  const chat::ChatUser& u = member.user;
  // Presence is used twice, by the avatar and by the colour of the line under the name.
  const bool online = u.lastSeen.online;
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 40, online);
  auto* title = Gtk::make_managed<KvLabel>(u.displayName() + (u.isSelf ? "(我)" : ""), brand::kvSans(15, {KvRole::ink}));
  title->oneLine();
  title->set_xalign(0);
  auto* sub = Gtk::make_managed<KvLabel>(u.lastSeen.label(), brand::kvSans(12, {online ? KvRole::accent : KvRole::secondary}));
  sub->set_xalign(0);
  auto* texts = vbox();
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  line->set_margin_start(18);
  line->set_margin_end(18);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  line->pack_start(*avatar, Gtk::PACK_SHRINK);
  line->pack_start(*texts, true, true);
  if (const auto label = chat_admin::memberLabel(c, member)) {
    auto* l = Gtk::make_managed<KvLabel>(*label, brand::kvSans(12, {KvRole::secondary}));
    l->get_style_context()->add_class("chat-info-role");
    line->pack_start(*l, Gtk::PACK_SHRINK);
  }
  // For the user's own row the function stays empty, so no sheet of actions opens on oneself.
  std::function<void()> onTap;
  if (!u.isSelf) {
    onTap = [this, member] {
      // The chat is read at the tap, because the rows can be older than it: a new title leaves
      // them standing, and the transfer question quotes the title. The member is a copy, since the
      // list it came from may be replaced meanwhile.
      const chat::ChatPtr now = state_->chat();
      if (!now) return;
      // The weak pointer keeps an open sheet from prolonging the state's life; once the state has
      // gone, the reload does nothing. The lambda is itself a coroutine and reads weak from its
      // closure, which memberActions keeps in its own frame until the reload has ended.
      std::weak_ptr<chat_admin::ChatInfoState> weak = state_;
      detach(memberActions(ctx_, *this, now, member, [weak]() -> Task<void> {
        if (auto s = weak.lock()) {
          Task<void> reload = s->loadMembers();
          co_await reload;
        }
      }));
    };
  }
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->add(*line);
  tap->get_style_context()->add_class("chat-info-member");
  return tap;
}

// ---- the member actions sheet

namespace {

// A tapped row closes the sheet with its entry's key, and that key is the result memberActions
// waits for.
Gtk::Widget* sheetContent(const chat::ChatUser& u, const std::vector<chat_admin::SheetEntry>& entries,
                          Returns<std::string> pick) {
  auto* col = vbox();
  col->get_style_context()->add_class("chat-member-sheet");
  col->set_margin_bottom(8);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->set_margin_start(20);
  head->set_margin_end(20);
  head->set_margin_top(14);
  head->set_margin_bottom(12);
  head->pack_start(*Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 40), Gtk::PACK_SHRINK);
  auto* names = vbox();
  auto* name = Gtk::make_managed<KvLabel>(u.displayName(), brand::kvSans(16, {KvRole::ink, 600}));
  name->set_xalign(0);
  names->pack_start(*name, Gtk::PACK_SHRINK);
  if (u.username) {
    auto* at = Gtk::make_managed<KvLabel>("@" + *u.username, brand::kvSans(12, {KvRole::secondary}));
    at->set_xalign(0);
    names->pack_start(*at, Gtk::PACK_SHRINK);
  }
  head->pack_start(*names, true, true);
  col->pack_start(*head, Gtk::PACK_SHRINK);
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  for (const chat_admin::SheetEntry& e : entries) {
    KvListTileOpts o;
    o.leading = Gtk::make_managed<KvIcon>(e.icon, 22, e.danger ? KvRole::red : KvRole::secondary);
    // An empty subtitle stays unset, so the tile is not handed an empty second line.
    if (!e.subtitle.empty()) o.subtitle = e.subtitle;
    // The key is copied into the handler, so the row does not depend on the entries after this
    // function returns.
    o.onTap = [pick, key = e.key] { pick.close(key); };
    if (e.danger) o.titleInk = KvRole::red;
    auto* row = Gtk::make_managed<KvListTile>(e.label, o);
    row->get_style_context()->add_class("chat-member-" + e.key);
    col->pack_start(*row, Gtk::PACK_SHRINK);
  }
  col->show_all();
  return col;
}

}  // namespace

// The profile entry opens a page and ends there; promote, restrict and transfer ask one more
// question; other keys go straight to the request. All parameters but context are values in the
// coroutine's frame. context is a reference to a widget that may disappear during a wait, and the
// watch is there to tell.
Task<void> memberActions(PageContext ctx, Gtk::Widget& context, chat::ChatPtr chat, chat::ChatMember member,
                         std::function<Task<void>()> reload) {
  WidgetWatch watch(context);
  const chat::ChatUser u = member.user;
  const std::vector<chat_admin::SheetEntry> entries = chat_admin::memberEntries(*chat, member);
  Returns<std::string> pick;
  Task<std::optional<std::string>> shown =
      responsive::kvShowSheet<std::string>(context, pick, [u, entries, pick] { return sheetContent(u, entries, pick); });
  const std::optional<std::string> key = co_await shown;
  if (!key || !watch.shown()) co_return;
  // At most one of these gets filled, by promote or by restrict. For the other keys both go empty
  // into memberChange.
  std::optional<chat_admin::RightsChoice> rights;
  std::optional<chat_admin::Restriction> restriction;
  if (*key == "profile") {
    Task<void> profile = ctx.dest().profile.openUserProfile(ctx, u.id, false);
    co_await profile;
    co_return;
  }
  if (*key == "promote") {
    Task<std::optional<chat_admin::RightsChoice>> editing = chat_admin::editRights(ctx, chat, member);
    rights = co_await editing;
    if (!rights) co_return;
  } else if (*key == "restrict") {
    Task<std::optional<chat_admin::Restriction>> picking = chat_admin::pickRestriction(ctx, context);
    restriction = co_await picking;
    if (!restriction) co_return;
  } else if (*key == "transfer") {
    if (!watch.shown()) co_return;
    auto* text = Gtk::make_managed<KvLabel>("转让之后你变成普通管理员,不能再撤回。", brand::kvSans(14, {KvRole::secondary}));
    text->set_line_wrap(true);
    const std::string title = "把「" + chat->title + "」转让给 " + u.displayName() + "?";
    Task<std::optional<bool>> asking = ctx.ask(title, *text, "取消", "转让");
    const std::optional<bool> yes = co_await asking;
    // The answer has three forms: a dismissed question gives nullopt and the cancel button false,
    // and both stop here.
    if (yes != true) co_return;
  }
  // The questions above may have stayed open for long, so the page is checked once more before
  // anything is sent.
  if (!watch.shown()) co_return;
  // Built by a plain function, not in this frame's temporaries (GCC 12).
  chat::MemberChange change = chat_admin::memberChange(rights, restriction);
  try {
    Task<void> sent = chat_admin::sendMemberAction(chat->id, u.id, *key, std::move(change));
    co_await sent;
    // The reload runs after the request has succeeded and inside the same try: a failed request
    // skips it, and a failed reload shows its message too.
    Task<void> again = reload();
    co_await again;
  } catch (const std::exception&) {
    if (watch.shown()) ctx.snack(api_errors::messageOf(std::current_exception()));
  }
}

}  // namespace chat_info_page
