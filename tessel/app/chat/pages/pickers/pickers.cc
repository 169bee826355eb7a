/*
 * Runs the short flows between a tap in a chat and its effect. Where the user must be asked, a
 * sheet or dialog opens over the caller's page, and its buttons or rows close a Returns slot with
 * the answer; a dismissed overlay yields an empty optional. The flow then returns that answer or
 * sends a request through the api held by the chat store, a pointer that can be null and is tested
 * before use. The page can go away during an await, so flows that need it afterwards take a
 * WidgetWatch before the first await and consult it before touching the page or showing a
 * snackbar.
 */
#include "app/chat/pages/pickers/pickers.h"

#include "app/chat/pages/common/brand_dialog.h"

#include <gtkmm.h>

#include <chrono>
#include <memory>

#include "app/chat/conversation/chat_page.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/store.h"
#include "runtime/kv_clock.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/result_slot.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_errors.h"
#include "shared/client/url_build.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/start/start_dialog.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/page_kit.h"
#include "shared/maps/city_pref.h"
#include "shared/maps/map_picker.h"
#include "shared/start/locate.h"
#include "shared/start/remote_copy.h"

namespace pickers {

namespace lenient = chat::lenient;

// Falls back to the navigator itself when it has no current page, so callers get a widget to
// anchor overlays and watches to without a null test. The reference lasts only as long as that
// widget: after an await, ask the WidgetWatch before using it again.
Gtk::Widget& _screen(const PageContext& ctx) {
  if (Gtk::Widget* page = ctx.navigator().currentPage()) return *page;
  return ctx.navigator();
}

namespace {

using chat::Json;

Gtk::Widget& screenOf(const PageContext& ctx) { return _screen(ctx); }

// The provider is attached to this one button, one step above application priority, so its red
// background beats rules loaded at application priority. The colour is read from the palette once,
// when the button is built. `context` supplies that palette because the new button has no parent
// yet.
Gtk::Button* dangerButton(const std::string& label, std::function<void()> onTap, const Gtk::Widget& context) {
  auto* b = kvButton(label, "filled", std::move(onTap));
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { background-color: " + kv_style::paletteOf(context).red.css() + "; }");
  b->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  b->get_style_context()->add_class("kv-danger-filled");
  return b;
}

// Thirty characters caps the width the label asks for, so a long text wraps instead of stretching
// the dialog. WORD_CHAR also breaks inside a word that is too long for a line of its own. A caller
// that sets the width itself can lift the cap with -1, as the report sheet does.
KvLabel* note(const std::string& text, double size = 14, KvInk ink = KvRole::secondary) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {ink, {}, 1.5}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  l->set_max_width_chars(30);
  return l;
}

// A tick box bound to `value`.
Gtk::Widget* checkbox(const std::string& text, std::shared_ptr<bool> value, const std::string& cls) {
  auto* box = Gtk::make_managed<Gtk::CheckButton>(text);
  box->get_style_context()->add_class(cls);
  // The initial state is set before the handler is connected, so building the box does not write
  // to `value`. The handler shares ownership of the bool with the flow that made it, which can
  // therefore still read the tick after the dialog and this box are gone.
  box->set_active(*value);
  box->signal_toggled().connect([box, value] { *value = box->get_active(); });
  return box;
}

// One row of a picking sheet.
Gtk::Widget* sheetRow(const std::string& label, std::function<void()> onTap, const std::string& cls) {
  KvListTileOpts o;
  o.onTap = std::move(onTap);
  auto* row = Gtk::make_managed<KvListTile>(label, o);
  row->get_style_context()->add_class(cls);
  return row;
}

Gtk::Box* sheetColumn(const std::string& cls) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class(cls);
  col->set_margin_top(8);
  col->set_margin_bottom(8);
  return col;
}

}  // namespace

