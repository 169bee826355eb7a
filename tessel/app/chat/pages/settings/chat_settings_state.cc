/*
 * Holds the data behind the settings hub and the username page and makes their api calls. The
 * hub's state keeps the profile as the JSON last received: getters read it with defaults, a change
 * goes out as a small PATCH, and the reply replaces the whole profile. The username state follows
 * the typed text, has the server check it after a pause, and asks for consent where a save has
 * consequences. Coroutines that call the api keep their object alive and test mounted() before
 * changing what the page shows.
 */
#include "app/chat/pages/settings/chat_settings_state.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/start/remote_copy.h"

namespace chat_settings_page {

std::string chatSettingsTitle() { return RemoteCopy::text("nav.chat", "聊天") + "设置"; }

namespace lenient = chat::lenient;
using chat::Json;

namespace {

// Throws instead of returning null, so a missing connection takes the same path as a failed
// request in the callers' catch blocks.
std::shared_ptr<chat::ChatApi> chatApi() {
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) throw ApiException(0, "聊天还没连上");
  return api;
}

}  // namespace

// Gives the calendar day at UTC+8, whatever the device's zone: eight hours are added before
// rounding down to whole days. 20:30 UTC on the 5th becomes 04:30 on the 6th, so the 6th is
// printed.
std::string _ymd(kv_clock::WallTime t) {
  const auto days = std::chrono::floor<std::chrono::days>(t + std::chrono::hours(8));
  const std::chrono::year_month_day d{days};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return out;
}

// Only tells the rules; the verdict on a name comes from the server in check(). The 32 is also the
// field's limit, and confirmation() repeats the 365 and 180 days, so they have to change together.
std::string usernameRulesText() {
  return "Corvane号相当于微信号:别人输入它就能找到你、加你为联系人,不用知道你的手机号。\n"
         "· 5–32 位,以英文字母开头,只能用英文字母、数字和下划线;下划线不能放在最后,也不能两个连着\n"
         "· 不区分大小写;不能以 bot 结尾(留给机器人);带 admin、kefu、official、corvane 这类字样的,和 support、help "
         "这类保留词不能用\n"
         "· 第一次设置随时能设;之后一年只能改一次,从上次设置或修改那天算,满 365 天才能再改;只改大小写不算\n"
         "· 改掉或清空的旧号冷冻 180 天,这期间别人不能注册;你自己想用回来也算一次修改\n"
         "· 不想被人按号找到:" +
         chatSettingsTitle() + " → 隐私 →「按Corvane号找到我」";
}

// Counts graphemes and not bytes, so no character is cut apart: 12 stay as they are, 13 become the
// first 12 and an ellipsis.
std::string bioValue(const std::string& bio) {
  if (text::graphemeLength(bio) <= 12) return bio;
  return text::takeGraphemes(bio, 12) + "…";
}

// The key reads the stored value and names the field in the PATCH. The page also looks for
// phone_search to place its extra switch.
const std::vector<PrivacyItem>& privacyItems() {
  static const std::vector<PrivacyItem> items{
      {"last_seen", "最后上线时间", "看不到你的人,也看不到你「在线」;你同样看不到他们的(对等)。"},
      {"avatar", "头像", "看不到的人只看到你名字的首字。"},
      {"phone_search", "按手机号找到我", "只能用完整手机号精确找,找到了也不会显示你的号码。"},
      {"group_invite", "直接拉我进群", "不允许的人拉你进群时,会改成发一个邀请链接给你,进不进你说了算。"},
      {"calls", "给我打电话", "不允许的人打给你,对方看到的是「对方忙线」。"},
      {"forwards", "转发时附带我的链接", "关掉之后,别人转发你的消息只显示你的名字,点不进你的资料。"},
  };
  return items;
}

const std::vector<std::pair<std::string, std::string>>& audiences() {
  static const std::vector<std::pair<std::string, std::string>> list{
      {"everyone", "所有人"}, {"contacts", "我的联系人"}, {"nobody", "没有人"}};
  return list;
}

std::optional<std::string> audienceLabel(const std::string& value) {
  for (const auto& [v, label] : audiences())
    if (v == value) return label;
  return std::nullopt;
}

// ---- the hub

