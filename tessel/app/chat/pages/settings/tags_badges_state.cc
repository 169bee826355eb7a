/*
 * Reads the user's tags and badges out of the server's JSON and sends changes back. The getters
 * parse the kept reply on each call, so no second copy has to be kept in step; load() fills it,
 * and the change methods build a partial body for send(), whose reply replaces it whole. send()
 * raises busy and lowers it again: addTag() and removeTag() turn away while it is set, while
 * showTags() and showBadge() leave that test to their caller.
 */
#include "app/chat/pages/settings/tags_badges_state.h"

#include <cmath>
#include <memory>

#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"

namespace tags_badges_page {

namespace lenient = chat::lenient;
using chat::Json;

namespace {
const char* const kPath = "/social/v1/me/tags-badges";

// Anything but a number gives the fallback. Fractions are cut towards zero, 5.9 to 5, and nothing
// is clamped, so zero and negative limits reach the callers.
int64_t limitOf(const Json& v, int64_t fallback) {
  if (!v.is_number()) return fallback;
  return static_cast<int64_t>(std::trunc(v.get<double>()));
}
}  // namespace

std::string normaliseTag(const std::string& typed) {
  std::string out;
  // Skipping empty pieces and adding a space only between kept ones turns "  川菜   火锅 " into "川菜
  // 火锅". Input of white space alone gives an empty string, which refusal() turns away.
  for (const std::string& piece : text::splitOnSpace(text::trim(typed))) {
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

// An entry that is not a string is kept as its JSON text, 7 as "7", and goes back to the server in
// that form with the next add or remove.
std::vector<std::string> TagsBadgesState::tags() const {
  std::vector<std::string> out;
  if (!map) return out;
  const Json& list = lenient::at(*map, "tags");
  if (list.is_array())
    for (const Json& t : list) out.push_back(t.is_string() ? t.get<std::string>() : t.dump());
  return out;
}

// Only a literal true hides; a missing value or the string "true" counts as visible.
bool TagsBadgesState::tagsHidden() const { return map && lenient::at(*map, "tags_hidden") == Json(true); }

std::vector<chat::ProfileBadge> TagsBadgesState::badges() const {
  std::vector<chat::ProfileBadge> out;
  if (!map) return out;
  const Json& list = lenient::at(*map, "badges");
  if (list.is_array())
    for (const Json& b : list) out.push_back(chat::ProfileBadge::fromJson(b));
  return out;
}

int64_t TagsBadgesState::tagsMax() const { return map ? limitOf(lenient::at(*map, "tags_max"), 5) : 5; }
int64_t TagsBadgesState::tagMaxLen() const { return map ? limitOf(lenient::at(*map, "tag_max_len"), 8) : 8; }

std::string TagsBadgesState::tagsFooter() const {
  return "自己写,最多 " + std::to_string(tagsMax()) + " 个、每个 1–" + std::to_string(tagMaxLen()) +
         " 个字。和昵称、签名一样,别人在你的资料页和 UP 主空间里都看得到。";
}

std::string TagsBadgesState::badgesFooter() const {
  std::string out = "平台按公开的条件自动发,不能买、不能申请;条件不再满足就不再显示。开关打开的,别人在你的资料页和 UP 主空间里看得到。";
  std::string names;
  int n = 0;
  // Collects the badges hidden by default: one gives 「A」这一枚, two give 「A」、「B」这几枚, and with none
  // the sentence is left out.
  for (const chat::ProfileBadge& b : badges()) {
    if (!b.defaultHidden) continue;
    if (n++ > 0) names += "、";
    names += "「" + b.name + "」";
  }
  if (n > 0) out += names + (n == 1 ? "这一枚" : "这几枚") + "默认不显示,你可以自己打开。";
  return out;
}

// The first failing check gives the message, so retyping an existing tag into a full list reports
// the duplicate, not the limit. Length counts UTF-16 units: 川菜 is 2, but an emoji outside the
// basic plane takes 2 by itself. Duplicates ignore case, so "jazz" is refused beside "Jazz".
std::optional<std::string> TagsBadgesState::refusal(const std::string& typed) const {
  const std::string tag = normaliseTag(typed);
  if (tag.empty()) return "先写一个标签";
  if (static_cast<int64_t>(text::utf16Length(tag)) > tagMaxLen())
    return "每个标签最多 " + std::to_string(tagMaxLen()) + " 个字";
  const std::string lowered = text::lower(tag);
  const std::vector<std::string> current = tags();
  for (const std::string& t : current)
    if (text::lower(t) == lowered) return "已经有「" + tag + "」了";
  if (static_cast<int64_t>(current.size()) >= tagsMax()) return "标签最多 " + std::to_string(tagsMax()) + " 个";
  return std::nullopt;
}

void TagsBadgesState::say(const std::string& text) {
  if (mounted() && message) message(text);
}

Task<void> TagsBadgesState::load() {
  // Keeps the state alive across the wait, even if the page lets go of it.
  auto self = shared_from_this();
  const auto ticket = newGeneration();
  try {
    Task<Json> call = api_.requestJson("GET", kPath);
    Json reply = co_await call;
    // A call overtaken by a newer generation leaves without touching the reply, the error or the
    // screen.
    if (!isCurrent(ticket)) co_return;
    map = std::move(reply);
    error.reset();
  } catch (const ApiException& e) {
    if (!isCurrent(ticket)) co_return;
    error = e.message;
  }
  changed.emit();
}

Task<bool> TagsBadgesState::send(Json body) {
  auto self = shared_from_this();
  // Raised and announced before the request goes out, so the page can disable its controls
  // meanwhile.
  busy = true;
  changed.emit();
  bool ok = false;
  try {
    Task<Json> call = api_.requestJson("PATCH", kPath, {.body = std::move(body)});
    Json reply = co_await call;
    if (mounted()) map = std::move(reply);
    // Still true after the page has closed, since the server has answered; only the kept reply is
    // left alone then.
    ok = true;
  } catch (const ApiException& e) {
    say(e.message);
  } catch (const std::exception&) {
  }
  // Runs after success and failure alike; on failure the redraw shows the old values again.
  if (mounted()) {
    busy = false;
    changed.emit();
  }
  co_return ok;
}

Task<bool> TagsBadgesState::addTag(std::string typed) {
  if (busy) co_return false;
  if (const auto why = refusal(typed)) {
    say(*why);
    co_return false;
  }
  // The server gets the whole list, not just the addition: 川菜 stored and " 夜猫子 " typed sends both,
  // in that order, the new one normalised.
  Json list = Json::array();
  for (const std::string& t : tags()) list.push_back(t);
  list.push_back(normaliseTag(typed));
  Json body = {{"tags", std::move(list)}};
  Task<bool> sending = send(std::move(body));
  co_return co_await sending;
}

Task<bool> TagsBadgesState::removeTag(std::string tag) {
  if (busy) co_return false;
  Json list = Json::array();
  for (const std::string& t : tags())
    if (t != tag) list.push_back(t);
  Json body = {{"tags", std::move(list)}};
  Task<bool> sending = send(std::move(body));
  co_return co_await sending;
}

Task<bool> TagsBadgesState::showTags(bool on) {
  Json body = {{"tags_hidden", !on}};
  Task<bool> sending = send(std::move(body));
  co_return co_await sending;
}

Task<bool> TagsBadgesState::showBadge(std::string key, bool on) {
  // Names just the one badge: key "k" switched off sends {"hidden_badges": {"k": true}}.
  Json body = {{"hidden_badges", {{key, !on}}}};
  Task<bool> sending = send(std::move(body));
  co_return co_await sending;
}

}  // namespace tags_badges_page