// Null passes through as JSON null. A deadline 90.7 s away gives 90; one 0.4 s away gives 0 and is
// raised to 1, as is a deadline in the past.
Json muteParam(std::optional<chat::WallTime> until) {
  if (!until) return nullptr;
  // Whole seconds, rounded down; a time already past still mutes for a second.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(*until - kv_clock::now()).count();
  // Sixty seconds below the 315360000 of the last row in muteDurations(), because the clock moves
  // on between the pick and this call. Converted 5 s after the pick, that row leaves 315359995,
  // which still counts as forever.
  constexpr int64_t kForever = 315359940;
  if (left >= kForever) return "forever";
  return std::max<int64_t>(left, 1);
}

// Flows call this once an await has ended, when the page may already be gone; the text is then
// dropped, not kept for later.
void _toast(const PageContext& ctx, const WidgetWatch& screen, const std::string& text) {
  if (screen.shown() != nullptr) ctx.snack(text);
}

// ---------------------------------------------------------------- leave, delete, clear

LeaveWording leaveWording(const chat::ChatInfo& c) {
  LeaveWording w;
  // The owner role alone is not enough: a private or saved chat is deleted, not dissolved,
  // whatever its role says. In a group or channel an absent role does not equal "owner", so it
  // gets the wording for leaving.
  w.dissolve = c.my.role == std::optional<std::string>("owner") && c.type != "private" && c.type != "saved";
  if (c.type == "private" || c.type == "saved") {
    w.title = "删除这个聊天?";
    // Only a private chat has another side to delete for, so a saved chat gets neither a tick box
    // nor a note.
    if (c.type == "private") w.checkbox = "同时为 " + c.title + " 删除";
    w.confirm = "删除";
  } else if (w.dissolve) {
    w.title = "解散「" + c.title + "」?";
    w.note = c.isChannel() ? "频道和全部帖子会被删除,订阅者都会失去它" : "所有成员都会被移出,聊天记录一起删除";
    w.confirm = "解散";
  } else {
    w.title = "退出「" + c.title + "」?";
    w.confirm = "退出";
  }
  return w;
}

// The wording is worked out once, before the dialog, and its dissolve flag later picks the
// request, so what is sent matches what the user confirmed. A null chat or a null api ends in
// false without a request. ApiException becomes a snackbar and false; other exceptions are not
// caught here.
Task<bool> leaveOrDelete(PageContext ctx, chat::ChatPtr c) {
  if (!c) co_return false;
  Gtk::Widget& screen = screenOf(ctx);
  WidgetWatch watch(screen);
  const LeaveWording w = leaveWording(*c);
  auto revoke = std::make_shared<bool>(false);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  if (w.checkbox) content->pack_start(*checkbox(*w.checkbox, revoke, "kv-leave-revoke"), Gtk::PACK_SHRINK);
  if (w.note) content->pack_start(*note(*w.note), Gtk::PACK_SHRINK);
  Returns<bool> result;
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [result] { result.close(false); }),
                                    dangerButton(w.confirm, [result] { result.close(true); }, screen)};
  auto asked = showDialog<bool>(screen, w.title, *content, result, std::move(actions), "kv-leave-dialog");
  const std::optional<bool> confirmed = co_await asked;
  // The answer can be true, false from the cancel button, or none when the dialog was dismissed.
  // Comparing the optional with true treats the last two alike.
  if (confirmed != true) co_return false;
  chat::ChatStore& store = chat::ChatStore::instance();
  std::shared_ptr<chat::ChatApi> api = store.api;
  if (!api) co_return false;
  const int64_t id = c->id;
  // From here the request goes out even if the page has gone, since the user has already
  // confirmed. The watch only decides whether an error is shown.
  try {
    if (c->type == "private" || c->type == "saved") {
      Task<void> call = api->deleteDialog(id, c->type == "private" && *revoke);
      co_await call;
    } else if (w.dissolve) {
      Task<void> call = api->deleteChat(id);
      co_await call;
    } else {
      Task<void> call = api->leaveChat(id);
      co_await call;
    }
  } catch (const ApiException& e) {
    _toast(ctx, watch, e.message);
    co_return false;
  }
  // If the store's api was replaced while the request ran, the store may no longer hold the chats
  // this id came from, so nothing is dropped. The result is still true, because the request itself
  // succeeded.
  if (store.api == api) store.dropChat(id);
  co_return true;
}

