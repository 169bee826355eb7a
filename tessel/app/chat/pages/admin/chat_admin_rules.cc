/*
 * Turns chat, member and settings data into what the administration pages show and send: rights
 * and permission tables, labels, menu entries and request bodies. Functions work on their
 * arguments alone, apart from the web origin read from api_config and constant tables built on
 * first use. Settings go from reply JSON through Settings::from to a struct and back through
 * Settings::body. Duration, expiry and limit choices travel as indexes into their tables, so a
 * picker must list the entries in table order. The current time is passed in by the caller, never
 * read here.
 */
#include "app/chat/pages/admin/chat_admin_rules.h"

#include <algorithm>
#include <chrono>

#include "runtime/text.h"
#include "shared/client/api_config.h"

namespace chat_admin {

namespace L = chat::lenient;

namespace {

// A right with the kind of chat it is offered in; group here covers every type other than channel.
struct RightRow {
  Right right;
  enum { both, channel, group } applies;
};

const std::vector<RightRow>& rightTable() {
  static const std::vector<RightRow> t = {
      {{"change_info", "修改群资料", true}, RightRow::both},
      {{"delete_messages", "删除别人的消息", true}, RightRow::both},
      {{"ban_users", "封禁和限制成员", true}, RightRow::both},
      {{"invite_users", "邀请成员、管理链接", true}, RightRow::both},
      {{"pin_messages", "置顶消息", true}, RightRow::both},
      {{"add_admins", "任免管理员", false}, RightRow::both},
      {{"post_messages", "发布消息(频道)", true}, RightRow::channel},
      {{"edit_messages", "编辑别人的帖子(频道)", true}, RightRow::channel},
      {{"anonymous", "匿名发言(显示为群)", false}, RightRow::group},
  };
  return t;
}

// Strict reading: only a JSON true counts, so a number or the string "true" is false.
bool isTrue(const Json& obj, const char* key) {
  const Json& v = L::at(obj, key);
  return v.is_boolean() && v.get<bool>();
}

}  // namespace

// Keeps table order. A channel gets the both and channel rows, any other type the both and group
// rows, since a group row makes the inner comparison false and matches only when channel is false
// too.
std::vector<Right> rightsFor(const std::string& chatType) {
  std::vector<Right> out;
  const bool channel = chatType == "channel";
  for (const RightRow& r : rightTable())
    if (r.applies == RightRow::both || (r.applies == RightRow::channel) == channel) out.push_back(r.right);
  return out;
}

// Starting switches for the rights editor. For a current admin a right absent from the entry reads
// as off, not as its default; anyone else starts from the table defaults, with add_admins and
// anonymous off. Only keys that apply to the chat type are included.
Json initialRights(const std::string& chatType, const chat::ChatMember& entry) {
  Json out = Json::object();
  const bool admin = entry.role == "admin";
  for (const Right& r : rightsFor(chatType)) out[r.key] = admin ? isTrue(entry.rights, r.key) : r.defaultOn;
  return out;
}

// The owner may change any right; others only those they hold themselves, so nobody can hand out a
// right they lack.
bool rightEditable(const chat::MyState& my, const std::string& key) {
  return my.role == "owner" || isTrue(my.rights, key.c_str());
}

// A custom title wins over the role. With a null chat the owner gets the group wording.
std::string adminSubtitle(const chat::ChatInfo* chat, const chat::ChatMember& entry) {
  if (!entry.title.empty()) return entry.title;
  if (entry.role == "owner") return chat && chat->isChannel() ? "所有者" : "群主";
  return "管理员";
}

// The owner's row never opens the editor, and neither does any row while the chat is null.
bool adminRowTaps(const chat::ChatInfo* chat, const chat::ChatMember& entry) {
  return chat && entry.role != "owner" && chat->can("add_admins");
}

const std::vector<Perm>& memberPerms() {
  static const std::vector<Perm> t = {
      {"send_messages", "发消息", true},   {"send_media", "发图片、视频、文件", true},
      {"send_stickers", "发贴纸和 GIF", true}, {"send_polls", "发投票", true},
      {"embed_links", "带链接预览", true},  {"invite_users", "邀请成员", true},
      {"pin_messages", "置顶消息", false}, {"change_info", "修改群资料", false},
  };
  return t;
}

// Integer division drops the remainder: 90 gives "1 分钟" and 5400 gives "1 小时".
std::string slowLabel(int s) {
  if (s < 60) return std::to_string(s) + " 秒";
  if (s < 3600) return std::to_string(s / 60) + " 分钟";
  return std::to_string(s / 3600) + " 小时";
}

std::string slowChipLabel(int s) { return s == 0 ? "关" : slowLabel(s); }

std::string slowSubtitle(int s) { return s == 0 ? "关闭" : "每人每 " + slowLabel(s) + " 只能发一条"; }

// Fills a complete struct from partial or oddly typed JSON, so the page always has a value for
// each switch.
Settings Settings::from(const Json& settings) {
  Settings s;
  const Json& given = L::at(settings, "default_perms");
  s.perms = Json::object();
  for (const Perm& p : memberPerms()) {
    const Json& v = L::at(given, p.key);
    // Null takes the default, but a present value that isn't a boolean counts as off.
    s.perms[p.key] = v.is_null() ? p.defaultOn : (v.is_boolean() && v.get<bool>());
  }
  const Json& slow = L::at(settings, "slow_mode");
  s.slow = slow.is_number() ? static_cast<int>(slow.get<double>()) : 0;
  s.joinByRequest = isTrue(settings, "join_by_request");
  const Json& history = L::at(settings, "history_visible");
  // Visible unless explicitly false, the opposite lean to the isTrue fields around it.
  s.history = !(history.is_boolean() && !history.get<bool>());
  s.isProtected = isTrue(settings, "protected");
  s.signatures = isTrue(settings, "signatures");
  s.reactions = L::_str(L::at(settings, "reactions")) != "none";
  return s;
}

// Sends the whole set rather than the changed fields, so start from the chat's current settings or
// the others are overwritten with defaults.
Json Settings::body() const {
  Json s = Json::object();
  s["default_perms"] = perms;
  s["slow_mode"] = slow;
  s["join_by_request"] = joinByRequest;
  s["history_visible"] = history;
  s["protected"] = isProtected;
  s["signatures"] = signatures;
  s["reactions"] = reactions ? "all" : "none";
  Json body = Json::object();
  body["settings"] = std::move(s);
  return body;
}

// Slow mode is shown in raw seconds, so 3600 reads "慢速 3600 秒"; zero or less is left out. "默认"
// appears only when none of the three items applies.
std::string permsSummary(const Json& settings) {
  std::vector<std::string> items;
  const Json& slow = L::at(settings, "slow_mode");
  const int64_t n = slow.is_number() ? static_cast<int64_t>(slow.get<double>()) : 0;
  if (n > 0) items.push_back("慢速 " + std::to_string(n) + " 秒");
  if (isTrue(settings, "join_by_request")) items.emplace_back("入群要审批");
  if (isTrue(settings, "protected")) items.emplace_back("禁止转发");
  if (items.empty()) return "默认";
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : " · ") + i;
  return out;
}

