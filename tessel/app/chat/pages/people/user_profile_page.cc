/*
 * Shows a user's profile and runs the actions offered on it, such as messaging, calling,
 * following, blocking and setting an alias. The page owns a UserProfileState; when that emits
 * changed, an idle redraw rebuilds the whole body from it as a spinner, an error with retry, or
 * the full profile. Widget callbacks change the state or open another page instead of editing
 * widgets in place. Actions that wait for a sheet, a dialog or a request are coroutines that keep
 * the state alive and check that it is still mounted before they touch the page again.
 */
#include "app/chat/pages/people/user_profile_page.h"

#include "app/chat/calls/call_controller.h"
#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/media/shared_media_page.h"
#include "app/chat/pages/settings/tags_badges_page.h"
#include "app/chat/store.h"
#include "app/chat/ui/tags_badges.h"
#include "app/destinations.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/result_slot.h"
#include "runtime/text.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/start/permission_helper.h"
#include "shared/start/remote_copy.h"
#include "shared/start/start_dialog.h"

namespace user_profile_page {

namespace lenient = chat::lenient;
using chat::Json;

namespace {

// Breaks between words where it can and inside a word where it must, so a long name without spaces
// still fits the width.
KvLabel* label(const std::string& text, double size, KvInk ink, std::optional<int> weight = {}) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {ink, weight, {}}));
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_xalign(0.5);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

// Two centred lines: the count in tabular figures over its label.
Gtk::Widget* followCount(const std::string& name, const std::string& value) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->get_style_context()->add_class("kv-follow-count");
  auto* count = Gtk::make_managed<KvLabel>(value, brand::kvTabular({.color = KvRole::ink, .fontSize = 16, .fontWeight = 700}));
  count->set_xalign(0.5);
  col->pack_start(*count, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<KvLabel>(name, brand::kvSans(11, {KvRole::secondary, {}, {}}));
  label->set_xalign(0.5);
  col->pack_start(*label, Gtk::PACK_SHRINK);
  return col;
}

// An icon over its label in a framed tile; disabled without an action.
Gtk::Widget* actionButton(const std::string& icon, const std::string& text, std::function<void()> action,
                          const std::string& cls) {
  // Read before action is moved into the tap below, because a moved-from function no longer tells
  // whether there was an action. An empty action gives grey icon and text and an insensitive tile.
  const bool on = bool(action);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->set_margin_top(12);
  col->set_margin_bottom(12);
  col->pack_start(*Gtk::make_managed<KvIcon>(icon, 22, on ? KvInk(KvRole::accent) : KvInk(KvRole::tertiary)), Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<KvLabel>(text, brand::kvSans(12, {on ? KvInk(KvRole::ink) : KvInk(KvRole::tertiary), {}, {}}));
  name->set_xalign(0.5);
  col->pack_start(*name, Gtk::PACK_SHRINK);
  kit_bits::Framed::Look look;
  look.fill = KvRole::surface;
  look.line = KvRole::hairline;
  look.radius = 12;
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*col, look);
  auto* tap = Gtk::make_managed<KvTap>(std::move(action));
  tap->add(*framed);
  tap->set_sensitive(on);
  tap->get_style_context()->add_class("kv-profile-action");
  tap->get_style_context()->add_class(cls);
  return tap;
}

Gtk::Widget* infoRow(const std::string& icon, const std::string& title, const std::string& subtitle,
                     std::function<void()> onTap, const std::string& cls) {
  KvListTileOpts o;
  o.icon = icon;
  o.subtitle = subtitle;
  o.onTap = std::move(onTap);
  auto* row = Gtk::make_managed<KvListTile>(title, o);
  row->get_style_context()->add_class(cls);
  return row;
}

KvPageOpts bar(Gtk::Widget* menu) {
  KvPageOpts o;
  o.appBar = page_kit::backBar("", {menu});
  return o;
}

}  // namespace

// The menu button is created first because the base scaffold needs it for the app bar, and the
// page needs the same pointer to show or hide it.
UserProfilePage::UserProfilePage(const PageContext& ctx, int64_t userId, bool fromChat)
    : UserProfilePage(ctx, userId, fromChat,
                      Gtk::make_managed<KvIconButton>("more_vert", nullptr, KvIconButtonOpts{.tooltip = "更多"})) {}