// Only asks; the clearing is left to the caller. None means a null chat or no confirmation, while
// false is still a go-ahead, for this side only. A caller must therefore test whether there is a
// value before reading it.
Task<std::optional<bool>> confirmClear(PageContext ctx, chat::ChatPtr c) {
  if (!c) co_return std::nullopt;
  Gtk::Widget& screen = screenOf(ctx);
  auto revoke = std::make_shared<bool>(false);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const bool isPrivate = c->type == "private";
  if (isPrivate) content->pack_start(*checkbox("同时为 " + c->title + " 清空", revoke, "kv-clear-revoke"), Gtk::PACK_SHRINK);
  else content->pack_start(*note("只清你这边,别人看到的不受影响"), Gtk::PACK_SHRINK);
  Returns<bool> result;
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [result] { result.close(false); }),
                                    kvButton("清空", "filled", [result] { result.close(true); })};
  auto asked = showDialog<bool>(screen, "清空聊天记录?", *content, result, std::move(actions), "kv-clear-dialog");
  const std::optional<bool> confirmed = co_await asked;
  if (confirmed != true) co_return std::nullopt;
  co_return isPrivate && *revoke;
}

// ---------------------------------------------------------------- mute

const std::vector<std::pair<std::string, int64_t>>& muteDurations() {
  // The numbers are seconds: 28800 is 8 × 3600 and 172800 is 2 × 86400. The last row is 3650 days
  // and must stay above kForever in muteParam(), with room for the delay between picking and
  // sending; otherwise it would be sent as a plain count.
  static const std::vector<std::pair<std::string, int64_t>> kRows{
      {"1 小时", 3600}, {"8 小时", 28800}, {"2 天", 172800}, {"永久", 315360000}};
  return kRows;
}

Task<std::optional<chat::WallTime>> pickMuteUntil(PageContext ctx) {
  Gtk::Widget& screen = screenOf(ctx);
  Returns<int64_t> pick;
  auto shown = responsive::kvShowSheet<int64_t>(screen, pick, [pick] {
    auto* col = sheetColumn("kv-mute-sheet");
    for (const auto& [label, seconds] : muteDurations())
      col->pack_start(*sheetRow(label, [pick, s = seconds] { pick.close(s); }, "kv-mute-row"), Gtk::PACK_SHRINK);
    col->show_all();
    return col;
  });
  const std::optional<int64_t> seconds = co_await shown;
  if (!seconds) co_return std::nullopt;
  // The clock is read after the await, so time spent with the sheet open does not shorten the
  // mute: opened at 10:00 with one hour picked at 10:02, it ends at 11:02.
  co_return kv_clock::now() + std::chrono::seconds(*seconds);
}

// ---------------------------------------------------------------- reporting

const std::vector<std::pair<std::string, std::string>>& reportReasons() {
  // The code goes into the request and the label is only shown. _report() compares the code with
  // "X999" to decide whether to ask for a written note, so that entry's code has to change in both
  // places.
  static const std::vector<std::pair<std::string, std::string>> kReasons{
      {"C101", "骚扰、辱骂"},     {"C102", "垃圾广告、引流"}, {"C103", "诈骗"},
      {"C104", "色情、低俗"},     {"C105", "暴力、血腥"},     {"C106", "违法违规"},
      {"C107", "侵犯隐私"},       {"C108", "冒充他人或官方"}, {"C109", "未成年人不宜"},
      {"X999", "其他"}};
  return kReasons;
}

Json messagesTarget(int64_t chatId, const std::vector<int64_t>& seqs) {
  return {{"target_type", "message"}, {"chat_id", chatId}, {"seqs", seqs}};
}

Json chatTarget(const chat::ChatInfo& c) {
  // A report on a private chat is aimed at the person in it: chat 7 with peer 42 gives target_type
  // "user", user_id 42 and chat_id 7. Without a peer there is no user to name, and the chat form
  // below is used.
  if (c.type == "private" && c.peer) return {{"target_type", "user"}, {"user_id", c.peer->id}, {"chat_id", c.id}};
  return {{"target_type", "chat"}, {"chat_id", c.id}};
}

Json userTarget(int64_t userId) { return {{"target_type", "user"}, {"user_id", userId}}; }