std::string SettingsState::privacy(const std::string& key) const {
  if (!me) return "everyone";
  const Json& v = lenient::at(lenient::at(*me, "privacy"), key.c_str());
  if (v.is_null()) return "everyone";
  return lenient::_str(v);
}

// On unless the stored value is exactly false; a null value or a profile not yet loaded counts as
// on.
bool SettingsState::notify(const std::string& key) const {
  return !me || lenient::at(lenient::at(*me, "notify"), key.c_str()) != Json(false);
}

std::optional<std::string> SettingsState::username() const {
  if (!me) return std::nullopt;
  const Json& v = lenient::at(*me, "username");
  if (v.is_null()) return std::nullopt;
  std::string name = lenient::_str(v);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<kv_clock::WallTime> SettingsState::nextChangeAt() const {
  if (!me) return std::nullopt;
  return lenient::_time(lenient::at(*me, "username_next_change_at"));
}

std::string SettingsState::bio() const { return me ? lenient::_str(lenient::at(*me, "bio")) : ""; }

Task<void> SettingsState::load() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    auto api = chatApi();
    Task<Json> call = api->me();
    Json reply = co_await call;
    if (!mounted()) co_return;
    me = std::move(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!mounted()) co_return;
  if (failure) error = api_errors::messageOf(failure);
  changed.emit();
}

// Nothing changes locally until the server agrees: the reply becomes me as a whole, while a
// failure leaves me alone and only shows a message.
Task<void> SettingsState::patch(Json body) {
  auto self = shared_from_this();
  std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
  if (!api) co_return;
  try {
    Task<Json> call = api->patchMe(std::move(body));
    Json reply = co_await call;
    if (!mounted()) co_return;
    me = std::move(reply);
    changed.emit();
  } catch (const std::exception&) {
    if (mounted() && message) message(api_errors::messageOf(std::current_exception()));
  }
}

Task<void> SettingsState::saveBio(std::string typed) {
  Json body = {{"bio", text::trim(typed)}};
  Task<void> sending = patch(std::move(body));
  co_await sending;
}

Task<void> SettingsState::choosePrivacy(std::string key, std::optional<std::string> picked) {
  if (!picked || *picked == privacy(key)) co_return;
  Json body = {{"privacy", {{key, *picked}}}};
  Task<void> sending = patch(std::move(body));
  co_await sending;
}

Task<void> SettingsState::setUsernameSearch(bool on) {
  Json body = {{"privacy", {{"username_search", on ? "everyone" : "nobody"}}}};
  Task<void> sending = patch(std::move(body));
  co_await sending;
}

Task<void> SettingsState::setNotify(std::string key, bool on) {
  Json body = {{"notify", {{key, on}}}};
  Task<void> sending = patch(std::move(body));
  co_await sending;
}

// The cache is already cleared when the refresh starts, so a failed refresh is ignored and the
// message still shows.
Task<void> SettingsState::clearCache() {
  auto self = shared_from_this();
  chat::ChatStore& store = chat::ChatStore::instance();
  chat::ChatStore::clearListCachesFor(store.myId);
  try {
    Task<void> reload = store.refresh();
    co_await reload;
  } catch (...) {
  }
  if (mounted() && message) message("已清除");
}

// ---- the username page

UsernameState::UsernameState(std::optional<std::string> name, std::optional<kv_clock::WallTime> next)
    : username(std::move(name)), nextChangeAt(next), text(username.value_or("")), ok(!current().empty()) {}

// Trims the text and drops the first @ wherever it stands: " @anna " gives "anna", and "@@anna"
// gives "@anna".
std::string UsernameState::candidate() const {
  std::string c = text::trim(text);
  if (const size_t at = c.find('@'); at != std::string::npos) c.erase(at, 1);
  return c;
}

bool UsernameState::locked() const { return nextChangeAt && kv_clock::now() < *nextChangeAt; }

bool UsernameState::sameIgnoringCase() const {
  return username.has_value() && text::lower(candidate()) == text::lower(*username);
}

// The comparison respects case, so turning "anna" into "Anna" can be saved.
bool UsernameState::canSave() const {
  const std::string c = candidate();
  return !saving && !checking && !c.empty() && ok && c != current();
}