UserProfilePage::UserProfilePage(const PageContext& ctx, int64_t userId, bool fromChat, KvIconButton* menuButton)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), bar(menuButton)),
      ctx_(ctx),
      menuButton_(menuButton) {
  get_style_context()->add_class("kv-user-profile-page");
  menuButton_->get_style_context()->add_class("kv-profile-menu");
  menuButton_->setOnTap([this] { detach(menu()); });
  // Visibility belongs to redraw. Without this, a show_all on a parent would reveal the menu on
  // the user's own profile or before a user is loaded.
  menuButton_->set_no_show_all(true);
  // The lookup stored in the state captures this copy and not the page, because the state can live
  // longer than the page inside a coroutine.
  PageContext c = ctx;
  state_ = std::make_shared<UserProfileState>(userId, fromChat, [c](int64_t id) { return c.dest().music.artistOfUser(c, id); });
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  // Captures the page itself, so it may be called only while the state is mounted.
  state_->snack = [this](const std::string& text) { ctx_.snack(text); };
  // Drawn before the load begins, so the page has content while it waits.
  redraw();
  detach(state_->load());
}

// Coroutines still holding the state see mounted() turn false and leave the page alone.
UserProfilePage::~UserProfilePage() { state_->unmount(); }

// The user decides before the error does: with a user present the profile is drawn even if error
// is set, and the error view appears only without one.
void UserProfilePage::redraw() {
  const UserProfileState& s = *state_;
  Gtk::Widget* content = nullptr;
  const bool self = s.user && s.user->isSelf;
  // The menu holds actions on somebody else, such as block and report, so it stays hidden for the
  // user's own profile and until a user is known.
  if (s.user && !self) menuButton_->show();
  else menuButton_->hide();
  if (!s.user && !s.error) {
    content = page_kit::spinner();
  } else if (!s.user) {
    auto state = state_;
    content = Gtk::make_managed<KvError>(s.error, [state] {
      // Clearing the error before the emit brings back the spinner, since neither user nor error
      // means loading. The callback holds the state, not the page.
      state->error.reset();
      state->changed.emit();
      detach(state->load());
    });
  } else {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    list->set_margin_top(12);
    list->set_margin_bottom(24);
    list->pack_start(*profile(), Gtk::PACK_SHRINK);
    if (!self) list->pack_start(*actionRow(), Gtk::PACK_SHRINK);
    // One's own profile has neither the action row nor these entries; a bot has the action row but
    // no entries.
    if (!self && !s.user->isBot) {
      list->pack_start(*kvGap(4), Gtk::PACK_SHRINK);
      list->pack_start(*entries(), Gtk::PACK_SHRINK);
    }
    list->pack_start(*kvGap(12), Gtk::PACK_SHRINK);
    list->pack_start(*rows(), Gtk::PACK_SHRINK);
    content = page_kit::scroller(*list);
  }
  page_kit::replace(*column_, content);
  column_->show_all();
}

// Needs a loaded user, which redraw has checked before calling; the same holds for actionRow,
// entries and rows.
Gtk::Widget* UserProfilePage::profile() {
  const UserProfileState& s = *state_;
  const chat::ChatUser& u = *s.user;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  col->get_style_context()->add_class("kv-profile-head");
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 96, u.lastSeen.online);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* name = label(u.displayName(), 18, KvRole::ink, 700);
  name->get_style_context()->add_class("kv-profile-name");
  col->pack_start(*name, Gtk::PACK_SHRINK);
  // With an alias set, the user's own name gets a separate line, so it remains visible.
  if (!u.contactAlias.empty()) col->pack_start(*label(u.name, 13, KvRole::secondary), Gtk::PACK_SHRINK);
  const bool online = u.lastSeen.online;
  auto* presence = label(u.isBot ? "机器人" : u.lastSeen.label(), 12, online ? KvInk(KvRole::accent) : KvInk(KvRole::secondary));
  presence->get_style_context()->add_class("kv-profile-presence");
  col->pack_start(*presence, Gtk::PACK_SHRINK);
  // The counts are optional: until followStats is there the head is drawn without them, and a bot
  // never gets them.
  if (s.followStats && !u.isBot) {
    auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    counts->set_halign(Gtk::ALIGN_CENTER);
    counts->set_margin_top(6);
    counts->pack_start(*followCount("关注", vCount(lenient::at(*s.followStats, "following"))), Gtk::PACK_SHRINK);
    auto* sep = kvDivider(false);
    sep->set_size_request(1, 18);
    sep->set_valign(Gtk::ALIGN_CENTER);
    sep->set_margin_start(14);
    sep->set_margin_end(14);
    counts->pack_start(*sep, Gtk::PACK_SHRINK);
    counts->pack_start(*followCount("粉丝", vCount(lenient::at(*s.followStats, "fans"))), Gtk::PACK_SHRINK);
    col->pack_start(*counts, Gtk::PACK_SHRINK);
    // Compared with true itself and not converted, so a null value leaves the line out.
    if (!u.isSelf && lenient::at(*s.followStats, "follows_you") == Json(true))
      col->pack_start(*label("他关注了你", 11, KvRole::secondary), Gtk::PACK_SHRINK);
  }
  if (!u.tagsBadges.isEmpty()) {
    // Stays empty for other people, so the tags can be tapped for editing only on one's own
    // profile.
    std::function<void()> onTag;
    if (u.isSelf) {
      auto state = state_;
      PageContext c = ctx_;
      onTag = [state, c] {
        detach([](std::shared_ptr<UserProfileState> s, PageContext ctx) -> Task<void> {
          Task<void> editing = tags_badges_page::open(ctx);
          co_await editing;
          // The page may have been closed while the editor was open. If it is still there, the
          // load fetches the tags again so the edit shows.
          if (!s->mounted()) co_return;
          Task<void> reload = s->load();
          co_await reload;
        }(state, c));
      };
    }
    auto* tags = Gtk::make_managed<chat::TagsBadgesView>(u.tagsBadges, true, onTag);
    tags->set_margin_top(10);
    tags->set_margin_start(18);
    tags->set_margin_end(18);
    col->pack_start(*tags, Gtk::PACK_SHRINK);
  }
  col->set_margin_bottom(14);
  return col;
}

