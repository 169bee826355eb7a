/*
 * Draws two pages from state objects and turns taps into calls on them. The settings hub rebuilds
 * its content in redraw() when its state emits changed or the store reports a folder change. Its
 * rows call the state, and the server's reply comes back through the same signal. The username
 * page keeps its field and rebuilds just what is below it, then hands the saved profile to the hub
 * through a result. Each page unmounts its state when destroyed, so that late replies do not reach
 * deleted widgets.
 */
#include "app/chat/pages/settings/chat_settings_page.h"

#include "app/chat/pages/common/brand_dialog.h"
#include "app/chat/pages/common/page_snack.h"
#include "app/chat/pages/settings/tags_badges_page.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/pages/settings/chat_settings_state.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"

namespace chat_settings_page {

namespace lenient = chat::lenient;
using chat::Json;

namespace {

// GTK centres label text by default, hence the alignment of 0. WORD_CHAR lets a word too long for
// the line break inside itself instead of widening the page.
KvLabel* small(const std::string& text, KvInk ink = KvRole::secondary, std::optional<double> height = {}) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(12, {ink, {}, height}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  return l;
}

KvEntryTile* tile(const std::string& title, KvEntryTileOpts o, const std::string& cls) {
  auto* t = Gtk::make_managed<KvEntryTile>(title, std::move(o));
  t->get_style_context()->add_class(cls);
  return t;
}

// The switch gets a class of its own, derived from the row's: a row kv-notify-group holds a switch
// kv-notify-group-switch.
KvEntryTile* switchTile(const std::string& title, bool on, std::function<void(bool)> changed, const std::string& cls) {
  auto* sw = Gtk::make_managed<KvSwitch>(on, std::move(changed), true, title);
  sw->get_style_context()->add_class(cls + "-switch");
  KvEntryTileOpts o;
  o.trailing = sw;
  o.dense = true;
  return tile(title, std::move(o), cls);
}

const char* const kPrivacyFooter =
    "消息存在平台的服务器上(没有端到端加密)。平台只在处理举报时查看被举报的那几条,每次查看都留记录,次数在透明中心按月公示。";

}  // namespace

// ---- the hub

ChatSettingsPage::ChatSettingsPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar(chatSettingsTitle());
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<SettingsState>()) {
  get_style_context()->add_class("kv-chat-settings-page");
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  // The folder count follows the store: a folder saved on the folders page shows here.
  folders_ = chat::ChatStore::instance().listenList([this](const chat::ListChange&) { redraw_.schedule(); },
                                                    chat::change::folders, false);
  // The handlers above have to be connected before load() starts: without an api it fails before
  // any await, and that change would otherwise go unseen.
  redraw();
  detach(state_->load());
}

// The store is a singleton that outlives the page, and its listener captures this, so it must be
// disconnected. A running request can hold the state past this point; unmounting makes it end
// without emitting changed.
ChatSettingsPage::~ChatSettingsPage() {
  folders_.disconnect();
  state_->unmount();
}