// A public username takes precedence over the invite; with neither there is no link.
std::optional<std::string> chatLink(const chat::ChatInfo& chat, const std::optional<std::string>& invite) {
  if (chat.username) return api_config::webOrigin() + "/@" + *chat.username;
  return invite;
}

// The first primary link not revoked, in the order given.
std::optional<std::string> primaryInvite(const std::vector<Json>& invites) {
  for (const Json& i : invites)
    if (isTrue(i, "is_primary") && !isTrue(i, "revoked")) return L::_str(L::at(i, "url"));
  return std::nullopt;
}

// Channels show their members to admins only; other chats show them to everybody.
bool showsMembers(const chat::ChatInfo& chat) { return !chat.isChannel() || chat.can("is_admin"); }

// A custom title replaces the label for owners and admins only; ordinary members get none.
std::optional<std::string> memberLabel(const chat::ChatInfo& chat, const chat::ChatMember& member) {
  const std::string& r = member.role;
  const std::string& t = member.title;
  if (r == "owner") return !t.empty() ? t : chat.isChannel() ? "所有者" : "群主";
  if (r == "admin") return !t.empty() ? t : "管理员";
  if (r == "restricted") return "被限制";
  return std::nullopt;
}

std::string shareText(const std::string& title, const std::string& link) { return "加入「" + title + "」:" + link; }