// The tiles share the width equally and their number varies. A person who is not blocked, with
// follow data and calls enabled, gets five: message, follow, voice, video and contact. A blocked
// person gets two, a disabled message tile and contact; a bot gets two, message and add to group.
Gtk::Widget* UserProfilePage::actionRow() {
  const UserProfileState& s = *state_;
  const chat::ChatUser& u = *s.user;
  auto state = state_;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_homogeneous(true);
  row->set_margin_start(18);
  row->set_margin_end(18);
  row->set_margin_bottom(12);
  // While a request runs this returns an empty function, which actionButton draws as disabled. The
  // reference to s is not kept, as the lambda is used only during this call.
  const auto busyOr = [&s](std::function<void()> f) { return s.busy ? std::function<void()>() : f; };
  row->pack_start(*actionButton("chat_bubble", "发消息", u.blocked ? std::function<void()>() : [this] { message(); },
                                "kv-profile-message"));
  if (!u.isBot && !u.blocked && s.followStats) {
    const bool followed = s.followed();
    // Captures the state and not the page, because the toggle needs nothing from the page.
    row->pack_start(*actionButton(followed ? "how_to_reg" : "person_add", followed ? "已关注" : "关注",
                                  busyOr([state] { detach(state->toggleFollow()); }), "kv-profile-follow"));
  }
  if (!u.isBot && !u.blocked && RemoteCopy::feature("calls")) {
    row->pack_start(*actionButton("call", "语音", [this] { detach(call(false)); }, "kv-profile-voice"));
    row->pack_start(*actionButton("videocam", "视频", [this] { detach(call(true)); }, "kv-profile-video"));
  }
  if (u.isBot) {
    row->pack_start(*actionButton("group_add", "添加到群组", busyOr([this] { detach(addBotToGroup()); }), "kv-profile-add-bot"));
  } else {
    row->pack_start(*actionButton(u.isContact ? "person_remove" : "person_add", u.isContact ? "删除联系人" : "加为联系人",
                                  busyOr([state] { detach(state->toggleContact()); }), "kv-profile-contact"));
  }
  return row;
}