// Needs a loaded profile: it dereferences me without a test, and redraw() calls it only when me is
// set.
Gtk::Widget* ChatSettingsPage::header() {
  const SettingsState& s = *state_;
  const std::string name = lenient::_str(lenient::at(*s.me, "name"));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  row->property_margin() = 16;
  row->pack_start(*Gtk::make_managed<chat::ChatAvatar>(name, lenient::_str(lenient::at(*s.me, "avatar")), 56), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<KvLabel>(name, brand::kvSans(17, {KvRole::ink, {}, {}}).withWeight(600));
  title->set_xalign(0);
  texts->pack_start(*title, Gtk::PACK_SHRINK);
  const auto username = s.username();
  auto* sub = Gtk::make_managed<KvLabel>(username ? "Corvane号:@" + *username : "还没有Corvane号",
                                         brand::kvSans(13, {KvRole::secondary, {}, {}}));
  sub->set_xalign(0);
  sub->get_style_context()->add_class("kv-chat-settings-username");
  texts->pack_start(*sub, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  const int64_t id = lenient::_int(lenient::at(*s.me, "id"));
  return kit_bits::rowTap(*row, [this, id] { detach(user_profile_page::openUserProfile(ctx_, id)); }, "kv-chat-settings-header");
}

Gtk::Widget* ChatSettingsPage::profileGroup() {
  const SettingsState& s = *state_;
  std::vector<Gtk::Widget*> rows;
  KvEntryTileOpts name;
  name.icon = "alternate_email";
  if (const auto u = s.username()) name.value = "@" + *u;
  name.subtitle = "相当于微信号,别人输入它就能找到你";
  name.onTap = [this] { detach(openUsername()); };
  rows.push_back(tile("Corvane号", name, "kv-settings-username"));
  KvEntryTileOpts bio;
  bio.icon = "short_text";
  if (const std::string b = s.bio(); !b.empty()) bio.value = bioValue(b);
  bio.subtitle = "一句话介绍自己";
  bio.onTap = [this] { detach(_editBio()); };
  rows.push_back(tile("签名", bio, "kv-settings-bio"));
  KvEntryTileOpts tags;
  tags.icon = "sell";
  tags.subtitle = "资料页上别人看得到,每一项都能隐藏";
  tags.onTap = [this] { detach(tags_badges_page::open(ctx_)); };
  rows.push_back(tile("标签和勋章", tags, "kv-settings-tags"));
  KvEntryTileOpts card;
  card.icon = "qr_code";
  card.subtitle = "二维码和链接,发给别人加你";
  card.onTap = [this] { ctx_.dest().profile.myCard(ctx_); };
  rows.push_back(tile("我的名片", card, "kv-settings-card"));
  return Gtk::make_managed<KvEntryGroup>(rows, "我的资料");
}

// One row for each entry of privacyItems(), in that order, with the username switch placed right
// after phone_search. The switch is not in that list: it is on or off, while the listed items take
// one of three audiences.
Gtk::Widget* ChatSettingsPage::privacyGroup() {
  const SettingsState& s = *state_;
  std::vector<Gtk::Widget*> rows;
  auto state = state_;
  for (const PrivacyItem& item : privacyItems()) {
    KvEntryTileOpts o;
    o.value = audienceLabel(s.privacy(item.key));
    o.dense = true;
    o.onTap = [this, key = std::string(item.key)] { detach(_pickPrivacy(key)); };
    rows.push_back(tile(item.label, o, std::string("kv-privacy-") + item.key));
    if (std::string(item.key) == "phone_search")
      rows.push_back(switchTile("按Corvane号找到我", s.usernameSearch(),
                                [this, state](bool on) {
                                  detach(state->setUsernameSearch(on));
                                  redraw_.schedule();  // shows the stored value until the reply
                                },
                                "kv-privacy-username_search"));
  }
  KvEntryTileOpts blocked;
  blocked.dense = true;
  blocked.onTap = [this] { ctx_.dest().chatAdmin.blocked(ctx_); };
  rows.push_back(tile("已拉黑的人", blocked, "kv-settings-blocked"));
  return Gtk::make_managed<KvEntryGroup>(rows, "隐私", kPrivacyFooter);
}

Gtk::Widget* ChatSettingsPage::notifyGroup() {
  const SettingsState& s = *state_;
  static const std::pair<const char*, const char*> items[] = {
      {"preview", "通知里显示内容"}, {"private", "私聊"}, {"group", "群组"}, {"channel", "频道"}};
  std::vector<Gtk::Widget*> rows;
  auto state = state_;
  for (const auto& [key, label] : items)
    rows.push_back(switchTile(label, s.notify(key),
                              [this, state, k = std::string(key)](bool on) {
                                // The switch has already moved, but the state changes only when
                                // the server replies. This redraw puts it back to the stored
                                // value, and the reply then emits changed and shows the new one.
                                // After a refusal the stored value simply stays.
                                detach(state->setNotify(k, on));
                                redraw_.schedule();
                              },
                              std::string("kv-notify-") + key));
  return Gtk::make_managed<KvEntryGroup>(rows, "通知");
}

// The folder count comes from the store and not from the state, which is why the constructor
// listens to both. Three folders show as "3 个"; with none the row has no value.
Gtk::Widget* ChatSettingsPage::chatGroup() {
  std::vector<Gtk::Widget*> rows;
  KvEntryTileOpts folders;
  folders.icon = "folder";
  if (const size_t n = chat::ChatStore::instance().folders.size(); n > 0) folders.value = std::to_string(n) + " 个";
  folders.subtitle = "按私聊、群、频道分开看";
  folders.onTap = [this] { ctx_.dest().chatAdmin.folders(ctx_); };
  rows.push_back(tile("会话分组", folders, "kv-settings-folders"));
  KvEntryTileOpts sanctions;
  sanctions.icon = "gavel";
  sanctions.subtitle = "平台对你的处罚、原因和申诉进度";
  sanctions.onTap = [this] { ctx_.dest().profile.sanctions(ctx_, std::nullopt); };
  rows.push_back(tile("处罚与申诉", sanctions, "kv-settings-sanctions"));
  KvEntryTileOpts data;
  data.icon = "download";
  data.subtitle = "聊天记录(含图片文件)和投稿,打包成一个压缩包";
  data.onTap = [this] { ctx_.dest().chatAdmin.exportData(ctx_); };
  rows.push_back(tile("导出我的数据", data, "kv-settings-export"));
  KvEntryTileOpts clear;
  clear.icon = "cleaning_services";
  clear.subtitle = "只清这台设备上存的会话列表,聊天记录还在服务器上";
  auto state = state_;
  clear.onTap = [state] { detach(state->clearCache()); };
  rows.push_back(tile("清除本机的聊天缓存", clear, "kv-settings-clear"));
  return Gtk::make_managed<KvEntryGroup>(rows, "聊天");
}

// Picks one of three views. Without me it is the spinner, or the error with a retry once a load
// has failed. With me it is the list, even if a later load sets error. Rows are built anew each
// time, so no pointer to one may be kept across a redraw.
void ChatSettingsPage::redraw() {
  const SettingsState& s = *state_;
  Gtk::Widget* content = nullptr;
  if (!s.me && !s.error) {
    content = page_kit::spinner();
  } else if (!s.me) {
    auto state = state_;
    // The error stays until the new result arrives.
    content = Gtk::make_managed<KvError>(s.error, [state] { detach(state->load()); });
  } else {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    list->property_margin_bottom() = 24;
    list->pack_start(*header(), Gtk::PACK_SHRINK);
    for (Gtk::Widget* g : {profileGroup(), privacyGroup(), notifyGroup(), chatGroup()}) {
      g->set_margin_start(16);
      g->set_margin_end(16);
      list->pack_start(*g, Gtk::PACK_SHRINK);
    }
    content = page_kit::scroller(*list);
  }
  page_kit::replace(*column_, content);
  column_->show_all();
}

// Cancelling gives no text and ends here. Saving an empty field does give a text, the empty one,
// which is sent and clears the bio.
Task<void> ChatSettingsPage::_editBio() {
  // The user can leave the page while the dialog is open, so shown() has to be tested after the
  // await and before state_, a member of the page, is used.
  WidgetWatch watch(*this);
  KvTextAreaOpts o;
  o.lines = 3;
  o.maxChars = 140;
  o.counter = true;
  auto* field = Gtk::make_managed<KvTextArea>("一句话介绍自己,资料页上所有人都看得到", o);
  field->get_style_context()->add_class("kv-bio-field");
  field->setText(state_->bio());
  field->set_size_request(300, -1);
  field->view().signal_map().connect([field] { field->view().grab_focus(); });
  Returns<std::string> result;
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [field] { overlay::Host::close(*field); }),
                                    kvButton("保存", "filled", [result, field] { result.close(field->text()); })};
  auto asked = pickers::showDialog<std::string>(*this, "签名", *field, result, std::move(actions), "kv-bio-dialog");
  const std::optional<std::string> text = co_await asked;
  if (!text || !watch.shown()) co_return;
  co_await state_->saveBio(*text);
}