// None when skipped is missing, not an array or empty, so callers can show the result whenever
// there is one.
std::optional<std::string> skippedNotice(const Json& addReply) {
  const Json& skipped = L::at(addReply, "skipped");
  if (!skipped.is_array() || skipped.empty()) return std::nullopt;
  return "有 " + std::to_string(skipped.size()) + " 人设置了不让直接拉进群,把邀请链接发给他们吧";
}

std::vector<int64_t> memberIds(const std::vector<chat::ChatMember>& members) {
  std::vector<int64_t> out;
  for (const chat::ChatMember& m : members) out.push_back(m.user.id);
  return out;
}

// Builds the menu from the viewer's rights and the target's role. In a group, a viewer with only
// ban_users sees profile, unrestrict, kick and ban for a restricted member. An owner as target
// gets the profile entry alone.
std::vector<SheetEntry> memberEntries(const chat::ChatInfo& chat, const chat::ChatMember& member) {
  const std::string& r = member.role;
  const bool manage = r != "owner" && (chat.can("ban_users") || chat.can("add_admins"));
  std::vector<SheetEntry> out{{"查看资料", "person", "profile"}};
  if (manage && chat.can("add_admins")) {
    if (r != "admin") out.push_back({"设为管理员", "admin_panel_settings", "promote"});
    else {
      // Shares the "promote" key with the entry for new admins, so the handler sees one action
      // under two labels.
      out.push_back({"修改管理员权限", "edit_attributes", "promote"});
      out.push_back({"取消管理员", "remove_moderator", "demote"});
    }
  }
  if (manage && chat.can("ban_users")) {
    // Restricting exists only in groups and not for admins; kick and ban below have neither
    // condition.
    if (chat.type == "group" && r != "admin")
      out.push_back(r == "restricted" ? SheetEntry{"解除限制", "voice_over_off", "unrestrict"}
                                      : SheetEntry{"限制发言", "voice_over_off", "restrict"});
    out.push_back({"移出", "person_remove", "kick"});
    out.push_back({"封禁", "block", "ban", true, "移出并且不能通过链接再加入"});
  }
  if (chat.my.role == "owner" && r != "owner") out.push_back({chat.isChannel() ? "转让频道" : "转让群主", "swap_horiz", "transfer"});
  return out;
}

const std::vector<Duration>& restrictionDurations() {
  static const std::vector<Duration> t = {{"1 小时", 3600}, {"1 天", 86400}, {"7 天", 604800}, {"永久", std::nullopt}};
  return t;
}

// Only send_messages starts off. The rest start on, including pin_messages and change_info, which
// memberPerms has off by default.
Json restrictionDefaults() {
  Json out = Json::object();
  for (const Perm& p : memberPerms()) out[p.key] = std::string(p.key) != "send_messages";
  return out;
}

// choice indexes restrictionDurations, and at() throws when it is out of range. Choice 1 sets
// until to now plus 86400 seconds; choice 3, permanent, leaves it empty.
Restriction restrictionAt(Json perms, size_t choice, WallTime now) {
  Restriction r{std::move(perms), std::nullopt};
  const auto& d = restrictionDurations().at(choice);
  if (d.seconds) r.until = now + std::chrono::seconds(*d.seconds);
  return r;
}

// Merges whichever dialog results exist; fields of an absent one keep their initial values. A
// permanent restriction carries perms with no until.
chat::MemberChange memberChange(const std::optional<RightsChoice>& rights, const std::optional<Restriction>& restriction) {
  chat::MemberChange m;
  if (rights) {
    m.rights = rights->rights;
    m.title = rights->title;
  }
  if (restriction) {
    m.perms = restriction->perms;
    m.until = restriction->until;
  }
  return m;
}