// The callbacks hold copies of the context and the id, so they do not depend on references into
// the state, which a reload may replace.
Gtk::Widget* UserProfilePage::entries() {
  const UserProfileState& s = *state_;
  const std::string name = s.displayName();
  const int64_t id = s.userId;
  PageContext c = ctx_;
  std::vector<Gtk::Widget*> tiles;
  KvEntryTileOpts videos;
  videos.icon = "smart_display";
  videos.onTap = [c, id] { c.dest().video.openUpSpace(c, id); };
  tiles.push_back(Gtk::make_managed<KvEntryTile>(name + " 的视频", videos));
  if (s.artist) {
    KvEntryTileOpts music;
    music.icon = "music_note";
    // A null track count is shown as zero: null gives "音乐人 · 0 首歌" and 12 gives "音乐人 · 12 首歌".
    const Json& tracks = lenient::at(*s.artist, "tracks");
    music.value = "音乐人 · " + std::to_string(tracks.is_null() ? 0 : lenient::_int(tracks)) + " 首歌";
    // The id is copied into the callback as a string, so the tap still works if the artist data is
    // replaced.
    music.onTap = [c, aid = lenient::_str(lenient::at(*s.artist, "aid"))] { c.dest().music.openArtist(c, aid); };
    tiles.push_back(Gtk::make_managed<KvEntryTile>(name + " 的音乐", music));
  }
  KvEntryTileOpts forum;
  forum.icon = "forum";
  forum.onTap = [c, id] { c.dest().forum.openForumProfile(c, id); };
  tiles.push_back(Gtk::make_managed<KvEntryTile>(name + " 的动态", forum));
  auto* group = Gtk::make_managed<KvEntryGroup>(tiles);
  group->get_style_context()->add_class("kv-profile-entries");
  group->set_margin_start(18);
  group->set_margin_end(18);
  return group;
}

Gtk::Widget* UserProfilePage::rows() {
  const UserProfileState& s = *state_;
  const chat::ChatUser& u = *s.user;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (u.blocked) {
    auto* text = Gtk::make_managed<KvLabel>("你已拉黑对方:他不能给你发消息、拉你进群、看你的在线状态。",
                                            brand::kvSans(12, {KvRole::red, {}, {}}));
    text->set_line_wrap(true);
    text->set_xalign(0);
    text->property_margin() = 12;
    kit_bits::Framed::Look look;
    // Full red at 8 percent opacity gives a pale tint, on which the red text stays readable.
    look.fill = KvRole::red;
    look.fillOpacity = 0.08;
    look.radius = 12;
    auto* box = Gtk::make_managed<kit_bits::Framed>(*text, look);
    box->get_style_context()->add_class("kv-profile-blocked");
    box->set_margin_start(18);
    box->set_margin_end(18);
    box->set_margin_bottom(8);
    col->pack_start(*box, Gtk::PACK_SHRINK);
  }
  if (u.username) {
    PageContext c = ctx_;
    // The sign is part of the copied text too: the username "lin" is shown and copied as "@lin".
    const std::string at = "@" + *u.username;
    col->pack_start(*infoRow("alternate_email", at, "Corvane号", [c, at] {
                      clipboard::setText(at);
                      c.snack("已复制");
                    }, "kv-profile-username"),
                    Gtk::PACK_SHRINK);
  }
  if (!u.bio.empty())
    col->pack_start(*infoRow("info", u.bio, u.isBot ? "简介" : "签名", nullptr, "kv-profile-bio"), Gtk::PACK_SHRINK);
  // Media and notifications belong to a conversation, so both rows are left out until a private
  // chat with this user exists. On one's own profile the media row remains and the switch is
  // dropped.
  if (chat::ChatPtr pc = s.privateChat()) {
    PageContext c = ctx_;
    const int64_t chatId = pc->id;
    KvListTileOpts o;
    o.icon = "perm_media";
    o.trailing = Gtk::make_managed<KvIcon>("chevron_right", 20, KvRole::tertiary);
    o.onTap = [c, chatId] { detach(c.push(Gtk::make_managed<shared_media_page::SharedMediaPage>(c, chatId))); };
    auto* media = Gtk::make_managed<KvListTile>("图片、文件和链接", o);
    media->get_style_context()->add_class("kv-profile-media");
    col->pack_start(*media, Gtk::PACK_SHRINK);
    if (!u.isSelf) {
      const bool muted = pc->my.muted();
      auto state = state_;
      // The switch means notifications, the reverse of muted: it is on when the chat is not muted,
      // and its new value is passed on as unmute.
      auto* sw = Gtk::make_managed<KvSwitch>(!muted, [c, chatId, state](bool on) {
        detach([](PageContext ctx, int64_t id, bool unmute, std::shared_ptr<UserProfileState> s) -> Task<void> {
          // Remains null when notifications are turned on, so the request sends muted_until as
          // null. Turning them off asks for an end time first, and cancelling that sends nothing.
          Json value = nullptr;
          if (!unmute) {
            Task<std::optional<chat::WallTime>> picking = pickers::pickMuteUntil(ctx);
            const std::optional<chat::WallTime> until = co_await picking;
            if (!until) {
              s->changed.emit();  // the switch goes back
              co_return;
            }
            value = pickers::muteParam(until);
          }
          chat::ChatStore& store = chat::ChatStore::instance();
          std::shared_ptr<chat::ChatApi> api = store.api;
          if (!api) co_return;
          try {
            Json fields = {{"muted_until", value}};
            Task<chat::ChatPtr> call = api->patchDialog(id, std::move(fields));
            chat::ChatPtr fresh = co_await call;
            // The reply is stored only if the store still uses the api that was asked; after a
            // change of api it would belong to another session's data.
            if (store.api == api) store.putChat(fresh);
          } catch (const std::exception&) {
            // a failure changes nothing and says nothing: the switch shows the stored state
          }
          // Reached after success and after a caught failure alike. The redraw rebuilds the switch
          // from the stored chat, which undoes the user's flip if the request failed.
          if (s->mounted()) s->changed.emit();
        }(c, chatId, on, state));
      }, false, "消息通知");
      KvListTileOpts n;
      n.icon = muted ? "notifications_off" : "notifications";
      n.trailing = sw;
      auto* notify = Gtk::make_managed<KvListTile>(muted ? "已免打扰" : "消息通知", n);
      notify->get_style_context()->add_class("kv-profile-notify");
      col->pack_start(*notify, Gtk::PACK_SHRINK);
    }
  }
  return col;
}