// The key is taken by value so that it lives in the coroutine frame across the awaits. A key that
// is not in privacyItems() ends without a sheet.
Task<void> ChatSettingsPage::_pickPrivacy(std::string key) {
  WidgetWatch watch(*this);
  const PrivacyItem* item = nullptr;
  for (const PrivacyItem& i : privacyItems())
    if (key == i.key) item = &i;
  if (item == nullptr) co_return;
  const std::string current = state_->privacy(key);
  Returns<std::string> pick;
  auto build = [item, current, pick]() -> Gtk::Widget* {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    col->get_style_context()->add_class("kv-privacy-sheet");
    auto* title = Gtk::make_managed<KvLabel>(std::string("谁可以看到「") + item->label + "」",
                                             brand::kvSans(15, {KvRole::ink, {}, {}}).withWeight(600));
    title->set_xalign(0);
    title->property_margin() = 18;
    col->pack_start(*title, Gtk::PACK_SHRINK);
    for (const auto& [value, label] : audiences()) {
      KvListTileOpts o;
      // With contacts stored, just that row is marked; a stored value outside audiences() marks
      // none.
      o.icon = value == current ? "radio_button_checked" : "radio_button_unchecked";
      o.onTap = [pick, v = value] { pick.close(v); };
      auto* row = Gtk::make_managed<KvListTile>(label, o);
      row->get_style_context()->add_class(value == current ? "kv-audience-selected" : "kv-audience");
      col->pack_start(*row, Gtk::PACK_SHRINK);
    }
    auto* note = small(item->note);
    note->property_margin() = 18;
    col->pack_start(*note, Gtk::PACK_SHRINK);
    col->show_all();
    return col;
  };
  auto shown = responsive::kvShowSheet<std::string>(*this, pick, build);
  const std::optional<std::string> picked = co_await shown;
  if (!watch.shown()) co_return;
  // A dismissed sheet leaves picked empty, and choosePrivacy() sends nothing for that or for the
  // audience already set.
  co_await state_->choosePrivacy(key, picked);
}

