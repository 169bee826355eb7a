/*
 * Turns numbers and chat messages into short display strings: durations, file sizes, one-line
 * previews, call labels and service notices. previewOf is the hub: it masks spoilers first, then
 * picks a wording by message kind, drawing on the label tables, duration and callLabel. Strings
 * are UTF-8 while entity offsets count UTF-16 units, so the spoiler and emoji code converts before
 * it indexes. The functions keep no state between calls beyond constant tables, so they can be
 * called in any order.
 */
#include "app/chat/ui/format.h"

#include <array>
#include <cmath>
#include <memory>

#include "shared/models/chat_lenient.h"
#include "runtime/kv_clock.h"
#include "runtime/num_format.h"
#include "runtime/text.h"
#include "shared/models/json_keys.h"

namespace format {
namespace {

using chat::lenient::_str;
using chat::lenient::at;

// Works byte by byte, which UTF-8 allows because a newline byte never occurs inside a multi-byte
// character. A carriage return is left as it is.
std::string spacedLines(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Strips ASCII white space only; an ideographic space stays. The early return matters, since
// substr throws when it is given npos as its start.
std::string trim(const std::string& t) {
  const char* ws = " \t\n\r\f\v";
  const size_t a = t.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return t.substr(a, t.find_last_not_of(ws) - a + 1);
}

// Strict on purpose of the type: a number 1 or the string "true" counts as false.
bool isTrue(const Json& v) { return v.is_boolean() && v.get<bool>(); }

int64_t truncated(const Json& v, int64_t def = 0) { return json_keys::truncatedOf(v).value_or(def); }

}  // namespace

// Rounds to the nearest second before splitting, so a carry reaches the minutes: 59500 ms becomes
// 60 s and shows "1:00", not "0:60". The leading unit is unpadded, and hours appear only from 3600
// s on.
std::string duration(int64_t ms) {
  const int64_t seconds = std::llround(static_cast<double>(ms) / 1000.0);
  const int64_t h = seconds / 3600, m = (seconds % 3600) / 60, sec = seconds % 60;
  if (h == 0) return std::to_string(m) + ":" + num_format::twoDigits(static_cast<int>(sec));
  return std::to_string(h) + ":" + num_format::twoDigits(static_cast<int>(m)) + ":" + num_format::twoDigits(static_cast<int>(sec));
}

// One decimal is kept below ten of a unit and none from there up: 1536 gives "1.5 KB", 20480 gives
// "20 KB". Gigabytes keep the decimal at any size.
std::string fileSize(int64_t n) {
  const double d = static_cast<double>(n);
  if (n < 1024) return std::to_string(n) + " B";
  if (n < 1048576) return num_format::fixed(d / 1024, n < 10240 ? 1 : 0) + " KB";
  if (n < 1073741824) return num_format::fixed(d / 1024 / 1024, n < 10485760 ? 1 : 0) + " MB";
  return num_format::fixed(d / 1024 / 1024 / 1024, 1) + " GB";
}

std::string badgeText(int64_t n) { return n < 1000 ? std::to_string(n) : "999+"; }

// True for a message of one to six emoji and nothing else but spaces. Pictographs are counted
// rather than visible glyphs: a family joined from four people counts as four, and a flag, being
// two regional indicators, counts as two.
bool isBigEmoji(std::string_view raw) {
  const std::string t = trim(std::string(raw));
  // The cap counts code points, so joiners and variation selectors use it up too; it also avoids
  // converting long texts.
  if (t.empty() || text::codePointLength(t) > 12) return false;
  const std::u16string u = text::toUtf16(t);
  int count = 0;
  for (size_t i = 0; i < u.size();) {
    char32_t c = u[i++];
    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone
    // surrogate stays as it is, matches no range below and makes the result false.
    if (c >= 0xD800 && c < 0xDC00 && i < u.size() && u[i] >= 0xDC00 && u[i] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i++] - 0xDC00);
    // Joiners, variation selectors, skin tones and spaces neither count nor disqualify.
    if (c == 0x200D || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20) continue;
    const bool emoji = (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
                       (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0xA9 || c == 0xAE ||
                       c == 0x203C || c == 0x2049 || (c >= 0x1F1E6 && c <= 0x1F1FF);
    if (!emoji) return false;
    ++count;
  }
  return count >= 1 && count <= 6;
}

// Replaces each hidden character with one block, keeping spaces and newlines so the word shapes
// remain. A masked surrogate pair shrinks from two units to one, so the entities' offsets no
// longer fit the returned text.
std::string maskSpoilers(const std::string& text, const std::vector<chat::MsgEntity>& entities) {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const auto& e : entities)
    if (e.type == "spoiler") ranges.emplace_back(e.offset, e.offset + e.length);
  if (ranges.empty() || text.empty()) return text;
  const std::u16string u = text::toUtf16(text);
  const auto n = static_cast<int64_t>(u.size());
  // True when unit i is the second half of a pair, meaning an edge placed at i would cut a
  // character. In "a😀b" a spoiler at offset 2, length 1 is widened to start at 1, giving "a▒b".
  auto low = [&](int64_t i) { return i > 0 && i < n && u[size_t(i)] >= 0xDC00 && u[size_t(i)] < 0xE000 &&
                                     u[size_t(i - 1)] >= 0xD800 && u[size_t(i - 1)] < 0xDC00; };
  // An edge inside a surrogate pair takes the whole character, so no half pair is left.
  for (auto& [a, b] : ranges) {
    if (low(a)) --a;
    if (low(b)) ++b;
  }
  std::u16string out;
  out.reserve(u.size());
  // The walk is bounded by the text, so a range reaching past its end is harmless, and overlapping
  // ranges mask a character just once.
  for (int64_t i = 0; i < n; ++i) {
    const char16_t c = u[size_t(i)];
    bool inside = false;
    for (const auto& [a, b] : ranges)
      if (i >= a && i < b) inside = true;
    if (!inside || c == u' ' || c == u'\n') out.push_back(c);
    else if (c >= 0xDC00 && c < 0xE000) continue;
    else out.push_back(u'\u2592');
  }
  return text::toUtf8(out);
}

std::string kindLabel(std::string_view kind) {
  static const std::vector<std::pair<std::string_view, const char*>> labels{
      {"photo", "图片"},   {"video", "视频"},  {"file", "文件"},     {"voice", "语音"},   {"video_note", "视频消息"},
      {"sticker", "贴纸"}, {"gif", "GIF"},     {"location", "位置"}, {"contact", "名片"}, {"poll", "投票"},
      {"dice", "骰子"},    {"call", "通话"},   {"card", "分享"}};
  for (const auto& [k, label] : labels)
    if (k == kind) return label;
  return "";
}

namespace {
std::string cardLabel(const std::string& type) {
  static const std::vector<std::pair<std::string_view, const char*>> labels{
      {"track", "歌曲"}, {"release", "专辑"}, {"playlist", "歌单"}, {"artist", "音乐人"}, {"post", "动态"}, {"video", "视频"}};
  for (const auto& [k, label] : labels)
    if (k == type) return label;
  return "分享";
}

// Returns a reference, so an absent box needs the static null to point at; otherwise the result
// lives only as long as the boxed object.
const Json& member(const chat::Boxed<Json>& obj, const char* key) {
  static const Json null;
  return obj ? at(*obj, key) : null;
}
}  // namespace

std::string previewOf(const chat::ChatMessage& m) {
  // Masked before any branch, so the text and caption previews below cannot reveal a spoiler.
  const std::string masked = maskSpoilers(m.text, m.entities);
  const std::string& k = m.kind;
  if (k == "text") return spacedLines(masked);
  if (k == "poll") return m.poll ? "📊 " + m.poll->question : "📊 投票";
  if (k == "dice") return _str(member(m.dice, "emoji"), "🎲");
  if (k == "sticker") return _str(member(m.sticker, "emoji")) + "[贴纸]";
  // trim drops the space left behind the label when there is no title.
  if (k == "location") return trim("[位置] " + _str(member(m.location, "title")));
  if (k == "contact") return trim("[名片] " + _str(member(m.contact, "name")));
  if (k == "call") return callLabel(m.call);
  if (k == "card") {
    const std::string label = cardLabel(_str(member(m.card, "type")));
    const std::string title = spacedLines(_str(member(m.card, "title")));
    return title.empty() ? "[" + label + "]" : "[" + label + "] " + title;
  }
  const std::string label = kindLabel(k);
  const std::string flat = spacedLines(masked);
  // A file's name stands in only when there is no caption, whereas a voice message shows its
  // length and ignores any caption.
  if (k == "file" && !m.media.empty() && flat.empty()) return "[文件] " + m.media.front().name;
  if (k == "voice" && !m.media.empty()) return "[语音] " + duration(m.media.front().durationMs);
  return flat.empty() ? "[" + label + "]" : "[" + label + "] " + flat;
}

// Three wordings share one state: bracketed for previews when no side is given, then outgoing,
// then incoming.
std::string callLabel(const chat::Boxed<Json>& call, std::optional<bool> mine) {
  if (!call || !call->is_object()) return "[通话]";
  const std::string kind = isTrue(at(*call, "video")) ? "视频通话" : "语音通话";
  // "result" is read only when "state" is missing or null; with neither, the state is empty and
  // just the call kind is shown.
  const Json& st = at(*call, "state").is_null() ? at(*call, "result") : at(*call, "state");
  const std::string state = st.is_null() ? "" : _str(st);
  // The call's duration is in seconds, hence the factor: 75 becomes 75000 ms and shows "1:15".
  const std::string dur = duration(truncated(at(*call, "duration")) * 1000);
  const bool cancelled = state == "canceled" || state == "cancelled";
  // Tests whether a side was given at all, not its value; the value is read by *mine below.
  if (!mine) {
    if (state == "ended") return "[" + kind + "] " + dur;
    if (state == "missed") return "[" + kind + "] 未接";
    if (state == "declined") return "[" + kind + "] 已拒绝";
    if (state == "busy") return "[" + kind + "] 对方忙线";
    if (cancelled) return "[" + kind + "] 已取消";
    return "[" + kind + "]";
  }
  if (*mine) {
    if (state == "ended") return "呼出的" + kind + " " + dur;
    if (state == "missed") return kind + " · 对方未接听";
    if (state == "declined") return kind + " · 对方已拒绝";
    if (state == "busy") return kind + " · 对方忙线";
    if (cancelled) return kind + " · 已取消";
    return kind;
  }
  // For the receiving side, missed, busy and cancelled all read as a missed call.
  if (state == "ended") return "呼入的" + kind + " " + dur;
  if (state == "declined") return kind + " · 已拒绝";
  if (state == "missed" || state == "busy" || cancelled) return "未接" + kind;
  return kind;
}

std::string serviceText(const chat::ChatMessage& m, const std::string& actor, bool isChannel, int64_t myId) {
  const Json svc = m.service && m.service->is_object() ? *m.service : Json::object();
  const std::string action = _str(at(svc, "action"));
  const std::string title = _str(at(svc, "title"));
  const std::string preview = _str(at(svc, "preview"));
  // The contains check must come first, because indexing a const object with a missing key is
  // undefined.
  const bool hasName = svc.contains("name") && !svc["name"].is_null();
  const std::string subject = actor == "你" ? "你" : (hasName ? _str(svc["name"]) : actor);
  std::string target;
  // INT64_MIN stands for a missing or unreadable id, so it does not match a real user; a default
  // of 0 would match a myId of 0.
  if (truncated(at(svc, "user_id"), INT64_MIN) == myId) target = "你";
  else target = hasName ? _str(svc["name"]) : "一位成员";
  std::string invited;
  const Json& names = at(svc, "names");
  const Json& ids = at(svc, "user_ids");
  if (names.is_array()) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) invited += "、";
      // names and user_ids are paired by index, and ids may be shorter. Names [A, B] with ids [5,
      // 7] and myId 7 give "A、你".
      const bool me = ids.is_array() && i < ids.size() && truncated(ids[i], INT64_MIN) == myId;
      invited += me ? "你" : _str(names[i]);
    }
  }
  // Channel notices leave out the actor. Actions not listed here fall through to the group
  // wordings, and an unknown action ends at the generic update line.
  if (isChannel) {
    if (action == "chat_create") return "频道「" + title + "」创建了";
    if (action == "title_change") return "频道改名为「" + title + "」";
    if (action == "photo_change") return "频道换了头像";
    if (action == "pin") return preview.empty() ? "置顶了一条消息" : "置顶了「" + preview + "」";
  }
  if (action == "chat_create") return actor + " 创建了「" + title + "」";
  if (action == "title_change") return actor + " 把群名改成了「" + title + "」";
  if (action == "photo_change") return actor + " 换了群头像";
  if (action == "pin") return preview.empty() ? actor + " 置顶了一条消息" : actor + " 置顶了「" + preview + "」";
  if (action == "members_add") return actor + " 邀请 " + invited + " 加入了群";
  if (action == "member_join") return subject + " 加入了群";
  if (action == "member_leave") return subject + " 退出了群";
  if (action == "member_kick") return actor + " 把 " + target + " 移出了群";
  if (action == "call") return "通话";
  return actor + " 更新了会话";
}

}  // namespace format