// When the profile was opened from the chat, leaving it is enough to return there, and opening the
// chat again would stack a second copy.
void UserProfilePage::message() {
  if (state_->fromChat) {
    // Pop removes whatever page is on top, so it is used only if that is this one; otherwise this
    // page's own route is taken out from beneath.
    if (ctx_.navigator().currentPage() == this) ctx_.navigator().pop();
    else ctx_.navigator().removeRoute(*this);
    return;
  }
  detach(chat_page::openPrivateWith(ctx_, state_->userId));
}

Task<void> UserProfilePage::menu() {
  auto state = state_;
  if (!state->user) co_return;
  // A copy, because the sheet may stay open for a long time and a reload could replace the user
  // meanwhile. The labels and the chosen action then refer to the same data.
  const chat::ChatUser u = *state->user;
  const std::optional<std::string> link = profileLink(u);
  std::vector<std::pair<std::string, std::string>> items;
  if (u.isContact) items.push_back({"alias", "改备注名"});
  if (link) items.push_back({"share", "分享名片"});
  items.push_back({"block", u.blocked ? "解除拉黑" : "拉黑"});
  items.push_back({"report", "举报"});
  // The handle is copied into the rows, and the tapped one closes the sheet with its key. Leaving
  // without a choice yields none.
  Returns<std::string> pick;
  // Items and pick are captured by value so that the builder does not depend on this function's
  // locals.
  auto sheet = responsive::kvShowSheet<std::string>(*this, pick, [items, pick] {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->get_style_context()->add_class("kv-profile-menu-sheet");
    col->set_margin_top(8);
    col->set_margin_bottom(8);
    for (const auto& [value, text] : items) {
      KvListTileOpts o;
      o.onTap = [pick, v = value] { pick.close(v); };
      auto* row = Gtk::make_managed<KvListTile>(text, o);
      row->get_style_context()->add_class("kv-profile-menu-" + value);
      col->pack_start(*row, Gtk::PACK_SHRINK);
    }
    col->show_all();
    return col;
  });
  const std::optional<std::string> chosen = co_await sheet;
  // Tested before the branches because they use ctx_ and other parts of the page, which may have
  // gone while the sheet was open.
  if (!chosen || !state->mounted()) co_return;
  if (*chosen == "alias") {
    Task<void> editing = editAlias();
    co_await editing;
  } else if (*chosen == "share" && link) {
    // No share sheet on this desktop: the card's text goes to the clipboard.
    clipboard::setText(u.displayName() + " " + *link);
    ctx_.snack("已复制");
  } else if (*chosen == "block") {
    Task<void> blocking = state->toggleBlock();
    co_await blocking;
  } else if (*chosen == "report") {
    Task<void> reporting = pickers::reportUser(ctx_, u.id);
    co_await reporting;
  }
}