std::string inviteSubtitle(const Json& link) {
  std::vector<std::string> parts;
  if (isTrue(link, "is_primary")) parts.emplace_back("主链接");
  if (const std::string t = L::_str(L::at(link, "title")); !t.empty()) parts.push_back(t);
  const std::string used = std::to_string(L::_int(L::at(link, "usage_count")));
  const Json& limit = L::at(link, "usage_limit");
  // With a numeric limit of 10 and 3 uses this reads "已用 3/10 次", otherwise "已用 3 次".
  parts.push_back(limit.is_number() ? "已用 " + used + "/" + std::to_string(L::_int(limit)) + " 次" : "已用 " + used + " 次");
  if (isTrue(link, "requires_approval")) parts.emplace_back("需审批");
  if (const Json& at = L::at(link, "expire_at"); !at.is_null()) {
    std::string when;
    if (const auto t = L::_time(at)) {
      // Sixteen characters of ISO text reach the minutes: ten of date, the separator at index 10,
      // five of time. The separator becomes a space, and the size check keeps that index in range.
      when = L::localIso(*t).substr(0, 16);
      if (when.size() > 10) when[10] = ' ';
    }
    parts.push_back("到期 " + when);
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

const std::vector<InviteChoice>& inviteExpiries() {
  static const std::vector<InviteChoice> t = {{"不过期", std::nullopt}, {"1 小时", 3600}, {"1 天", 86400}, {"7 天", 604800}};
  return t;
}

const std::vector<InviteChoice>& inviteLimits() {
  static const std::vector<InviteChoice> t = {{"不限", std::nullopt}, {"1 次", 1}, {"10 次", 10}, {"100 次", 100}};
  return t;
}

// expiry and limit index inviteExpiries and inviteLimits, and at() throws past the end. Index 0 of
// either means no bound; 2 and 2 give one day from now and ten uses.
NewInvite newInviteAt(const std::string& name, size_t expiry, size_t limit, bool approval, WallTime now) {
  NewInvite n;
  n.title = text::trim(name);
  if (const auto s = inviteExpiries().at(expiry).value) n.expiry = now + std::chrono::seconds(*s);
  n.usageLimit = inviteLimits().at(limit).value;
  n.requiresApproval = approval;
  return n;
}

Json editBody(const Edit& e, const std::string& storePhoto) {
  Json body = Json::object();
  body["title"] = text::trim(e.title);
  body["about"] = text::trim(e.about);
  // The photo is sent only when it differs from the stored one, unlike the other fields, which
  // always go out.
  if (e.photo != storePhoto) body["photo"] = e.photo;
  std::string name;
  if (e.isPublic) {
    name = text::trim(e.username);
    if (const auto at = name.find('@'); at != std::string::npos) name.erase(at, 1);
  }
  // A private chat sends an empty username. For a public one, " @tea " is trimmed and loses its
  // first "@", giving "tea".
  body["username"] = name;
  return body;
}

std::string publicLinkPrefix() {
  std::string origin = api_config::webOrigin();
  if (const auto at = origin.find("://"); at != std::string::npos) origin.erase(0, at + 3);
  return origin + "/@";
}

// Recognises the case by wording alone, so it depends on the message text arriving unchanged.
bool needsIdentity(const std::string& message) { return message.find("实名认证") != std::string::npos; }

// Contacts come first, then non-bot peers of private chats who aren't contacts. With contacts 1
// and 2, peers 2 and 3 and leaveOut holding 1, the result is 2, 3.
std::vector<chat::ChatUser> pickablePeople(const std::vector<chat::ChatUser>& contacts,
                                           const std::vector<chat::ChatPtr>& chats, const std::vector<int64_t>& leaveOut) {
  auto left = [&](int64_t id) { return std::find(leaveOut.begin(), leaveOut.end(), id) != leaveOut.end(); };
  std::vector<chat::ChatUser> out;
  std::vector<int64_t> contactIds;
  for (const auto& c : contacts) contactIds.push_back(c.id);
  for (const auto& c : contacts)
    if (!left(c.id)) out.push_back(c);
  for (const auto& c : chats) {
    if (!c || c->type != "private" || !c->peer) continue;
    const chat::ChatUser& peer = *c->peer;
    if (peer.isBot || left(peer.id) || std::find(contactIds.begin(), contactIds.end(), peer.id) != contactIds.end()) continue;
    out.push_back(peer);
  }
  return out;
}

// Case-sensitive substring match on display name or username; the query is used as given, without
// trimming.
bool passesFilter(const chat::ChatUser& u, const std::string& query) {
  if (query.empty()) return true;
  return u.displayName().find(query) != std::string::npos || u.username.value_or("").find(query) != std::string::npos;
}

// Keeps selection order: toggling 5 in [5, 7] leaves [7], and toggling it again gives [7, 5].
void toggleSelected(std::vector<int64_t>& selected, int64_t id) {
  if (auto it = std::find(selected.begin(), selected.end(), id); it != selected.end()) selected.erase(it);
  else selected.push_back(id);
}

std::string pickerTitle(const std::string& title, size_t selected) {
  return selected == 0 ? title : "已选 " + std::to_string(selected) + " 人";
}

}  // namespace chat_admin