// An empty result means no question is needed and save() goes straight on, as for a change of case
// alone. The date is dereferenced only when locked() is true, which implies it is set.
std::optional<Confirmation> UsernameState::confirmation(bool clearing) const {
  const std::string name = current();
  if (clearing) {
    if (name.empty()) return std::nullopt;
    std::string body = "清空之后,别人输入 @" + name + " 找不到你,你的名片码改用一串随机编号。\n@" + name +
                       " 会冷冻 180 天,这期间别人不能注册它。\n";
    body += locked() ? "再设Corvane号算一次修改,要等到 " + _ymd(*nextChangeAt) + "。"
                     : "以后再设Corvane号算一次修改,设好后 365 天内不能再改。";
    return Confirmation{"不用Corvane号了?", body, "清空"};
  }
  if (sameIgnoringCase()) return std::nullopt;
  std::string body = "保存后 365 天内不能再改(只改大小写不算)。";
  if (!name.empty()) body += "\n原来的 @" + name + " 会冷冻 180 天,这期间别人不能注册它。";
  return Confirmation{"用 @" + candidate() + " 作Corvane号?", body, "保存"};
}

void UsernameState::onChanged(std::string typed) {
  text = std::move(typed);
  // Cancelled before anything else, so a pending check for an older text does not start after
  // newer typing.
  debounce_.cancel();
  const std::string c = candidate();
  if (c.empty() || c == current()) {
    hint.clear();
    ok = !c.empty();
    checking = false;
  } else if (sameIgnoringCase()) {
    hint = "只改大小写,不算修改";
    ok = true;
    checking = false;
  } else if (locked()) {
    hint = "一年只能改一次,下次可修改:" + _ymd(*nextChangeAt);
    ok = false;
    checking = false;
  } else {
    // Until the reply, hint and ok still belong to the previous text; checking keeps canSave()
    // false meanwhile.
    checking = true;
    std::weak_ptr<ScreenState> weak = weak_from_this();
    debounce_ = timer::after(
        std::chrono::milliseconds(350),
        [this, weak, c] {
          if (weak.lock()) detach(check(c));
        },
        cancelScope());
  }
  changed.emit();
}

Task<void> UsernameState::check(std::string name) {
  auto self = shared_from_this();
  try {
    auto api = chatApi();
    Task<chat::UsernameCheck> call = api->checkUsername(name);
    chat::UsernameCheck reply = co_await call;
    // Drops an answer for a text that has since changed: if "annab" is typed while "anna" is being
    // checked, the first reply is ignored and the spinner waits for the second.
    if (!mounted() || candidate() != name) co_return;
    ok = reply.ok;
    hint = reply.ok ? "可以用" : reply.reason;
    checking = false;
  } catch (...) {
    if (!mounted()) co_return;
    checking = false;
  }
  changed.emit();
}

Task<std::optional<Json>> UsernameState::save(bool clearing, std::function<Task<bool>(Confirmation)> confirm) {
  auto self = shared_from_this();
  // Fixed before the question is asked, so the name sent is the one the user confirmed. An empty
  // name is the request to clear.
  const std::string name = clearing ? "" : candidate();
  if (auto question = confirmation(clearing)) {
    Task<bool> asking = confirm(*question);
    const bool yes = co_await asking;
    if (!yes || !mounted()) co_return std::nullopt;
  }
  saving = true;
  changed.emit();
  std::optional<Json> result;
  std::exception_ptr other;
  try {
    auto api = chatApi();
    Task<Json> call = api->setUsername(name);
    Json reply = co_await call;
    const Json& u = lenient::at(reply, "username");
    // Written even if the page has closed meanwhile, because the store outlives it and the server
    // has already made the change.
    chat::ChatStore::instance().myUsername = u.is_null() ? std::nullopt : std::optional<std::string>(lenient::_str(u));
    result = std::move(reply);
  } catch (const ApiException& e) {
    // A refusal becomes the hint under the field and the result stays empty, which keeps the page
    // open.
    if (mounted()) {
      hint = e.message;
      ok = false;
    }
  } catch (...) {
    // Kept and rethrown at the end, so that saving is reset first and the buttons do not stay
    // disabled.
    other = std::current_exception();
  }
  if (mounted()) {
    saving = false;
    changed.emit();
  }
  if (other) std::rethrow_exception(other);
  co_return result;
}

}  // namespace chat_settings_page