namespace {

Gtk::Widget* reasonSheet(Returns<std::string> pick) {
  auto* col = sheetColumn("kv-report-sheet");
  col->set_size_request(360, -1);
  auto* heading = Gtk::make_managed<KvLabel>("举报原因", brand::kvSans(16, {KvRole::ink, 600, {}}));
  heading->set_xalign(0);
  heading->set_margin_start(18);
  heading->set_margin_top(8);
  col->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* hint = note("平台审核员会看被举报的这几条消息;对方不会知道是谁举报的。", 12);
  hint->set_margin_start(18);
  hint->set_margin_end(18);
  hint->set_margin_top(6);
  hint->set_margin_bottom(6);
  // Lifts the 30-character cap that note() sets, so the hint can use the full width of the column.
  hint->set_max_width_chars(-1);
  col->pack_start(*hint, Gtk::PACK_SHRINK);
  for (const auto& [code, label] : reportReasons())
    col->pack_start(*sheetRow(label, [pick, c = code] { pick.close(c); }, "kv-report-reason"), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<start_dialog::FitScroll>(*col);
  scroller->show_all();
  return scroller;
}

// The written reason for "其他": the text as typed, none when cancelled.
Task<std::optional<std::string>> askNote(Gtk::Widget& screen) {
  KvTextAreaOpts o;
  o.lines = 3;
  o.maxChars = 500;
  o.counter = true;
  auto* field = Gtk::make_managed<KvTextArea>("", o);
  field->get_style_context()->add_class("kv-report-note");
  field->set_size_request(280, -1);
  // Focus waits until the view is mapped, because the field is not in any window yet when this
  // line runs.
  field->view().signal_map().connect([field] { field->view().grab_focus(); });
  Returns<std::string> result;
  // Cancel closes the overlay without giving the slot a value, so the caller sees none. Submitting
  // with nothing typed gives an empty string, which counts as an answer, and _report() goes on to
  // send it.
  std::vector<Gtk::Widget*> actions{kvButton("取消", "text", [field] { overlay::Host::close(*field); }),
                                    kvButton("提交", "filled", [result, field] { result.close(field->text()); })};
  auto asked = showDialog<std::string>(screen, "写明原因", *field, result, std::move(actions), "kv-report-note-dialog");
  co_return co_await asked;
}

}  // namespace

Task<void> _report(PageContext ctx, Json target) {
  Gtk::Widget& screen = screenOf(ctx);
  WidgetWatch watch(screen);
  Returns<std::string> pick;
  const overlay::SheetHeight height{.start = 0.7, .min = 0.4, .max = 0.95};
  auto sheet = responsive::kvShowSheet<std::string>(screen, pick, [pick] { return reasonSheet(pick); }, height);
  const std::optional<std::string> code = co_await sheet;
  // The page is tested as well as the answer because `screen` anchors the note dialog below; once
  // the page is gone that reference would dangle. The picked reason is then discarded and nothing
  // is sent.
  if (!code || watch.shown() == nullptr) co_return;
  std::string noteText;
  if (*code == "X999") {
    auto asking = askNote(screen);
    const std::optional<std::string> typed = co_await asking;
    if (!typed || watch.shown() == nullptr) co_return;
    noteText = *typed;
  }
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  // The target's own keys are kept and two more are added, so reason_code and note are present
  // whichever target came in. For codes other than "X999" the note is an empty string.
  Json body = target;
  body["reason_code"] = *code;
  body["note"] = noteText;
  try {
    Task<void> sent = api->report(std::move(body));
    co_await sent;
  } catch (const ApiException& e) {
    _toast(ctx, watch, e.message);
    co_return;
  }
  _toast(ctx, watch, "收到了,平台会尽快处理");
}

// Not a coroutine itself: it hands back the task of _report(), so its parameters need to last only
// until this call returns. By then the target holds its own copy of the seqs.
Task<void> reportMessages(PageContext ctx, int64_t chatId, std::vector<int64_t> seqs) {
  return _report(std::move(ctx), messagesTarget(chatId, seqs));
}

// The chat is dereferenced only after the null test; without one the flow still runs, with chat_id
// 0 in the target.
Task<void> reportChat(PageContext ctx, chat::ChatPtr c) {
  if (!c) return _report(std::move(ctx), Json{{"target_type", "chat"}, {"chat_id", 0}});
  return _report(std::move(ctx), chatTarget(*c));
}

Task<void> reportUser(PageContext ctx, int64_t userId) { return _report(std::move(ctx), userTarget(userId)); }

// ---------------------------------------------------------------- public names and chats

Task<void> openUsername(PageContext ctx, std::string username) {
  WidgetWatch watch(screenOf(ctx));
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  Json reply;
  // The handlers are tried in order: a name that cannot form a path segment ends the flow
  // silently, while other standard exceptions, not just ApiException, are shown as text. In both
  // cases nothing opens.
  try {
    Task<Json> resolving = api->resolve(username);
    reply = co_await resolving;
  } catch (const url_build::BadSegment&) {
    co_return;  // "." or "..": no name anybody can hold
  } catch (const std::exception&) {
    _toast(ctx, watch, api_errors::messageOf(std::current_exception()));
    co_return;
  }
  if (watch.shown() == nullptr) co_return;
  // Both sides are Json values, so a type that is not a string simply fails to match. Whatever is
  // not "user" goes on as a public chat, using the map under "chat".
  if (lenient::at(reply, "type") == Json("user")) {
    // Only the id is needed: the profile page reads the user itself.
    const int64_t userId = lenient::_int(lenient::at(lenient::at(reply, "user"), "id"));
    Task<void> profile = user_profile_page::openUserProfile(ctx, userId, false);
    co_await profile;
    co_return;
  }
  Task<void> opening = openPublicChat(ctx, lenient::_map(lenient::at(reply, "chat")));
  co_await opening;
}

namespace {

// The buttons answer with the words "join" and "preview". openPublicChat() tests for "join" alone
// and treats any other answer as a preview, so a new button needs its own branch there.
Gtk::Widget* publicChatSheet(const Json& c, Returns<std::string> pick) {
  const std::string title = lenient::_str(lenient::at(c, "title"));
  const std::string about = lenient::_str(lenient::at(c, "about"));
  const bool channel = lenient::at(c, "type") == Json("channel");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  col->get_style_context()->add_class("kv-public-chat-sheet");
  col->property_margin() = 24;
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(title, lenient::_str(lenient::at(c, "photo")), 72);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*avatar, Gtk::PACK_SHRINK);
  col->set_size_request(320, -1);
  auto* name = Gtk::make_managed<KvLabel>(title, brand::kvSans(16, {KvRole::ink, 600, {}}));
  name->set_xalign(0.5);
  col->pack_start(*name, Gtk::PACK_SHRINK);
  // The count as received.
  const Json& count = lenient::at(c, "member_count");
  // A string is used as it is, null becomes "0", and anything else is printed as JSON, so the
  // number 1200 gives "1200". Strings take their own branch because dump() would keep the
  // quotation marks.
  const std::string n = count.is_string() ? count.get<std::string>() : count.is_null() ? "0" : count.dump();
  auto* members = Gtk::make_managed<KvLabel>(n + (channel ? " 位订阅者" : " 位成员"), brand::kvSans(13, {KvRole::secondary, {}, {}}));
  members->set_xalign(0.5);
  col->pack_start(*members, Gtk::PACK_SHRINK);
  if (!about.empty()) {
    auto* a = note(about, 14, KvRole::ink);
    a->set_justify(Gtk::JUSTIFY_CENTER);
    a->set_xalign(0.5);
    col->pack_start(*a, Gtk::PACK_SHRINK);
  }
  // A banned user gets no buttons, so the sheet can only be dismissed, and openPublicChat() then
  // stops without opening the chat.
  if (lenient::flag(lenient::at(c, "banned"))) {
    auto* out = Gtk::make_managed<KvLabel>("你已被移出,不能再加入", brand::kvSans(14, {KvRole::red, {}, {}}));
    out->set_xalign(0.5);
    col->pack_start(*kvGap(8), Gtk::PACK_SHRINK);
    col->pack_start(*out, Gtk::PACK_SHRINK);
  } else {
    auto* join = kvButton(channel ? "订阅" : "加入", "filled", [pick] { pick.close("join"); });
    join->get_style_context()->add_class("kv-public-join");
    auto* look = kvButton("先看看", "outlined", [pick] { pick.close("preview"); });
    look->get_style_context()->add_class("kv-public-preview");
    col->pack_start(*kvGap(8), Gtk::PACK_SHRINK);
    col->pack_start(*join, Gtk::PACK_SHRINK);
    col->pack_start(*look, Gtk::PACK_SHRINK);
  }
  col->show_all();
  return col;
}

}  // namespace