// Going back without saving yields no reply and leaves the hub as it is. A reply is the whole
// profile from the server, so it replaces me and the hub redraws without another request.
Task<void> ChatSettingsPage::openUsername() {
  WidgetWatch watch(*this);
  Returns<Json> result;
  auto* page = Gtk::make_managed<UsernamePage>(state_->username(), state_->nextChangeAt(), result);
  auto pushed = ctx_.navigator().push(page, result);
  const std::optional<Json> reply = co_await pushed;
  if (!reply || !watch.shown() || !state_->mounted()) co_return;
  state_->me = *reply;
  state_->changed.emit();
}

// ---- the username page

UsernamePage::UsernamePage(std::optional<std::string> username, std::optional<kv_clock::WallTime> nextChangeAt,
                           Returns<Json> result)
    : UsernamePage(std::move(username), nextChangeAt, std::move(result), kvButton("保存", "text", nullptr)) {}

// The button comes in as an argument because the base class needs it for the app bar before any
// member here exists. It is made without a click handler, and save() is connected in the body.
UsernamePage::UsernamePage(std::optional<std::string> username, std::optional<kv_clock::WallTime> nextChangeAt,
                           Returns<Json> result, Gtk::Button* saveButton)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8), [saveButton] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("Corvane号", {saveButton});
        return o;
      }()),
      state_(std::make_shared<UsernameState>(std::move(username), nextChangeAt)),
      result_(std::move(result)),
      saveButton_(saveButton) {
  get_style_context()->add_class("kv-username-page");
  saveButton_->get_style_context()->add_class("kv-username-save");
  saveButton_->signal_clicked().connect([this] { save(false); });
  auto* column = static_cast<Gtk::Box*>(&body());
  column->property_margin() = 16;
  auto* label = Gtk::make_managed<KvLabel>("Corvane号", brand::kvSans(13, {KvRole::secondary, {}, {}}));
  label->set_xalign(0);
  column->pack_start(*label, Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  line->pack_start(*Gtk::make_managed<KvLabel>("@", brand::kvSans(16, {KvRole::secondary, {}, {}})), Gtk::PACK_SHRINK);
  field_ = Gtk::make_managed<KvField>();
  field_->get_style_context()->add_class("kv-username-field");
  field_->setLimit(32, true);
  // Filled before signal_changed is connected below, so the initial text does not count as typing
  // and starts no check.
  field_->set_text(state_->text);
  line->pack_start(*field_, Gtk::PACK_EXPAND_WIDGET);
  ring_ = Gtk::make_managed<Gtk::Spinner>();
  ring_->set_size_request(16, 16);
  ring_->get_style_context()->add_class("kv-username-checking");
  line->pack_start(*ring_, Gtk::PACK_SHRINK);
  column->pack_start(*line, Gtk::PACK_SHRINK);
  below_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->pack_start(*below_, Gtk::PACK_SHRINK);
  // A locked name leaves the field without focus but still editable, since a change of case alone
  // can be saved at any time.
  if (!state_->locked()) field_->signal_map().connect([this] { field_->grab_focus(); });
  field_->signal_changed().connect([this] { state_->onChanged(field_->get_text()); });
  state_->changed.connect([this] { redraw_.schedule(); });
  column->show_all();
  redraw();
}

UsernamePage::~UsernamePage() { state_->unmount(); }

// Brings the button, the spinner and the lower box in line with the state. The field is not
// written to, so the user's typing and cursor are left alone.
void UsernamePage::redraw() {
  const UsernameState& s = *state_;
  saveButton_->set_sensitive(s.canSave());
  ring_->set_visible(s.checking);
  if (s.checking) ring_->start();
  else ring_->stop();
  // get_children() returns a copy of the list, so deleting widgets inside the loop does not
  // disturb it.
  for (Gtk::Widget* w : below_->get_children()) delete w;
  // The hint takes the place of the date line. A new name typed while locked gives a hint that
  // already contains the date; with the stored name untouched the hint is empty and the plain date
  // shows.
  if (!s.hint.empty()) {
    auto* hint = small(s.hint, s.ok ? KvInk(KvRole::accent) : KvInk(KvRole::red));
    hint->get_style_context()->add_class("kv-username-hint");
    below_->pack_start(*hint, Gtk::PACK_SHRINK);
  } else if (s.locked()) {
    below_->pack_start(*small("下次可修改:" + _ymd(*s.nextChangeAt)), Gtk::PACK_SHRINK);
  }
  below_->pack_start(*small(usernameRulesText(), KvRole::secondary, 1.6), Gtk::PACK_SHRINK);
  // Offered only when there is a name to give up. It is disabled during a save because save(true)
  // skips canSave(), which otherwise blocks a second request.
  if (!s.current().empty()) {
    auto* clear = kvButton("不用Corvane号了", "outlined", [this] { save(true); });
    clear->get_style_context()->add_class("kv-username-clear");
    clear->set_sensitive(!s.saving);
    clear->set_halign(Gtk::ALIGN_START);
    below_->pack_start(*clear, Gtk::PACK_SHRINK);
  }
  below_->show_all();
}

// Answers true only for the filled button: cancel closes with false, and a dialog dismissed
// without a value counts as false too.
Task<bool> UsernamePage::_confirm(Confirmation c) {
  auto* body = small(c.body, KvRole::ink, 1.6);
  body->set_max_width_chars(30);
  Returns<bool> answer;
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [answer] { answer.close(false); }),
                                    kvButton(c.label, "filled", [answer] { answer.close(true); })};
  auto asked = pickers::showDialog<bool>(*this, c.title, *body, answer, std::move(actions), "kv-username-confirm");
  const std::optional<bool> yes = co_await asked;
  co_return yes.value_or(false);
}

// Clearing skips canSave(), which wants a new name in the field and so is false while the stored
// one stands there unchanged.
void UsernamePage::save(bool clearing) {
  if (!clearing && !state_->canSave()) return;
  // The values are parameters and not captures: parameters are copied into the coroutine frame,
  // while captures die with the temporary lambda at the end of this statement. The page is used
  // only to ask the question, before the request is sent; after that only s and result are
  // touched.
  detach([](UsernamePage* page, std::shared_ptr<UsernameState> s, Returns<Json> result, bool clear) -> Task<void> {
    Task<std::optional<Json>> saving = s->save(clear, [page](Confirmation c) { return page->_confirm(std::move(c)); });
    const std::optional<Json> reply = co_await saving;
    // A declined or refused save returns no reply, so the page stays open. Closing the result is
    // what ends the wait in openUsername().
    if (reply && s->mounted()) result.close(*reply);
  }(this, state_, result_, clearing));
}

Task<void> open(const PageContext& ctx) {
  return ctx.push(Gtk::make_managed<ChatSettingsPage>(ctx), "/chat/settings");
}

}  // namespace chat_settings_page