// Needs a loaded user, since it reads state->user without a test; menu has returned early if there
// was none.
Task<void> UserProfilePage::editAlias() {
  auto state = state_;
  const chat::ChatUser u = *state->user;
  auto* field = Gtk::make_managed<KvField>(u.name);
  field->get_style_context()->add_class("kv-alias-field");
  field->set_text(u.contactAlias);
  field->setLimit(40);
  field->set_size_request(260, -1);
  // The field is not in a window yet, so the focus waits until the dialog maps it.
  field->signal_map().connect([field] { field->grab_focus(); });
  Returns<std::string> result;
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [field] { overlay::Host::close(*field); }),
                                    kvButton("保存", "filled", [result, field] { result.close(text::trim(std::string(field->get_text()))); })};
  auto* dialog = Gtk::make_managed<KvDialog>(start_dialog::title("备注名"), *field, std::move(actions));
  dialog->get_style_context()->add_class("kv-alias-dialog");
  dialog->show_all();
  const overlay::DialogOptions options = start_dialog::options();
  auto shown = ctx_.overlay().showDialog(dialog, result, options);
  const std::optional<std::string> alias = co_await shown;
  // An empty string is still an answer: saving a blank field passes "" on to saveAlias, whereas
  // none means the dialog was left without saving.
  if (!alias || !state->mounted()) co_return;
  Task<void> saving = state->saveAlias(*alias);
  co_await saving;
}

Task<void> UserProfilePage::addBotToGroup() {
  auto state = state_;
  // The list is kept for the whole function, so the sheet and the title lookup afterwards work on
  // the same groups even if the store changes in between.
  const std::vector<chat::ChatPtr> groups = state->inviteGroups();
  if (groups.empty()) {
    ctx_.snack("你还没有能拉人进来的群");
    co_return;
  }
  const std::string name = state->displayName();
  Returns<int64_t> pick;
  auto sheet = responsive::kvShowSheet<int64_t>(*this, pick, [groups, name, pick] {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->get_style_context()->add_class("kv-bot-groups");
    col->set_margin_bottom(8);
    auto* head = Gtk::make_managed<KvLabel>("把 " + name + " 加到", brand::kvSans(15, {KvRole::ink, 600, {}}));
    head->set_xalign(0);
    head->property_margin() = 16;
    col->pack_start(*head, Gtk::PACK_SHRINK);
    for (const chat::ChatPtr& g : groups) {
      KvListTileOpts o;
      o.leading = Gtk::make_managed<chat::ChatAvatar>(g->title, g->photo, 36);
      // Captures the id by value, because g is a reference that ends with the loop.
      o.onTap = [pick, id = g->id] { pick.close(id); };
      auto* row = Gtk::make_managed<KvListTile>(g->title, o);
      row->get_style_context()->add_class("kv-bot-group");
      col->pack_start(*row, Gtk::PACK_SHRINK);
    }
    auto* scroller = Gtk::make_managed<start_dialog::FitScroll>(*col);
    scroller->show_all();
    return scroller;
  }, overlay::SheetHeight{.start = 0.6, .min = 0.4, .max = 0.6});
  const std::optional<int64_t> chosen = co_await sheet;
  if (!chosen || !state->mounted()) co_return;
  // The sheet returns only an id, so the title is looked up in the list that was offered.
  std::string title;
  for (const chat::ChatPtr& g : groups)
    if (g->id == *chosen) title = g->title;
  Task<void> adding = state->addBotTo(*chosen, title);
  co_await adding;
}

// Asks for permission first, with the camera included when video is true, and starts the call only
// if that was granted. A refusal ends here without a message from this page.
Task<void> UserProfilePage::call(bool video) {
  auto state = state_;
  if (!state->user) co_return;
  // The copy keeps name and avatar available across both awaits, even if a reload replaces the
  // user.
  const chat::ChatUser u = *state->user;
  Task<bool> asking = PermissionRationale::ensureCall(*this, video);
  const bool ok = co_await asking;
  if (!ok) co_return;
  Task<bool> starting = chat::CallController::instance().start(u.id, u.displayName(), u.avatar, video);
  const bool started = co_await starting;
  // Mounted is tested before ctx_ is used, because ctx_ is a member of a page that may have closed
  // while the call was starting.
  if (!started && state->mounted()) ctx_.snack("正在通话中,先挂掉这一通");
}

// The context is taken by value so that the coroutine owns it until the pushed page is done. For
// user 42 the route is "/chat/user/42".
Task<void> openUserProfile(PageContext ctx, int64_t userId, bool fromChat) {
  co_await ctx.push(Gtk::make_managed<UserProfilePage>(ctx, userId, fromChat), "/chat/user/" + std::to_string(userId));
}

}  // namespace user_profile_page