Task<void> openPublicChat(PageContext ctx, Json c) {
  const int64_t id = lenient::_int(lenient::at(c, "id"));
  if (lenient::flag(lenient::at(c, "is_member"))) {
    Task<void> open = chat_page::openChat(ctx, id);
    co_await open;
    co_return;
  }
  Gtk::Widget& screen = screenOf(ctx);
  WidgetWatch watch(screen);
  Returns<std::string> pick;
  auto sheet = responsive::kvShowSheet<std::string>(screen, pick, [c, pick] { return publicChatSheet(c, pick); });
  const std::optional<std::string> choice = co_await sheet;
  if (!choice || watch.shown() == nullptr) co_return;
  // A preview skips this block and opens the chat without joining. After a join the store's
  // refresh has to finish before the chat is opened; a refused join shows its message and opens
  // nothing.
  if (*choice == "join") {
    chat::ChatStore& store = chat::ChatStore::instance();
    std::shared_ptr<chat::ChatApi> api = store.api;
    if (!api) co_return;
    try {
      Task<void> joining = api->joinPublic(id);
      co_await joining;
    } catch (const ApiException& e) {
      _toast(ctx, watch, e.message);
      co_return;
    }
    Task<void> refreshing = store.refresh();
    co_await refreshing;
    // Joining and refreshing are further awaits, so the earlier test of the page no longer holds
    // and is repeated before navigating.
    if (watch.shown() == nullptr) co_return;
  }
  Task<void> open = chat_page::openChat(ctx, id);
  co_await open;
}

// ---------------------------------------------------------------- contact and place

std::string noContactsText() {
  return "还没有联系人。先在「" + RemoteCopy::text("nav.chat", "聊天") + "」右上角「添加联系人」";
}

namespace {

Gtk::Widget* contactList(const std::vector<chat::ChatUser>& contacts, Returns<chat::ChatUser> result) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("kv-pick-contact");
  auto* heading = kit_bits::text("选择联系人", 16, KvRole::ink, 600);
  heading->set_margin_start(18);
  heading->set_margin_top(14);
  heading->set_margin_bottom(8);
  col->pack_start(*heading, Gtk::PACK_SHRINK);
  for (const chat::ChatUser& u : contacts) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_margin_start(18);
    line->set_margin_end(18);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    line->pack_start(*Gtk::make_managed<chat::ChatAvatar>(u.displayName(), u.avatar, 40), Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    texts->pack_start(*kit_bits::text(u.displayName(), 15, KvRole::ink, 400, 1), Gtk::PACK_SHRINK);
    if (u.username) texts->pack_start(*kit_bits::text("@" + *u.username, 12, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    // The handler keeps its own copy of the contact, because the tap comes after this loop has
    // ended and `u` only refers into the list passed in.
    col->pack_start(*kit_bits::tap(*line, [result, u] { result.close(u); }, "kv-pick-contact-row"), Gtk::PACK_SHRINK);
  }
  return col;
}

}  // namespace

// Given a scroller, the builder puts the list into it and returns it; given null, it makes its
// own. makeList runs each time the builder does, so it must return a new widget on every call: a
// GTK widget can have only one parent.
Gtk::Widget* _listSheet(Gtk::Widget& content, std::function<Gtk::Widget*()> makeList) {
  KvSheetScrollable::Builder build = [makeList](Gtk::ScrolledWindow* scroller) -> Gtk::Widget* {
    Gtk::Widget* list = makeList();
    if (scroller) {
      scroller->add(*list);
      return scroller;
    }
    // In a dialog the list is as tall as its rows, up to the dialog's room.
    auto* own = Gtk::make_managed<Gtk::ScrolledWindow>();
    own->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    own->set_propagate_natural_height(true);
    own->set_propagate_natural_width(true);
    // With the natural height propagated, the window asks for what the list needs: a 300 px list
    // gets 300, while a 900 px list stops at 520 and scrolls.
    own->set_max_content_height(520);
    own->set_min_content_width(360);
    own->add(*list);
    return own;
  };
  auto* sheet = Gtk::make_managed<KvSheetScrollable>(build, 0.7, 0.4, 0.95, responsive::isSheetBottom(content),
                                                     content.get_allocated_height());
  sheet->show_all();
  return sheet;
}

Task<std::optional<chat::ChatUser>> pickContact(PageContext ctx) {
  Gtk::Widget& screen = screenOf(ctx);
  WidgetWatch watch(screen);
  std::vector<chat::ChatUser> contacts;
  // A null api and a failed load both leave `contacts` empty, so they end in the same snackbar as
  // a user who has no contacts. The list is assigned only when the call succeeds.
  if (std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api) {
    try {
      Task<std::vector<chat::ChatUser>> call = api->contacts();
      contacts = co_await call;
    } catch (...) {
    }
  }
  if (!watch.shown()) co_return std::nullopt;
  if (contacts.empty()) {
    _toast(ctx, watch, noContactsText());
    co_return std::nullopt;
  }
  Returns<chat::ChatUser> result;
  Gtk::Widget* content = &screen;
  // The outer function builds the scrolling frame and the inner one the rows. Both hold copies of
  // the contacts and the slot, but the page only by pointer, which is why its presence is tested
  // just before.
  std::function<Gtk::Widget*()> builder = [content, contacts, result]() -> Gtk::Widget* {
    return _listSheet(*content, [contacts, result] { return contactList(contacts, result); });
  };
  Task<std::optional<chat::ChatUser>> asked = responsive::kvShowSheet(screen, result, builder);
  std::optional<chat::ChatUser> chosen = co_await asked;
  if (!watch.shown()) co_return std::nullopt;
  co_return chosen;
}

namespace {

// The map picker's functions over the chat session's client; `city` is the search city
// the keyword search reads, replaced when the user picks another city on the map.
MapPickerParams locationParams(ApiClient* client, std::shared_ptr<std::string> city) {
  MapPickerParams p = clientMapParams(*client, std::move(city));
  // Set after clientMapParams() has filled the struct, so this function replaces any position
  // source chosen there.
  p.locate = &locate::permittedPosition;
  return p;
}

}  // namespace

// `api` is held by reference across several awaits, so the caller must keep the client alive until
// the task has finished.
Task<std::optional<Destinations::PlacePick>> pickLocation(PageContext ctx, ApiClient& api) {
  WidgetWatch watch(screenOf(ctx));
  ApiClient* client = &api;
  // A coroutine lambda reads its captures from the closure object, not from its own frame, so the
  // closure has to live until `client` has been read. It is moved into resolve() for that call to
  // hold.
  CityPref::CityAt cityAt = [client](double lat, double lng) -> Task<std::string> {
    Task<models::PoiTip> named = client->geoReverse(lat, lng);
    const models::PoiTip tip = co_await std::move(named);
    co_return tip.city;
  };
  Task<std::string> resolving = CityPref(ctx.prefs()).resolve(&locate::lastKnownLatLng, std::move(cityAt));
  // The city is settled before the map opens, so the keyword search starts with one. This lookup
  // can take a while, hence the test of the page that follows.
  auto city = std::make_shared<std::string>(co_await resolving);
  if (!watch.shown()) co_return std::nullopt;
  Task<std::optional<PickedPlace>> picking = map_picker::open(ctx, locationParams(client, city));
  const std::optional<PickedPlace> place = co_await picking;
  if (!place) co_return std::nullopt;
  // The fields are filled by position, address first and name last, so their order must follow
  // PlacePick and not the order of the keys in PickedPlace.
  co_return Destinations::PlacePick{place->address, place->lat, place->lng, place->name};
}

}  // namespace pickers
