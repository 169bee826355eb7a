// The chat area's paths that the management pages use: administration, the social
// layer, folders, search, export and scheduled messages. Enough model
// for their wrapper tests: rights are checked, replies take the shapes the client reads.
#include <algorithm>
#include <cctype>

#include "area_auth.h"
#include "area_chat.h"
#include "area_chat_extras.h"
#include "area_video.h"

#include <limits>
#include <set>

namespace area_chat {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;

// Shared by the demo user's card and social profile in seedAdmin, so both places show the same
// bio.
constexpr const char* kDemoBio = "爱吃辣,周末常去夜市";

// State of these routes that the shared Model does not hold. The platform keeps one instance,
// reached through extra(p), and the setters at the end of the namespace write to it for tests.
struct Extra {
  std::map<int64_t, json> folders;  // user → list
  std::map<int64_t, std::vector<json>> invites;  // chat → links
  // Keyed by chat. Each entry is {id, send_at, payload}, where payload is the body that send-now
  // hands to postMessage.
  std::map<int64_t, std::vector<json>> scheduled;
  std::map<int64_t, json> profiles;  // user → social profile
  // An entry wins over Model::bots even when its list is empty, so a test can give one chat no
  // bots while the others keep the shared list.
  std::map<int64_t, json> botsOf;    // chat → its bots, answered by bot-info
  std::map<std::string, json> callbackAnswers;  // callback data → the bot's answer
  // Profile fields of a user's card (bio, tags, tags_hidden, badges, public_id, is_bot,
  // last_seen); badges carry their own "hidden" and "earned".
  std::map<int64_t, json> cards;
  // Kept apart from the contacts set: deleting a contact leaves the alias here, and userFor hides
  // it while the person is not a contact.
  std::map<std::pair<int64_t, int64_t>, std::string> aliases;  // (owner, contact) → alias
  // Read by the join route and by publicCard, and filled by banFrom and the seed. The members
  // page's "banned" list is drawn from Chat::banned, which is a different set.
  std::set<std::pair<int64_t, int64_t>> banned;                  // (chat, user)
  std::vector<json> reports;
  // One-shot: the next PATCH of a chat whose body has "photo" takes it and fails, and the request
  // after that works again.
  bool failNextPhotoPatch = false;
  std::map<int64_t, json> exports;                 // user → export status
  // A counter per user. Each start raises it, and a timer left over from an earlier job recognises
  // itself by holding a smaller number.
  std::map<int64_t, int64_t> exportJobs;           // user → their latest started job
  // Five steps make a job, so at 1500 ms a step an export finishes about 7.5 seconds after it is
  // started.
  std::chrono::milliseconds exportStep{1500};      // each fifth of a job
  // The order is kept by addSanction, which inserts at the front. The sanctions route splits this
  // list by status without sorting it.
  std::map<int64_t, std::vector<json>> sanctions;  // user → sanctions, newest first
  // The mini-apps the global search's "apps" tab lists besides the bots.
  std::vector<json> searchApps{
      {{"kind", "miniapp"}, {"name", "kv 点餐"}, {"icon", ""}, {"developer", "Corvane"}, {"appid", "kv_order"}},
      {{"kind", "miniapp"}, {"display_name", "kv 天气"}, {"avatar", ""}, {"developer", nullptr}, {"appid", "kv_weather"}}};
};

Model& chatModel(fake::FakePlatform& p) { return p.model<Model>(); }
Extra& extra(fake::FakePlatform& p) { return p.model<Extra>(); }

// Reads and writes of a user's export status go through here, so a status has its four keys from
// the first access on. The reference points into a std::map and stays valid while other users'
// entries are added.
json& exportOf(fake::FakePlatform& p, int64_t userId) {
  json& st = extra(p).exports[userId];
  // operator[] creates a null entry for a user who has not exported yet. It becomes "idle" at
  // once, because value() on a null json throws.
  if (st.is_null()) st = {{"state", "idle"}, {"progress", nullptr}, {"error", nullptr}, {"last", nullptr}};
  return st;
}

// One step of a running export job: a fifth more each step, then the archive. A job
// that ended meanwhile (or a newer one) takes no more steps.
void packStep(fake::FakePlatform& p, int64_t userId, int64_t job, int step) {
  // The wait is read at scheduling time, so a pace set in the middle of a job takes effect from
  // the following step. The timer captures the platform by reference and the rest by value, and
  // looks the status up again when it fires.
  p.later(extra(p).exportStep, [&p, userId, job, step] {
    json& st = exportOf(p, userId);
    // Both tests are needed. The state catches a job that finishExport ended early; the number
    // catches a job that ended and was followed by a new one before this timer fired, when the
    // state is "running" again but belongs to job 2 while the timer carries 1.
    if (extra(p).exportJobs[userId] != job || st.value("state", "") != "running") return;
    // Steps 1 to 4 report 20%, 40%, 60% and 80% and schedule their successor. Step 5 falls through
    // to the finish, so "100%" is not reported as progress.
    if (step < 5) {
      st["progress"] = std::to_string(step * 20) + "%";
      packStep(p, userId, job, step + 1);
      return;
    }
    finishExport(p, userId, true);
  });
}

// Parses ids from paths and queries. Text that is not wholly a number answers 404, as an unknown
// id would: "12" gives 12, "12a" stops at the "a" and is refused.
int64_t num(const std::string& s) {
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // The empty check stands on its own because strtoll on "" leaves `end` at the terminator, which
  // would otherwise pass as the number 0.
  if (s.empty() || *end != '\0') throw HttpError(404, "Not Found");
  return v;
}

// The entry check of the chat routes. The returned reference points into the model's map, so
// handlers can change the chat in place; it is good until that chat is erased.
Chat& member(fake::FakePlatform& p, const fake::User& me, const Request& req) {
  auto it = chatModel(p).chats.find(num(req.param("chat")));
  // An unknown chat and a chat the caller is not in give the same 404, so an outsider cannot tell
  // from the answer whether the chat exists.
  if (it == chatModel(p).chats.end() || !it->second.members.contains(me.id)) throw HttpError(404, "会话不存在");
  return it->second;
}

// The chat, when `me` holds the right there.
Chat& allowed(fake::FakePlatform& p, const fake::User& me, const Request& req, const char* right) {
  // Membership comes first: an outsider gets the 404 of member(), and the 403 below is for members
  // who lack the right.
  Chat& c = member(p, me, req);
  if (!holdsRight(c, me.id, right)) throw HttpError(403, "没有权限");
  return c;
}


// The basic card that the fuller ones build on. It throws 404 for an unknown id, and several
// routes call it just for that check before they change anything.
json user(fake::FakePlatform& p, int64_t id) {
  const fake::User* u = p.findUser(id);
  if (!u) throw HttpError(404, "用户不存在");
  // operator[] adds an empty UserLog for a user who has none. That does not disturb callers that
  // are looping over the users map, since std::map insertion keeps iterators valid.
  const UserLog& log = chatModel(p).users[id];
  // A missing username goes out as null rather than as an empty string.
  return {{"id", id}, {"name", u->name}, {"username", log.username.empty() ? json() : json(log.username)}, {"avatar", ""}};
}

json ok() { return {{"ok", true}}; }

// Someone with an open chat socket is online; otherwise what their card says.
json presenceOf(fake::FakePlatform& p, int64_t id) {
  // A live socket overrides the card, so a seeded last_seen shows only while the user is
  // disconnected.
  if (!socketsOf(p, id).empty()) return {{"online", true}};
  const json& card = extra(p).cards[id];
  // The object test has to come first because value() throws on a null json, which is what a user
  // without a card gets from the map.
  return card.is_object() ? card.value("last_seen", json{{"online", false}, {"approx", "recently"}})
                          : json{{"online", false}, {"approx", "recently"}};
}

// A user's card as `viewer` sees it: the profile, their relation, and only what the user
// shows others (hidden tags and badges, and badges not earned, stay the user's own).
json userFor(fake::FakePlatform& p, int64_t viewer, int64_t id) {
  json u = user(p, id);
  // A copy, with an empty object standing in for a missing card, so that the value() calls below
  // fall back to their defaults instead of throwing.
  const json card = extra(p).cards[id].is_object() ? extra(p).cards[id] : json::object();
  const bool self = viewer == id;
  u["bio"] = card.value("bio", "");
  u["public_id"] = card.value("public_id", json());
  u["is_bot"] = card.value("is_bot", false);
  u["last_seen"] = presenceOf(p, id);
  // The flag itself is reported to its owner only. Another viewer gets tags_hidden false and an
  // empty list, and so cannot tell hidden tags from having none.
  const bool tagsHidden = card.value("tags_hidden", false);
  u["tags_hidden"] = self && tagsHidden;
  u["tags"] = self || !tagsHidden ? card.value("tags", json::array()) : json::array();
  json badges = json::array();
  // A badge without an "earned" key counts as earned and one without "hidden" as visible. The
  // owner gets the full list, including what others do not see.
  for (const json& b : card.value("badges", json::array()))
    if (self || (b.value("earned", true) && !b.value("hidden", false))) badges.push_back(b);
  u["badges"] = badges;
  u["is_self"] = self;
  const UserLog& mine = chatModel(p).users[viewer];
  u["is_contact"] = mine.contacts.contains(id);
  // Looked up with find so that viewing a card adds no alias entry. The contact test on the next
  // line keeps an alias left behind by a deleted contact from showing.
  auto alias = extra(p).aliases.find({viewer, id});
  u["contact_alias"] = alias != extra(p).aliases.end() && u["is_contact"].get<bool>() ? alias->second : "";
  u["blocked"] = mine.blocks.contains(id);
  return u;
}

// UTF-16 code units of a UTF-8 text: four-byte sequences count two.
size_t utf16Units(const std::string& s) {
  // Counts lead bytes only: continuation bytes (10xxxxxx) are skipped, and a lead byte of 0xF0 or
  // above counts two, for the surrogate pair. "川菜" gives 2, and "a" followed by an emoji of four
  // bytes gives 1 + 2 = 3.
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// Sent to the client with the tags and enforced by the PATCH route. The error texts there spell
// out 5 and 8 as words, so a change here needs those texts changed too.
constexpr int64_t kTagsMax = 5, kTagMaxLen = 8;

// The owner's own view, without the filtering of userFor. It turns a missing card into an empty
// object in the store, so later writes to the card find an object.
json tagsBadgesOf(fake::FakePlatform& p, int64_t id) {
  json& card = extra(p).cards[id];
  if (!card.is_object()) card = json::object();
  return {{"tags", card.value("tags", json::array())}, {"tags_hidden", card.value("tags_hidden", false)},
          {"badges", card.value("badges", json::array())}, {"tags_max", kTagsMax}, {"tag_max_len", kTagMaxLen}};
}

// Used to compare usernames and tags. It works byte by byte, so in the default C locale it folds
// ASCII letters and leaves the bytes of Chinese text as they are.
std::string caseless(std::string s) {
  // The cast matters: tolower is undefined for negative values, and the bytes of non-ASCII UTF-8
  // are negative where char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The reasons a report may give.
bool knownReason(const std::string& code) {
  // Built once, on the first call. A code outside this set makes the reports route answer 422.
  static const std::set<std::string> kCodes{"C101", "C102", "C103", "C104", "C105", "C106", "C107", "C108", "C109", "X999"};
  return kCodes.contains(code);
}

// Page size of the search by kind inside one chat. The search over all chats takes its size from
// the request instead.
constexpr size_t kSearchPage = 30;

// A search kind: "photo" (photos, videos, GIFs), "file", "voice" by the first media;
// "link" by a url or text_link entity.
bool matchesKind(const json& msg, const std::string& kind) {
  // Links are judged by the entities alone, so a message matches through a text_link even if its
  // visible text holds no address. The media is not looked at.
  if (kind == "link") {
    for (const json& e : msg.value("entities", json::array()))
      if (e.is_object() && (e.value("type", "") == "url" || e.value("type", "") == "text_link")) return true;
    return false;
  }
  const json media = msg.value("media", json::array());
  // Only the first media item decides the kind. A message without media, or with a malformed first
  // item, matches no media kind.
  if (!media.is_array() || media.empty() || !media[0].is_object()) return false;
  const std::string k = media[0].value("kind", "");
  // "photo" is the one kind that covers several stored kinds; any other kind has to equal the
  // stored one exactly.
  if (kind == "photo") return k == "photo" || k == "video" || k == "gif";
  return k == kind;
}

// Applied to both the query and the names in the member list, so that "WANG" finds "chef_wang".
std::string asciiLower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Declared ahead because the resolve and search routes use it before its definition, which follows
// installLibrary.
json publicCard(fake::FakePlatform& p, const Chat& c, int64_t viewer);

// A card that does not depend on who is asking: "my" is empty and the permissions are fixed.
// Routes that need the reader's own state use chatFor, and those that need membership use
// publicCard.
json chatCard(const Chat& c) {
  return {{"id", c.id}, {"type", c.type}, {"title", c.title}, {"about", c.about}, {"photo", c.photo}, {"username", c.username},
          {"member_count", static_cast<int64_t>(c.members.size())}, {"my", json::object()},
          {"perms", {{"in_chat", true}}}};
}

using Simple = std::function<json(const fake::User&, Request&)>;

// One user's vote: checked as the server does, then counted (their earlier choice of an
// ordinary poll replaced; a quiz is answered once). Returns the user's votes.
json votePoll(json& poll, json& mine, const json& options) {
  // The checks from here to the quiz rule all come before the first change to the counts, so a
  // refused vote leaves the poll and the earlier vote as they were.
  if (poll.value("closed", false)) throw HttpError(409, "投票已截止");
  auto& list = poll["options"];
  if (!options.is_array() || options.empty()) throw HttpError(422, "请选择选项");
  std::set<int64_t> chosen;
  for (const auto& o : options) {
    // Options are positions in the poll's list, starting at 0: with three options 0, 1 and 2 are
    // accepted, while 3, -1 and "1" answer 422.
    if (!o.is_number_integer() || o.get<int64_t>() < 0 || o.get<int64_t>() >= static_cast<int64_t>(list.size()))
      throw HttpError(422, "选项不存在");
    // insert reports a repeat through its second value, so [1, 1] is refused instead of being
    // counted twice.
    if (!chosen.insert(o.get<int64_t>()).second) throw HttpError(422, "选项重复");
  }
  const bool quiz = poll.value("quiz", false);
  // Several choices need a poll marked "multiple", and a quiz takes a single answer even when it
  // carries that mark.
  if (chosen.size() > 1 && (quiz || !poll.value("multiple", false))) throw HttpError(422, "只能选一项");
  const bool voted = mine.is_array() && !mine.empty();
  if (voted && quiz) throw HttpError(409, "已经答过了");
  auto count = [&](int64_t i, int64_t by) {
    json& option = list[static_cast<size_t>(i)];
    // The floor at zero guards seeded polls whose counts do not include the vote being withdrawn.
    option["votes"] = std::max<int64_t>(0, option.value("votes", int64_t{0}) + by);
  };
  // The old choices are withdrawn before the new ones are counted. With votes [3, 1] and an
  // earlier choice of 0, choosing 1 gives [2, 1] and then [2, 2].
  if (voted)
    for (const auto& o : mine) count(o.get<int64_t>(), -1);
  for (int64_t i : chosen) count(i, +1);
  // Counts people, not choices, so it grows on a user's first vote only. Changing a vote or
  // picking several options does not raise it further.
  if (!voted) poll["total_voters"] = poll.value("total_voters", int64_t{0}) + 1;
  // Written last, since the withdrawal above still reads the old choices. The set comes out in
  // ascending order, so a request for [2, 0] is stored as [0, 2].
  mine = json(chosen);
  return mine;
}

// Registers creation, settings, members, ownership, invite links and joining. Handlers change the
// Chat records in place and capture the platform by reference, so it has to outlive the routes.
void installChats(fake::FakePlatform& p) {
  // Wraps a handler so that requireUser runs before its body and its json becomes the reply. The
  // handler is copied into the route because this helper is gone once installation returns.
  auto route = [&p](const char* method, const char* path, Simple fn) {
    p.route(method, path, [&p, fn](Request& req) { return Reply::json(fn(p.requireUser(req), req)); });
  };
  route("POST", "/chat/v1/chats", [&p](const fake::User& me, Request& req) {
    const json body = req.objectBody();
    // The creator goes first because createChat makes the first member the owner.
    std::vector<int64_t> members{me.id};
    json skipped = json::array();
    // Unknown users and those who allow no direct adds stay out.
    for (const auto& id : body.value("member_ids", json::array())) {
      const int64_t uid = id.get<int64_t>();
      // findUser is tested first, so an unknown id does not get a UserLog entry from operator[].
      // Ids that fail either test are reported back in skipped_user_ids instead of failing the
      // request.
      if (p.findUser(uid) && !chatModel(p).users[uid].refusesDirectAdd) members.push_back(uid);
      else skipped.push_back(id);
    }
    Chat& c = chatModel(p).chats[createChat(p, body.value("type", "group"), body.value("title", ""), members)];
    c.about = body.value("about", "");
    // The new chat as its creator reads it: the owner's role, rights and permissions.
    json out = chatFor(p, c.id, me.id);
    out["skipped_user_ids"] = skipped;
    return out;
  });
  route("PATCH", "/chat/v1/chats/{chat}", [&p](const fake::User& me, Request& req) {
    Chat& c = allowed(p, me, req, "change_info");
    const json body = req.objectBody();
    // The && keeps the flag armed for requests that do not touch the photo. The failure is thrown
    // before any field is written, so the chat keeps all its old values.
    if (body.contains("photo") && std::exchange(extra(p).failNextPhotoPatch, false)) throw HttpError(500, "头像没保存上");
    // A public link needs the user's real-name verification, checked before anything changes.
    if (body.contains("username") && body["username"].is_string() && !body["username"].get<std::string>().empty() &&
        !p.model<area_auth::Model>().profiles[me.id].identityVerified)
      throw HttpError(403, "设置公开链接要先完成实名认证");
    if (body.contains("title")) c.title = body["title"];
    if (body.contains("about")) c.about = body["about"];
    if (body.contains("photo")) c.photo = body["photo"];
    // A body without "username" leaves the link alone; null or an empty string clears it to null,
    // which is how the join and search routes recognise a chat that is not public.
    if (body.contains("username"))
      c.username = body["username"].is_string() && !body["username"].get<std::string>().empty() ? body["username"] : json();
    if (body.contains("settings")) c.settings = body["settings"];
    return chatFor(p, c.id, me.id);
  });
  route("POST", "/chat/v1/chats/{chat}/leave", [&p](const fake::User& me, Request& req) {
    member(p, me, req).members.erase(me.id);
    return ok();
  });
  route("DELETE", "/chat/v1/chats/{chat}", [&p](const fake::User& me, Request& req) {
    Chat& c = member(p, me, req);
    // Indexing the map cannot add a member here, since member() has already proved that the caller
    // is in it.
    if (c.members[me.id] != "owner") throw HttpError(403, "只有群主可以解散");
    chatModel(p).chats.erase(c.id);
    return ok();
  });
  route("GET", "/chat/v1/chats/{chat}/members", [&p](const fake::User& me, Request& req) {
    json items = json::array();
    const std::string role = req.queryValue("role").value_or("");
    const std::string q = asciiLower(req.queryValue("q").value_or(""));
    const size_t limit = std::stoul(req.queryValue("limit").value_or("200"));
    Chat& c = member(p, me, req);
    // Members and banned users live in different containers. Both are gathered as (id, role) rows
    // so that the filter, the limit and the output below are written once.
    std::vector<std::pair<int64_t, std::string>> rows;
    if (role == "banned") {
      // The banned list needs its own right; the other lists are open to every member.
      if (!holdsRight(c, me.id, "ban_users")) throw HttpError(403, "没有权限");
      for (int64_t id : c.banned) rows.emplace_back(id, "banned");
    } else {
      for (const auto& [id, r] : c.members)
        if (role != "admins" || r == "owner" || r == "admin") rows.emplace_back(id, r);
    }
    for (const auto& [id, r] : rows) {
      json u = user(p, id);
      u["is_self"] = id == me.id;
      u["last_seen"] = presenceOf(p, id);
      // A name or username holding the query, letters compared without case.
      const bool hit = q.empty() || asciiLower(u["name"].get<std::string>()).find(q) != std::string::npos ||
                       (u["username"].is_string() && asciiLower(u["username"].get<std::string>()).find(q) != std::string::npos);
      if (!hit) continue;
      // Checked after the query filter, so the limit counts matches and not the rows examined.
      if (items.size() == limit) break;
      const bool admin = r == "owner" || r == "admin";
      json title = admin && c.titles.contains(id) ? json(c.titles[id]) : json();
      json rights;
      // Only admins get a rights object; the owner and ordinary members get null. Each key is
      // asked of holdsRight instead of being copied from the record, so an admin without recorded
      // rights is listed by the same rule that the routes enforce.
      if (r == "admin") {
        rights = json::object();
        for (const std::string& k : adminRightKeys()) rights[k] = holdsRight(c, id, k);
      }
      items.push_back({{"user", std::move(u)}, {"role", r}, {"title", title}, {"rights", rights}});
    }
    return json{{"items", items}};
  });
  route("PATCH", "/chat/v1/chats/{chat}/members/{user}", [&p](const fake::User& me, Request& req) {
    Chat& c = member(p, me, req);
    const int64_t who = num(req.param("user"));
    const json body = req.objectBody();
    const std::string action = body.value("action", "");
    auto need = [&](const char* right) {
      if (!holdsRight(c, me.id, right)) throw HttpError(403, "没有权限");
    };
    // Handled before the membership check because a ban removes the user from the members; below
    // that check an unban would answer 404.
    if (action == "unban") {
      need("ban_users");
      c.banned.erase(who);
      return json{{"ok", true}, {"action", action}};
    }
    if (!c.members.contains(who)) throw HttpError(404, "不是成员");
    // Stands ahead of all the remaining actions, so the owner cannot be demoted, restricted,
    // kicked or banned through this route.
    if (c.members[who] == "owner") throw HttpError(403, "不能对群主这样做");
    if (action == "promote" || action == "demote") {
      need("add_admins");
      // Rights and title go together with the role. Left behind, they would come back into force
      // if the member were made an admin again by a change to the role alone.
      if (action == "demote") {
        c.members[who] = "member";
        c.rights.erase(who);
        c.titles.erase(who);
      } else {
        json rights = json::object();
        // Held in a named variable because items() refers to the json it is called on; calling it
        // on the temporary from value() would leave the loop reading a destroyed object.
        const json asked = body.value("rights", json::object());
        // The rights are collected in a local object first, so one refused right leaves the
        // member's role, rights and title untouched. Values other than true count as off, and
        // switching a right off does not require holding it.
        for (const auto& [k, v] : asked.items()) {
          const bool on = v.is_boolean() && v.get<bool>();
          // An admin grants only the rights they hold themself.
          if (on && !holdsRight(c, me.id, k)) throw HttpError(403, "只能授予自己拥有的权限");
          rights[k] = on;
        }
        c.members[who] = "admin";
        c.rights[who] = rights;
        c.titles[who] = body.value("title", "");
        // An admin is not kept from writing, so promoting a restricted member lifts the silence.
        c.silenced.erase(who);
      }
    } else if (action == "restrict" || action == "unrestrict") {
      need("ban_users");
      if (c.type != "group") throw HttpError(422, "只有群可以限制成员");
      if (c.members[who] == "admin") throw HttpError(403, "不能限制管理员");
      if (action == "restrict") {
        // A restriction is three records that change together: the role shown in the list, the
        // permissions with their end, and the silenced entry that stops the member from writing.
        // The unrestrict branch takes back all three.
        c.members[who] = "restricted";
        c.restrictions[who] = {{"perms", body.value("perms", json::object())}, {"until", body.value("until", json())}};
        c.silenced.insert(who);
      } else {
        c.members[who] = "member";
        c.restrictions.erase(who);
        c.silenced.erase(who);
      }
    } else if (action == "kick" || action == "ban") {
      need("ban_users");
      // Kick and ban share the removal. A ban also records the user in the chat's banned set,
      // which feeds the "banned" list until an unban.
      c.members.erase(who);
      c.rights.erase(who);
      c.titles.erase(who);
      c.silenced.erase(who);
      if (action == "ban") c.banned.insert(who);
    } else {
      throw HttpError(422, "未知操作");
    }
    return json{{"ok", true}, {"action", action}};
  });
  route("POST", "/chat/v1/chats/{chat}/members", [&p](const fake::User& me, Request& req) {
    Chat& c = allowed(p, me, req, "invite_users");
    json skipped = json::array();
    for (const auto& id : req.objectBody().value("user_ids", json::array())) {
      const int64_t uid = id.get<int64_t>();
      // emplace leaves an existing entry alone, so adding someone who is already an admin does not
      // turn them into a plain member.
      if (p.findUser(uid) && !chatModel(p).users[uid].refusesDirectAdd) c.members.emplace(uid, "member");
      else skipped.push_back(id);
    }
    return json{{"skipped", skipped}};
  });
  route("POST", "/chat/v1/chats/{chat}/transfer", [&p](const fake::User& me, Request& req) {
    Chat& c = member(p, me, req);
    const int64_t to = req.objectBody().value("user_id", int64_t{0});
    // A body without user_id gives 0, which fails the membership test like any other outsider and
    // answers 403.
    if (c.members[me.id] != "owner" || !c.members.contains(to) || to == me.id) throw HttpError(403, "不能转让");
    c.members[me.id] = "admin";
    // By the rule in Chat, an admin with no recorded rights holds every right. Erasing the record
    // therefore leaves the former owner a full admin.
    c.rights.erase(me.id);
    c.members[to] = "owner";
    c.rights.erase(to);
    // The new owner may have been a restricted member; without this they would own the chat and
    // still be unable to write.
    c.silenced.erase(to);
    return ok();
  });
  route("GET", "/chat/v1/chats/{chat}/invites", [&p](const fake::User& me, Request& req) {
    Chat& c = allowed(p, me, req, "invite_users");
    json items = json::array();
    for (const auto& i : extra(p).invites[c.id]) items.push_back(i);
    return json{{"items", items}};
  });
  route("POST", "/chat/v1/chats/{chat}/invites", [&p](const fake::User& me, Request& req) {
    Chat& c = allowed(p, me, req, "invite_users");
    const json body = req.objectBody();
    // Built on the platform's id counter, so a generated code does not repeat and findInvite can
    // search by code alone.
    const std::string code = "inv" + std::to_string(p.nextId());
    // A chat's first link is its primary one.
    const bool primary = extra(p).invites[c.id].empty();
    json link = {{"code", code}, {"url", p.origin() + "/join/" + code}, {"title", body.value("title", "")}, {"is_primary", primary},
                 {"revoked", false}, {"usage_count", 0}, {"usage_limit", body.value("usage_limit", json())},
                 {"requires_approval", body.value("requires_approval", false)}, {"expire_at", body.value("expire_at", json())},
                 {"chat_id", c.id}};
    extra(p).invites[c.id].push_back(link);
    return link;
  });
  route("DELETE", "/chat/v1/chats/{chat}/invites/{invite}", [&p](const fake::User& me, Request& req) {
    // Only the id is needed afterwards, because the links are kept in Extra by chat and not in the
    // Chat itself.
    const int64_t chatId = allowed(p, me, req, "invite_users").id;
    auto& links = extra(p).invites[chatId];
    for (auto& link : links)
      if (link["code"] == req.param("invite")) {
        link["revoked"] = true;
        // The primary link is replaced by a fresh one.
        if (link.value("is_primary", false)) {
          // Cleared before the push_back below, which may move the vector's elements and leave
          // `link` and the loop's iterators dangling. For the same reason the handler returns
          // straight after this block. Exactly one of the two links stays primary.
          link["is_primary"] = false;
          const std::string code = "inv" + std::to_string(p.nextId());
          links.push_back({{"code", code}, {"url", p.origin() + "/join/" + code}, {"title", ""}, {"is_primary", true},
                           {"revoked", false}, {"usage_count", 0}, {"usage_limit", nullptr}, {"requires_approval", false},
                           {"expire_at", nullptr}, {"chat_id", chatId}});
        }
        return ok();
      }
    throw HttpError(404, "链接不存在");
  });
  route("GET", "/chat/v1/chats/{chat}/join-requests", [&p](const fake::User& me, Request& req) {
    json items = json::array();
    for (const auto& [id, about] : allowed(p, me, req, "invite_users").joinRequests)
      items.push_back({{"user", user(p, id)}, {"about", about}});
    return json{{"items", items}};
  });
  route("POST", "/chat/v1/chats/{chat}/join-requests/{user}", [&p](const fake::User& me, Request& req) {
    Chat& c = allowed(p, me, req, "invite_users");
    const int64_t who = num(req.param("user"));
    // Taking the request out is also the test that it exists. It is gone whether it is approved or
    // declined, so a second answer to the same request gets 404.
    if (!c.joinRequests.erase(who)) throw HttpError(404, "申请不存在");
    if (req.objectBody().value("approve", false)) c.members.emplace(who, "member");
    return ok();
  });
  // Searches the links of every chat, since the caller has only the code. A revoked link gives the
  // same error as an unknown one. The handlers copy this lambda because it is local to the
  // installer.
  auto findInvite = [&p](const std::string& code) -> json& {
    for (auto& [chat, links] : extra(p).invites)
      for (auto& link : links)
        if (link["code"] == code && !link["revoked"].get<bool>()) return link;
    throw HttpError(404, "邀请链接无效");
  };
  route("GET", "/chat/v1/join/{code}", [&p, findInvite](const fake::User& me, Request& req) {
    json& link = findInvite(req.param("code"));
    Chat& c = chatModel(p).chats.at(link["chat_id"].get<int64_t>());
    return json{{"chat", chatCard(c)}, {"is_member", c.members.contains(me.id)},
                {"requires_approval", link["requires_approval"]}};
  });
  route("POST", "/chat/v1/join/{code}", [&p, findInvite](const fake::User& me, Request& req) {
    json& link = findInvite(req.param("code"));
    if (link["requires_approval"].get<bool>()) return json{{"status", "requested"}};
    // emplace keeps the role of someone who is already in, so an owner opening their own link
    // stays the owner.
    chatModel(p).chats.at(link["chat_id"].get<int64_t>()).members.emplace(me.id, "member");
    return json{{"status", "joined"}};
  });
  route("POST", "/chat/v1/chats/{chat}/join", [&p](const fake::User& me, Request& req) {
    auto it = chatModel(p).chats.find(num(req.param("chat")));
    // A chat without a username cannot be joined by id: it answers as if it did not exist, and an
    // invite link is the way in.
    if (it == chatModel(p).chats.end() || it->second.username.is_null()) throw HttpError(404, "会话不存在");
    if (extra(p).banned.contains({it->first, me.id})) throw HttpError(403, "你已被移出,不能再加入");
    it->second.members.emplace(me.id, "member");
    return ok();
  });
}

// Registers the routes on stored messages: forwarding, reactions, callbacks, polls, search within
// a chat, scheduled messages and reports.
void installMessages(fake::FakePlatform& p) {
  auto route = [&p](const char* method, const char* path, Simple fn) {
    p.route(method, path, [&p, fn](Request& req) { return Reply::json(fn(p.requireUser(req), req)); });
  };
  // Returns the stored message itself, not a copy, which is what lets the poll routes change it in
  // place. A missing chat, a chat the caller is not in and an unknown seq all end in 404.
  auto message = [&p](const fake::User& me, Request& req) -> json& {
    Chat& c = member(p, me, req);
    auto it = c.messages.find(num(req.param("seq")));
    if (it == c.messages.end()) throw HttpError(404, "消息不存在");
    return it->second;
  };
  route("POST", "/chat/v1/chats/{chat}/messages/forward", [&p](const fake::User& me, Request& req) {
    Chat& from = member(p, me, req);
    const json body = req.objectBody();
    for (const auto& to : body.value("to_chat_ids", json::array())) {
      auto it = chatModel(p).chats.find(to.get<int64_t>());
      // Checked target by target, so copies already posted to earlier targets stay when a later
      // one is refused.
      if (it == chatModel(p).chats.end() || !it->second.members.contains(me.id)) throw HttpError(403, "不能转发到这个会话");
      for (const auto& s : body.value("seqs", json::array())) {
        // Seqs that are no longer in the source chat are passed over, and the rest of the request
        // still goes through.
        if (!from.messages.contains(s.get<int64_t>())) continue;
        json copy = from.messages[s.get<int64_t>()];
        // The random_id belongs to the original send and is dropped so that the copy is not taken
        // for the same one.
        copy.erase("random_id");
        copy["forward"] = {{"chat_id", from.id}, {"seq", s}};
        postMessage(p, it->first, me.id, copy);
      }
    }
    return ok();
  });
  route("GET", "/chat/v1/chats/{chat}/messages/{seq}/reactions", [&p, message](const fake::User& me, Request& req) {
    json items = json::array();
    for (const auto& r : message(me, req).value("reactions", json::array()))
      if (r.value("me", false)) items.push_back({{"user", user(p, me.id)}, {"emoji", r["emoji"]}});
    return json{{"items", items}};
  });
  route("GET", "/chat/v1/chats/{chat}/messages/{seq}/readers", [message](const fake::User& me, Request& req) {
    // The result is discarded; the call is there for its 404 on a missing chat or message.
    message(me, req);
    return json{{"items", json::array()}};
  });
  // Scripted answers by callback data; any other data is echoed as a notice.
  route("POST", "/chat/v1/chats/{chat}/messages/{seq}/callback", [&p, message](const fake::User& me, Request& req) {
    message(me, req);
    // Kept as json, since the data may be something other than a string. Such a value skips the
    // scripted answers and is echoed as it came.
    const json data = req.objectBody().value("data", json(""));
    if (data.is_string()) {
      if (auto it = extra(p).callbackAnswers.find(data.get<std::string>()); it != extra(p).callbackAnswers.end()) return it->second;
    }
    return json{{"answered", true}, {"text", data}, {"show_alert", false}, {"url", nullptr}};
  });
  // A chat with a bot of its own answers that bot; others the model's list.
  route("GET", "/chat/v1/chats/{chat}/bot-info", [&p](const fake::User& me, Request& req) {
    const Chat& c = member(p, me, req);
    auto it = extra(p).botsOf.find(c.id);
    return json{{"bots", it != extra(p).botsOf.end() ? it->second : json(chatModel(p).bots)}};
  });
  // Builds the handler for both poll routes; `close` is fixed at installation and selects the
  // branch.
  auto pollAction = [&p, message](bool close) {
    return [&p, message, close](const fake::User& me, Request& req) {
      json& msg = message(me, req);
      if (!msg.contains("poll")) throw HttpError(422, "不是投票");
      Chat& c = member(p, me, req);
      if (close) {
        // The poll's sender may close it whatever their role; anyone else needs to be the owner or
        // an admin.
        const bool mine = msg.value("sender", json::object()).value("id", int64_t{0}) == me.id;
        const std::string role = c.members.count(me.id) ? c.members.at(me.id) : "";
        if (!mine && role != "owner" && role != "admin") throw HttpError(403, "只有发起人和管理员能截止投票");
        // From here on votePoll answers 409. The counts and recorded votes stay, so the results
        // remain readable.
        msg["poll"]["closed"] = true;
        return msg;
      }
      // Votes by user are kept outside the message, keyed by chat and seq, because the message
      // goes out to all members and would reveal who chose what.
      auto& votes = chatModel(p).pollVotes[{c.id, msg.value("seq", int64_t{0})}];
      const json body = req.objectBody();
      msg["poll"]["my_votes"] = votePoll(msg["poll"], votes[me.id], body.value("options", json()));
      return msg;
    };
  };
  route("POST", "/chat/v1/chats/{chat}/polls/{seq}/vote", pollAction(false));
  route("POST", "/chat/v1/chats/{chat}/polls/{seq}/close", pollAction(true));
  // Who voted for what: public polls only, by option in option order.
  route("GET", "/chat/v1/chats/{chat}/polls/{seq}/voters", [&p](const fake::User& me, Request& req) {
    Chat& c = member(p, me, req);
    const int64_t seq = num(req.param("seq"));
    auto it = c.messages.find(seq);
    if (it == c.messages.end() || !it->second.value("poll", json()).is_object()) throw HttpError(404, "投票不存在");
    const json& poll = it->second["poll"];
    // A poll that does not say whether it is anonymous is treated as anonymous, so names come out
    // only for polls explicitly marked public.
    if (poll.value("anonymous", true)) throw HttpError(403, "这是匿名投票");
    std::map<int64_t, json> byOption;
    // Each voter is filed under every option they chose, and the map yields the options in
    // ascending order. An option nobody chose has no entry in the answer.
    for (const auto& [voter, votes] : chatModel(p).pollVotes[{c.id, seq}])
      if (votes.is_array())
        for (const json& o : votes) {
          json& list = byOption[o.get<int64_t>()];
          if (list.is_null()) list = json::array();
          list.push_back(user(p, voter));
        }
    json options = json::array();
    for (auto& [index, voters] : byOption) options.push_back({{"index", index}, {"voters", voters}});
    return json{{"options", options}};
  });
  route("GET", "/chat/v1/chats/{chat}/search", [&p](const fake::User& me, Request& req) {
    const std::string q = req.queryValue("q").value_or("");
    const std::string kind = req.queryValue("kind").value_or("");
    json items = json::array();
    // Without a kind the whole chat is searched in seq order, oldest first, and returned in one
    // page. An empty query matches every message, since find("") succeeds at position 0.
    if (kind.empty()) {
      for (const auto& [seq, msg] : member(p, me, req).messages)
        if (msg.value("text", "").find(q) != std::string::npos) items.push_back(msg);
      return json{{"items", items}, {"has_more", false}};
    }
    // By kind: newest first, pages of 30 before a seq.
    const std::optional<std::string> before = req.queryValue("before");
    // Without "before" the bound is the largest int64, which lets every seq through.
    const int64_t below = before ? num(*before) : std::numeric_limits<int64_t>::max();
    bool more = false;
    const auto& messages = member(p, me, req).messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      const json& msg = it->second;
      if (it->first >= below || !matchesKind(msg, kind) || msg.value("text", "").find(q) == std::string::npos) continue;
      // Reached by a further match when the page is already full, so has_more is true only if
      // something is left: 30 matches give one full page and false, 31 give 30 and true.
      if (items.size() == kSearchPage) {
        more = true;
        break;
      }
      items.push_back(msg);
    }
    return json{{"items", items}, {"has_more", more}};
  });
  route("POST", "/chat/v1/chats/{chat}/scheduled", [&p](const fake::User& me, Request& req) {
    Chat& c = member(p, me, req);
    json body = req.objectBody();
    if (!body.value("send_at", json()).is_string()) throw HttpError(422, "send_at is required");
    // The whole body is kept as the payload, so send-now can post it later with the fields it was
    // given.
    json item = {{"id", p.nextId()}, {"send_at", body["send_at"]}, {"payload", body}};
    extra(p).scheduled[c.id].push_back(item);
    return item;
  });
  route("GET", "/chat/v1/chats/{chat}/scheduled", [&p](const fake::User& me, Request& req) {
    json items = json::array();
    for (const auto& s : extra(p).scheduled[member(p, me, req).id]) items.push_back(s);
    return json{{"items", items}};
  });
  // Cancelling and sending at once differ only in what happens after the entry is removed, so one
  // builder serves both routes.
  auto scheduledAction = [&p](bool sendNow) {
    return [&p, sendNow](const fake::User& me, Request& req) {
      auto& list = extra(p).scheduled[member(p, me, req).id];
      const int64_t id = num(req.param("scheduled"));
      for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)["id"] != id) continue;
        // Copied out first because the erase on the next line destroys the entry it belongs to.
        // The iterator is invalid after that too, hence the return inside the loop.
        json payload = (*it)["payload"];
        list.erase(it);
        if (sendNow) postMessage(p, num(req.param("chat")), me.id, payload);
        return ok();
      }
      throw HttpError(404, "定时消息不存在");
    };
  };
  route("DELETE", "/chat/v1/chats/{chat}/scheduled/{scheduled}", scheduledAction(false));
  route("POST", "/chat/v1/chats/{chat}/scheduled/{scheduled}/send-now", scheduledAction(true));
  route("POST", "/chat/v1/reports", [&p](const fake::User&, Request& req) {
    const json body = req.objectBody();
    const json type = body.value("target_type", json());
    if (!type.is_string()) throw HttpError(422, "target_type is required");
    const auto integer = [&](const char* key) { return body.contains(key) && body[key].is_number_integer(); };
    const std::string t = type.get<std::string>();
    // Each target type needs its own ids; a message report also needs a non-empty list of seqs.
    // The is_array test stands before body["seqs"] because indexing a const json with a missing
    // key is not allowed.
    const bool target = (t == "user" && integer("user_id")) || (t == "chat" && integer("chat_id")) ||
                        (t == "message" && integer("chat_id") && body.value("seqs", json()).is_array() &&
                         !body["seqs"].empty());
    if (!target) throw HttpError(422, "举报对象不对");
    // value() checks presence and type first, so the lookup by key in the second half runs only
    // when the code is there and is a string.
    if (!body.value("reason_code", json()).is_string() || !knownReason(body["reason_code"])) throw HttpError(422, "举报原因不对");
    if (!body.value("note", json()).is_string()) throw HttpError(422, "note is required");
    // Stored exactly as received, so that a test can read the whole body back through reports().
    extra(p).reports.push_back(body);
    return ok();
  });
}

// The user's social profile, made on first use; the card link is the server's choice.
json& socialProfile(fake::FakePlatform& p, const fake::User& me) {
  json& prof = extra(p).profiles[me.id];
  if (prof.is_null()) {
    prof = {{"name", me.name}, {"avatar", ""}, {"bio", ""}, {"username", nullptr}, {"username_next_change_at", nullptr},
            {"link", ""}, {"privacy", json::object()}, {"notify", json::object()}};
  }
  // The username has its home in UserLog. The profile's copy and the link are derived again on
  // each call, so callers should get the profile through here after changing the name.
  const std::string& name = chatModel(p).users[me.id].username;
  prof["username"] = name.empty() ? json() : json(name);
  // The server chooses the card link: the public id while there is no name to find.
  const bool hidden = name.empty() || prof["privacy"].value("username_search", "") == "nobody";
  // A user with id 7 gets a path ending in /u/u7 while they have no name or hide it from search,
  // and one ending in /@spicy_eater otherwise. The resolve-id route understands the "u7" form.
  prof["link"] = "https://web.test" + (hidden ? "/u/u" + std::to_string(me.id) : "/@" + name);
  return prof;
}

void installSocial(fake::FakePlatform& p) {
  auto route = [&p](const char* method, const char* path, Simple fn) {
    p.route(method, path, [&p, fn](Request& req) { return Reply::json(fn(p.requireUser(req), req)); });
  };
  auto profile = [&p](const fake::User& me) -> json& { return socialProfile(p, me); };
  route("GET", "/social/v1/me", [profile](const fake::User& me, Request&) { return profile(me); });
  route("PATCH", "/social/v1/me", [&p, profile](const fake::User& me, Request& req) {
    // Tests set this flag to make the save fail; it is checked before the profile is touched.
    if (p.model<area_chat_extras::Model>().patchMeRefused) throw HttpError(500, "设置没保存上");
    json& prof = profile(me);
    const json changes = req.objectBody();
    // Objects are merged one level deep and other values replaced. Sending {"privacy": {"calls":
    // "nobody"}} changes that one key and leaves the other privacy settings as they were.
    for (const auto& [k, v] : changes.items()) {
      if (v.is_object()) for (const auto& [k2, v2] : v.items()) prof[k][k2] = v2;
      else prof[k] = v;
    }
    // Other devices of the account learn of the inbox settings.
    if (changes.contains("notify")) area_chat::userEvent(p, me.id, "settings", {{"notify", prof["notify"]}});
    return prof;
  });
  route("GET", "/social/v1/users/{user}", [&p](const fake::User& me, Request& req) {
    return userFor(p, me.id, num(req.param("user")));
  });
  // On the video area's follow graph.
  route("GET", "/social/v1/users/{user}/follow-stats", [&p](const fake::User& me, Request& req) {
    // The id is validated by the user() call below, so statistics for an unknown user answer 404
    // instead of zeros.
    const int64_t id = num(req.param("user"));
    user(p, id);
    // Pairs are (follower, followed), so the first element matching the user counts towards
    // "following" and the second towards "fans".
    const auto& follows = p.model<area_video::Model>().follows;
    int64_t following = 0, fans = 0;
    for (const auto& [a, b] : follows) {
      if (a == id) ++following;
      if (b == id) ++fans;
    }
    return json{{"following", following}, {"fans", fans}, {"follows_you", follows.contains({id, me.id})},
                {"followed", follows.contains({me.id, id})}};
  });
  const auto follow = [&p](bool on) {
    return [&p, on](const fake::User& me, Request& req) {
      const int64_t id = num(req.param("user"));
      user(p, id);
      if (id == me.id) throw HttpError(422, "不能关注自己");
      // The pairs form a set, which makes both verbs repeatable: following twice leaves one pair,
      // and unfollowing someone not followed changes nothing.
      auto& follows = p.model<area_video::Model>().follows;
      if (on) follows.insert({me.id, id});
      else follows.erase({me.id, id});
      // Counted after the change, so the number already reflects the caller's own follow or
      // unfollow.
      const int64_t fans = std::count_if(follows.begin(), follows.end(), [id](const auto& f) { return f.second == id; });
      return json{{"followed", on}, {"fans", fans}};
    };
  };
  route("POST", "/social/v1/users/{user}/follow", follow(true));
  route("DELETE", "/social/v1/users/{user}/follow", follow(false));
  route("GET", "/social/v1/me/tags-badges", [&p](const fake::User& me, Request&) { return tagsBadgesOf(p, me.id); });
  route("PATCH", "/social/v1/me/tags-badges", [&p](const fake::User& me, Request& req) {
    const json body = req.objectBody();
    json& card = extra(p).cards[me.id];
    if (!card.is_object()) card = json::object();
    // The list is checked in full before it is stored, so one bad tag leaves the old tags in
    // place. Sending an empty list is allowed and clears them.
    if (body.contains("tags")) {
      if (!body["tags"].is_array()) throw HttpError(422, "tags must be a list");
      if (static_cast<int64_t>(body["tags"].size()) > kTagsMax) throw HttpError(422, "标签最多 5 个");
      std::set<std::string> seen;
      for (const json& t : body["tags"]) {
        if (!t.is_string() || t.get<std::string>().empty()) throw HttpError(422, "标签不能为空");
        // Length is measured in UTF-16 units, so eight Chinese characters fit although they take
        // 24 bytes in UTF-8.
        if (static_cast<int64_t>(utf16Units(t.get<std::string>())) > kTagMaxLen) throw HttpError(422, "每个标签最多 8 个字");
        // Compared without letter case, so "Spicy" and "spicy" clash, but stored as the user wrote
        // them.
        if (!seen.insert(caseless(t.get<std::string>())).second) throw HttpError(422, "标签重复了");
      }
      card["tags"] = body["tags"];
    }
    if (body.contains("tags_hidden")) card["tags_hidden"] = body.value("tags_hidden", false);
    // An object of badge key to hidden flag. Keys that match no badge, and badges not yet earned,
    // are passed over silently; a value that is not true shows the badge.
    if (body.contains("hidden_badges")) {
      for (const auto& [key, hidden] : body["hidden_badges"].items())
        for (json& b : card["badges"])
          if (b.value("key", "") == key && b.value("earned", true)) b["hidden"] = hidden.is_boolean() && hidden.get<bool>();
    }
    return tagsBadgesOf(p, me.id);
  });
  route("GET", "/social/v1/contacts", [&p](const fake::User& me, Request&) {
    json items = json::array();
    for (int64_t id : chatModel(p).users[me.id].contacts) items.push_back(userFor(p, me.id, id));
    return json{{"items", items}};
  });
  route("POST", "/social/v1/contacts", [&p](const fake::User& me, Request& req) {
    const json body = req.objectBody();
    const int64_t id = body.value("user_id", int64_t{0});
    // Throws 404 for an unknown user before the contact and alias are recorded.
    json u = user(p, id);
    chatModel(p).users[me.id].contacts.insert(id);
    // Posting an existing contact again is how an alias is changed; a body without one resets it
    // to empty.
    extra(p).aliases[{me.id, id}] = body.value("alias", "");
    return userFor(p, me.id, id);
  });
  route("DELETE", "/social/v1/contacts/{user}", [&p](const fake::User& me, Request& req) {
    chatModel(p).users[me.id].contacts.erase(num(req.param("user")));
    return ok();
  });
  // A user found by phone unless their privacy hides them from the asker.
  route("POST", "/social/v1/find-by-phone", [&p](const fake::User& me, Request& req) {
    const std::string phone = req.objectBody().value("phone", "");
    const fake::User* u = p.userByPhone(phone);
    if (u) {
      // "contacts" refers to the contacts of the person being looked up: the asker has to be on
      // that person's list, not the other way round. Without a setting anyone may find them.
      const std::string rule = socialProfile(p, *u)["privacy"].value("phone_search", "everyone");
      const bool allowed = rule == "everyone" || (rule == "contacts" && chatModel(p).users[u->id].contacts.contains(me.id));
      if (allowed) return userFor(p, me.id, u->id);
    }
    // Reached both for an unknown number and for a user who hides from the asker, so the answer
    // does not tell which it was.
    throw HttpError(404, "没有找到这个手机号的用户");
  });
  route("GET", "/social/v1/blocks", [&p](const fake::User& me, Request&) {
    json items = json::array();
    for (int64_t id : chatModel(p).users[me.id].blocks) items.push_back(userFor(p, me.id, id));
    return json{{"items", items}};
  });
  route("POST", "/social/v1/blocks", [&p](const fake::User& me, Request& req) {
    const int64_t id = req.objectBody().value("user_id", int64_t{0});
    user(p, id);
    chatModel(p).users[me.id].blocks.insert(id);
    return ok();
  });
  route("DELETE", "/social/v1/blocks/{user}", [&p](const fake::User& me, Request& req) {
    // Unlike removing a contact, lifting a block that does not exist is an error.
    if (!chatModel(p).users[me.id].blocks.erase(num(req.param("user")))) throw HttpError(404, "没有拉黑这个人");
    return ok();
  });
  route("GET", "/social/v1/resolve/{username}", [&p](const fake::User& me, Request& req) {
    const std::string name = req.param("username");
    // Users are tried before chats, so a name held by both resolves to the user. The match is
    // exact, including letter case.
    for (auto& [id, log] : chatModel(p).users)
      if (log.username == name) return json{{"type", "user"}, {"user", userFor(p, me.id, id)}};
    for (auto& [id, c] : chatModel(p).chats)
      if (c.username == name) return json{{"type", "chat"}, {"chat", publicCard(p, c, me.id)}};
    throw HttpError(404, "没有这个用户名");
  });
  // A card's public id, or the "u<id>" the server puts in links of users without one.
  route("GET", "/social/v1/resolve-id/{public}", [&p](const fake::User& me, Request& req) {
    const std::string id = req.param("public");
    for (const auto& [uid, card] : extra(p).cards)
      if (card.is_object() && card.value("public_id", json()) == json(id)) return json{{"user", userFor(p, me.id, uid)}};
    // Comes after the search through the cards, so a custom public id starting with "u" is found
    // first. For the rest, "u7" is cut to "7" and num() turns away anything that is not a number.
    if (id.size() < 2 || id[0] != 'u') throw HttpError(404, "没有这个号码");
    return json{{"user", userFor(p, me.id, num(id.substr(1)))}};
  });
  // Answers the profile; a change other than of letter case locks the next for a year.
  route("PUT", "/social/v1/me/username", [&p, profile](const fake::User& me, Request& req) {
    const std::string name = req.objectBody().value("username", "");
    // The user's own name is left out of the check so that they can change its letter case. An
    // empty name clears the username and cannot clash with the many users who have none.
    for (auto& [id, log] : chatModel(p).users)
      if (id != me.id && !name.empty() && caseless(log.username) == caseless(name)) throw HttpError(409, "用户名已被占用");
    std::string& mine = chatModel(p).users[me.id].username;
    json& prof = profile(me);
    // Has to run before `mine` is overwritten, since it compares the old name with the new one.
    // Going from "Chef" to "chef" does not start the year's wait.
    if (caseless(mine) != caseless(name))
      prof["username_next_change_at"] = fake::stamp(365 * 24 * 60);
    mine = name;
    // Fetched again, not returned from `prof` as it stood, so that the username and link are
    // rebuilt from the new name.
    return profile(me);
  });
  route("GET", "/social/v1/username-check", [&p](const fake::User& me, Request& req) {
    const std::string name = req.queryValue("u").value_or("");
    if (name.size() < 5) return json{{"ok", false}, {"reason", "至少 5 个字符"}};
    for (auto& [id, log] : chatModel(p).users)
      if (id != me.id && caseless(log.username) == caseless(name)) return json{{"ok", false}, {"reason", "已被占用"}};
    return json{{"ok", true}, {"reason", nullptr}};
  });
  route("GET", "/social/v1/me/sanctions", [&p](const fake::User& me, Request&) {
    json active = json::array(), history = json::array();
    for (const json& s : extra(p).sanctions[me.id]) (s.value("status", "") == "active" ? active : history).push_back(s);
    return json{{"active", active}, {"history", history}};
  });
  // Only the user's own sanction, only when it allows an appeal, and once.
  route("POST", "/social/v1/sanctions/{sanction}/appeal", [&p](const fake::User& me, Request& req) {
    const int64_t id = num(req.param("sanction"));
    // Only the caller's own list is searched, so another user's sanction id answers 404.
    for (json& s : extra(p).sanctions[me.id]) {
      if (s.value("id", int64_t{0}) != id) continue;
      // Tested ahead of can_appeal because filing an appeal switches that off. In the other order
      // a second attempt would get the 403 instead of the 409 that explains it.
      if (s["appeal"].is_object()) throw HttpError(409, "每个处罚只能申诉一次");
      if (!s.value("can_appeal", false)) throw HttpError(403, "这个处罚不能申诉");
      const std::string text = req.objectBody().value("text", "");
      // Counted in UTF-16 units like the tags, so five Chinese characters are enough.
      if (utf16Units(text) < 5) throw HttpError(422, "申诉理由至少 5 个字");
      s["appeal"] = {{"status", "pending"}, {"status_label", "复核中"}, {"note", ""}, {"text", text}};
      s["can_appeal"] = false;
      return s;
    }
    throw HttpError(404, "处罚不存在");
  });
}

// Registers folders, the search over all chats and the chat export.
void installLibrary(fake::FakePlatform& p) {
  auto route = [&p](const char* method, const char* path, Simple fn) {
    p.route(method, path, [&p, fn](Request& req) { return Reply::json(fn(p.requireUser(req), req)); });
  };
  route("GET", "/chat/v1/folders", [&p](const fake::User& me, Request&) {
    json& list = extra(p).folders[me.id];
    return json{{"items", list.is_null() ? json::array() : list}};
  });
  route("PUT", "/chat/v1/folders", [&p](const fake::User& me, Request& req) {
    json items = json::array();
    // The sent list replaces the old one whole, so a folder left out is deleted. One without an id
    // is new: it is given an id and keeps its title and rules only. One with an id is stored as it
    // came.
    for (json f : req.objectBody().value("items", json::array())) {
      if (!f.contains("id")) f = json{{"id", p.nextId()}, {"title", f.value("title", "")}, {"rules", f.value("rules", json::object())}};
      items.push_back(f);
    }
    extra(p).folders[me.id] = items;
    return json{{"items", items}};
  });
  route("GET", "/chat/v1/search", [&p](const fake::User& me, Request& req) {
    const std::string q = req.queryValue("q").value_or("");
    const auto holds = [&q](const std::string& text) { return text.find(q) != std::string::npos; };
    // The presence of "tab" picks between two answers: without it, short lists of chats, users and
    // messages together; with it, a single kind in pages.
    if (!req.hasQuery("tab")) {
      json chats = json::array(), messages = json::array(), users = json::array();
      if (q.empty()) return json{{"chats", chats}, {"users", users}, {"messages", messages}};
      for (auto& [id, c] : chatModel(p).chats) {
        const bool mine = c.members.contains(me.id);
        // An outsider can find a chat that has a username, unless it is a private one. Its
        // messages stay out of their results, as the check on `mine` below skips them.
        const bool open = !c.username.is_null() && c.type != "private";
        if ((mine || open) && holds(c.title)) chats.push_back(mine ? chatCard(c) : publicCard(p, c, me.id));
        if (!mine) continue;
        for (auto& [seq, m] : c.messages)
          if (holds(m.value("text", ""))) messages.push_back({{"chat", chatCard(c)}, {"message", m}});
      }
      // Goes through the users that have a UserLog. An id there need not belong to a known user,
      // so findUser is tested before its name is read.
      for (const auto& [id, log] : chatModel(p).users) {
        const fake::User* u = p.findUser(id);
        if (!u || id == me.id) continue;
        if (holds(u->name) || (!log.username.empty() && holds(log.username))) users.push_back(userFor(p, me.id, id));
      }
      return json{{"chats", chats}, {"users", users}, {"messages", messages}};
    }
    // One kind, newest first, in pages before an item's id (a message's is chat × 10⁶ + seq).
    const std::string tab = req.queryValue("tab").value_or("");
    // The requested size is held between 1 and 50, so limit=0 gives one item and limit=500 gives
    // fifty.
    const int64_t limit = std::clamp<int64_t>(num(req.queryValue("limit").value_or("30")), 1, 50);
    const std::optional<std::string> beforeText = req.queryValue("before_id");
    const int64_t before = beforeText ? num(*beforeText) : std::numeric_limits<int64_t>::max();
    // Each match is stored with its sort key, which doubles as the page cursor. The tabs differ in
    // how they fill this list; sorting and paging are shared.
    std::vector<std::pair<int64_t, json>> found;
    if (tab == "chats" || tab == "channels") {
      for (auto& [id, c] : chatModel(p).chats) {
        const bool mine = c.members.contains(me.id);
        const bool channel = c.type == "channel";
        // Comparing the two booleans sends channels to the "channels" tab and everything else to
        // "chats". The user's own saved-messages chat appears in neither.
        if ((tab == "channels") != channel || c.type == "saved" || !holds(c.title)) continue;
        if (mine) found.push_back({id, chatCard(c)});
        else if (!c.username.is_null()) found.push_back({id, publicCard(p, c, me.id)});
      }
      if (tab == "chats")
        for (const auto& [id, log] : chatModel(p).users) {
          const fake::User* u = p.findUser(id);
          // People appear under "chats" only when there is a query; an empty one would match every
          // name and list all users.
          if (!u || id == me.id || q.empty() || !holds(u->name)) continue;
          json card = userFor(p, me.id, id);
          card["kind"] = "user";
          found.push_back({id, card});
        }
    } else if (tab == "apps") {
      // Mini-apps have no number of their own, so matching ones are keyed 1, 2, 3 and so on. The
      // numbering depends on the query, so a cursor is meaningful only with the same query text.
      int64_t n = 0;
      for (const auto& [id, card] : extra(p).cards)
        if (card.is_object() && card.value("is_bot", false) && p.findUser(id) && holds(p.findUser(id)->name)) {
          json bot = user(p, id);
          bot["kind"] = "bot";
          found.push_back({id, bot});
        }
      for (const json& app : extra(p).searchApps)
        if (holds(app.value("name", app.value("display_name", "")))) found.push_back({++n, app});
    } else {
      static const std::map<std::string, std::string> kKinds{
          {"media", "photo"}, {"links", "link"}, {"files", "file"}, {"music", "audio"}, {"voice", "voice"}};
      // Translates the tab's name to the kind matchesKind knows. A tab without an entry here, and
      // not handled above, answers 422.
      auto kind = kKinds.find(tab);
      if (kind == kKinds.end()) throw HttpError(422, "tab 不对");
      for (auto& [id, c] : chatModel(p).chats) {
        if (!c.members.contains(me.id)) continue;
        for (auto& [seq, m] : c.messages) {
          const json media = m.value("media", json::array());
          // Lets a file or track be found by the name of its first media item when the message
          // text does not hold the query.
          const bool named = media.is_array() && !media.empty() && media[0].is_object() &&
                             holds(media[0].value("name", ""));
          if (!matchesKind(m, kind->second) || !(holds(m.value("text", "")) || named)) continue;
          // Combines chat and seq into one number: chat 12, seq 34 gives 12000034. Keys stay
          // unique while a chat's seqs are below a million. The order is by chat id first and by
          // seq within a chat.
          found.push_back({id * 1000000 + seq, {{"chat", chatCard(c)}, {"message", m}}});
        }
      }
    }
    // Compares the keys alone, which spares comparing the json items.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    json items = json::array();
    bool more = false;
    json next = nullptr;
    for (const auto& [key, item] : found) {
      // The bound is exclusive, so the item named by the cursor is not repeated. With keys 9, 7, 5
      // and a limit of 2, the first page is 9 and 7 with cursor 7, and the second page is 5.
      if (key >= before) continue;
      if (int64_t(items.size()) == limit) {
        more = true;
        break;
      }
      items.push_back(item);
      next = key;
    }
    // The cursor is the key of the last item returned, and is null when nothing follows.
    return json{{"items", items}, {"has_more", more}, {"next_before_id", more ? next : json()}};
  });
  // A started job packs by itself (packStep) and ends with its archive and "export" event;
  // a test may end one at once through finishExport.
  route("POST", "/chat/v1/export", [&p](const fake::User& me, Request&) {
    json& st = exportOf(p, me.id);
    if (st.value("state", "") == "running") throw HttpError(409, "已经在导出了");
    const json& last = st["last"];
    // A text comparison, which relies on fake::stamp giving strings whose alphabetical order is
    // their order in time. Without an earlier archive, or without next_at, the export may start.
    if (last.is_object() && last.value("next_at", "") > fake::stamp()) throw HttpError(429, "24 小时内只能导出一次");
    st["state"] = "running";
    st["progress"] = "0%";
    st["error"] = nullptr;
    // Raising the counter gives this job its number and at the same time disowns any timer left
    // from the previous one.
    packStep(p, me.id, ++extra(p).exportJobs[me.id], 1);
    return json{{"state", "running"}, {"progress", "0%"}};
  });
  route("GET", "/chat/v1/export", [&p](const fake::User& me, Request&) { return exportOf(p, me.id); });
  // The archive the browser fetches: the link alone names it, no sign-in goes with it.
  p.route("GET", "/chat/v1/export/files/{name}", [&p](Request& req) {
    // Looks through every user's latest archive, because the request carries no user. A newer
    // export replaces "last", after which the old name answers 404.
    for (auto& [user, st] : extra(p).exports)
      if (st["last"].is_object() && st["last"].value("name", "") == req.param("name"))
        return Reply::text(200, std::string("PK\x05\x06", 4).append(18, '\0'), "application/zip");
    throw HttpError(404, "文件不存在或已过期");
  });
}

// What someone may see of a chat before joining: the plain card, whether they are in it already,
// and whether they were removed from it.
json publicCard(fake::FakePlatform& p, const Chat& c, int64_t viewer) {
  json card = chatCard(c);
  card["is_member"] = c.members.contains(viewer);
  card["banned"] = extra(p).banned.contains({c.id, viewer});
  return card;
}

}  // namespace

// Adds the routes of this area. The registration on the last line does not call it, as the
// callback given there is empty.
void installAdmin(fake::FakePlatform& p) {
  installChats(p);
  installMessages(p);
  installSocial(p);
  installLibrary(p);
}

namespace {

// A link with a fixed code for the seeds, with the same keys as one made by the invites route. The
// join routes read "revoked", "requires_approval" and "chat_id" without defaults, so these have to
// be present.
json invite(fake::FakePlatform& p, const std::string& code, int64_t chatId, bool approval) {
  return {{"code", code}, {"url", p.origin() + "/join/" + code}, {"title", ""}, {"is_primary", true}, {"revoked", false},
          {"usage_count", 0}, {"usage_limit", nullptr}, {"requires_approval", approval}, {"expire_at", nullptr},
          {"chat_id", chatId}};
}

// "家庭群" with 30 members in every role the pages show (titled admins, a restricted
// member, the banned, a join request, revoked and expiring links); a group of 201; a
// channel the demo user administers without every right.
void seedAdministration(fake::FakePlatform& p, int64_t me) {
  // The family group comes from that seed, so it has to run first. If the group is still not
  // found, the function returns without adding anything.
  p.seedFirst("chat_extras");
  Model& m = chatModel(p);
  int64_t familyId = 0;
  for (auto& [id, c] : m.chats)
    if (c.title == "家庭群") familyId = id;
  if (familyId == 0) return;
  Chat& family = m.chats[familyId];
  // The order matters, as roles are given by index below: 0 and 1 become admins, 2 is restricted,
  // 3 owns the channel, 27 is banned and 28 asks to join.
  const char* names[] = {"大伯", "二姨", "三舅", "小姑", "表哥", "表姐", "堂弟", "堂妹", "外婆", "外公",
                         "舅妈", "姑父", "阿强", "阿珍", "小宝", "小美", "老爸", "老妈", "嫂子", "侄女",
                         "侄子", "小叔", "小婶", "干妈", "干爹", "阿杰", "阿玲", "阿明", "阿芳"};
  std::vector<int64_t> ids;
  int phone = 0;
  for (const char* n : names) {
    // Starting at 1000 keeps the suffix at four digits, so each phone number has eleven digits and
    // differs from the others.
    const int64_t id = p.addUser({0, "1391000" + std::to_string(1000 + phone++), n, "customer"}).id;
    ids.push_back(id);
  }
  // 27 more members: with the owner and two seeded ones, 30.
  for (size_t i = 0; i < 27; ++i) family.members[ids[i]] = "member";
  family.members[ids[0]] = "admin";
  family.titles[ids[0]] = "家长";
  family.rights[ids[0]] = {{"change_info", true}, {"delete_messages", true}, {"ban_users", true}, {"invite_users", true},
                           {"pin_messages", true}, {"add_admins", false}, {"anonymous", false}};
  family.members[ids[1]] = "admin";
  family.titles[ids[1]] = "值班";
  family.rights[ids[1]] = {{"change_info", false}, {"delete_messages", true}, {"ban_users", false}, {"invite_users", true},
                           {"pin_messages", true}, {"add_admins", false}, {"anonymous", false}};
  // Sets the same three records that the restrict action writes, so the seeded member can be
  // released through the unrestrict action.
  family.members[ids[2]] = "restricted";
  family.silenced.insert(ids[2]);
  family.restrictions[ids[2]] = {{"perms", {{"send_messages", false}}}, {"until", nullptr}};
  family.banned.insert(ids[27]);
  family.joinRequests[ids[28]] = "我是小周的同学,想进群";
  // This relative is already in the family group, written straight into its members. The refusal
  // shows when someone tries to add her to another chat: her id comes back as skipped.
  m.users[ids[5]].refusesDirectAdd = true;
  family.about = "一家人的群,周末聚餐在这里约";
  family.settings = {{"slow_mode", 30}, {"join_by_request", true}};
  const std::string code = "FAMILY01";
  extra(p).invites[familyId].push_back(invite(p, code, familyId, false));
  // Revoked links stay in the list the admins see, while joining with this code answers 404.
  json revoked = invite(p, "FAMOLD01", familyId, false);
  revoked["is_primary"] = false;
  revoked["revoked"] = true;
  revoked["usage_count"] = 12;
  extra(p).invites[familyId].push_back(revoked);
  // The one seeded family link that needs approval. It has used 2 of its 10 joins and ends in 7
  // days, given in minutes: 60 × 24 × 7 = 10080.
  json expiring = invite(p, "FAMWEEK1", familyId, true);
  expiring["is_primary"] = false;
  expiring["title"] = "春节聚会";
  expiring["usage_count"] = 2;
  expiring["usage_limit"] = 10;
  expiring["expire_at"] = fake::stamp(60 * 24 * 7);
  extra(p).invites[familyId].push_back(expiring);

  // 201 members: the list shows the first 200.
  std::vector<int64_t> crowd{me};
  // 200 neighbours and the demo user make 201. The members route returns 200 by default, so
  // exactly one is left out. The demo user comes first and so owns the group.
  for (int i = 0; i < 200; ++i)
    crowd.push_back(p.addUser({0, "1392000" + std::to_string(1000 + i), "邻居" + std::to_string(i + 1), "customer"}).id);
  const int64_t big = createChat(p, "group", "小区业主群", crowd);
  postMessage(p, big, crowd[1], {{"kind", "text"}, {"text", "明天停水,大家提前接点水"}}, false);

  const int64_t owner = ids[3];
  const int64_t deals = createChat(p, "channel", "家常菜谱", {owner, me, ids[4], ids[6]});
  // createChat enters everyone after the first as a member, so the admin role, the rights and the
  // title are set afterwards.
  m.chats[deals].members[me] = "admin";
  // add_admins and edit_messages are off, which gives the pages an admin who must see some actions
  // refused.
  m.chats[deals].rights[me] = {{"change_info", true}, {"delete_messages", true}, {"ban_users", true}, {"invite_users", true},
                               {"pin_messages", true}, {"add_admins", false}, {"post_messages", true}, {"edit_messages", false}};
  m.chats[deals].titles[me] = "编辑";
  postMessage(p, deals, owner, {{"kind", "text"}, {"text", "本周菜谱:红烧肉"}}, false);
  extra(p).invites[deals].push_back(invite(p, "RECIPES1", deals, false));
}

// A mute in a resale group, in force and open to appeal (a send there is refused with its
// notice), and a past warning whose appeal was turned down; a finished export a day old.
void seedSanctions(fake::FakePlatform& p, int64_t me, int64_t other) {
  const int64_t resale = createChat(p, "group", "二手闲置群", {other, me});
  postMessage(p, resale, other, {{"kind", "text"}, {"text", "出一台九成新的电饭煲"}}, false);
  // Moves the chat and its message back three days (60 × 72 = 4320 minutes), since they were
  // created a moment ago and would otherwise lead the chat list.
  chatModel(p).chats[resale].createdAt = fake::stamp(-60 * 72);
  for (auto& [seq, msg] : chatModel(p).chats[resale].messages) msg["created_at"] = fake::stamp(-60 * 72);
  json past = {{"action_label", "警告"}, {"status", "expired"}, {"status_label", "已结束"},
               {"reason_code", "R101"}, {"reason_label", "广告引流"}, {"note", "在群里反复发外部购物链接"},
               {"until", fake::stamp(-60 * 24 * 30)}, {"can_appeal", false},
               {"appeal", {{"status", "rejected"}, {"status_label", "维持原处罚"}, {"note", "链接确为引流,处理无误"}}}};
  // The old warning is added before the mute because addSanction puts each entry at the front,
  // which leaves the mute first.
  addSanction(p, me, past);
  json mute = {{"action_label", "禁言"}, {"duration", "7 天"}, {"status", "active"}, {"status_label", "生效中"},
               {"reason_code", "R203"}, {"reason_label", "辱骂他人"}, {"note", "多次用侮辱性的话回复其他成员"},
               {"chat_id", resale}, {"until", fake::stamp(60 * 24 * 7)}, {"can_appeal", true}};
  // The id is copied out of the entry at once; the reference addSanction returns would not survive
  // another insertion for this user.
  const int64_t id = addSanction(p, me, mute)["id"];
  // Links the refused send to the sanction, so that a client can go from the notice to the appeal
  // by sanction_id.
  chatModel(p).sendRefusals[{resale, me}] = {
      {"error", "sanctioned"}, {"message", "你在这个群被禁言 7 天"}, {"sanction_id", id}, {"can_appeal", true}};
  json& st = exportOf(p, me);
  // Replaces the whole status. next_at lies an hour in the past, so the demo user can start a new
  // export straight away while the old archive is still offered.
  st = {{"state", "done"}, {"progress", nullptr}, {"error", nullptr},
        {"last", {{"name", "corvane-chat-export-20261218.zip"}, {"size", 318767104},
                  {"summary", {{"chats", 18}, {"messages", 5236}, {"media", 342}, {"videos", 0}}},
                  {"url", "/chat/v1/export/files/corvane-chat-export-20261218.zip"}, {"next_at", fake::stamp(-60)}}}};
}

// The demo user's bot with commands, a keyboard and scripted answers; public chats by
// username; invite links to a chat the user is in, one that lets anyone in and one that
// needs approval.
void seedAdmin(fake::FakePlatform& p) {
  // The demo user is made by that seed, so it has to run before demoUser is asked for the id.
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  Model& m = chatModel(p);
  const int64_t bot = p.addUser({0, "13900000021", "点餐助手", "customer"}).id;
  const int64_t chef = p.addUser({0, "13900000022", "王师傅", "customer"}).id;
  m.users[bot].username = "order_helper_bot";
  m.users[chef].username = "chef_wang";

  const int64_t botChat = createChat(p, "private", "点餐助手", {me, bot});
  // Stored for this chat only; other chats keep answering with the model's shared list.
  extra(p).botsOf[botChat] = json::array(
      {{{"user_id", bot}, {"name", "点餐助手"}, {"username", "order_helper_bot"}, {"about", "帮你点餐、查优惠"},
        {"description", "发送 /menu 看今天的菜单"},
        {"commands", {{{"command", "start"}, {"description", "开始"}}, {{"command", "menu"}, {"description", "今日菜单"}},
                      {{"command", "deals"}, {"description", "优惠活动"}}}},
        {"menu_button", {{"type", "commands"}}}}});
  // The callback buttons use the data strings scripted below, and the others carry a url or a
  // web_app. Renaming a callback here without its answer would make the route echo the data
  // instead.
  const json keyboard = {{"inline_keyboard",
                          {{{{"text", "今日特价"}, {"callback_data", "deals"}}, {{"text", "出餐提醒"}, {"callback_data", "remind"}}},
                           {{{"text", "美食频道"}, {"url", "https://corvane.com/@food_news"}},
                            {{"text", "点餐小程序"}, {"web_app", {{"app_id", "kv0123456789abcdef"}}}}},
                           {{{"text", "帮助中心"}, {"url", "help.corvane.com/faq"}}, {{"text", "没人理的按钮"}, {"callback_data", "void"}}}}}};
  postMessage(p, botChat, me, {{"kind", "text"}, {"text", "/start"}}, false);
  postMessage(p, botChat, bot, {{"kind", "text"}, {"text", "你好,我是点餐助手。今天想吃点什么?"}, {"markup", keyboard}}, false);
  // Covers the three outcomes a client has to handle: a passing notice, an alert with an address
  // to open, and a press that the bot leaves unanswered.
  extra(p).callbackAnswers = {
      {"deals", {{"answered", true}, {"text", "今日特价:招牌牛肉面 9 折"}, {"show_alert", false}}},
      {"remind", {{"answered", true}, {"text", "出餐后会在这里提醒你,记得留意消息。"}, {"show_alert", true},
                  {"url", "https://corvane.com/@food_news"}}},
      {"void", {{"answered", false}}},
  };

  const int64_t news = createChat(p, "channel", "美食频道", {chef, me});
  m.chats[news].username = "food_news";
  m.chats[news].about = "每天一道家常菜";
  postMessage(p, news, chef, {{"kind", "text"}, {"text", "今天教大家做番茄炒蛋"}}, false);
  const int64_t lovers = createChat(p, "group", "美食爱好者", {chef});
  m.chats[lovers].username = "food_lovers";
  m.chats[lovers].about = "分享好吃的";
  postMessage(p, lovers, chef, {{"kind", "text"}, {"text", "欢迎新朋友"}}, false);
  // Has no username, so the demo user, who is not a member, can reach it only through its invite
  // link.
  const int64_t tasting = createChat(p, "group", "试吃团", {chef});
  postMessage(p, tasting, chef, {{"kind", "text"}, {"text", "下周试吃新品"}}, false);

  // Two days old, so the list's newer seeded chats stay on top.
  for (int64_t id : {botChat, news, lovers, tasting}) {
    // Works in minutes from now: the chat is created at -2940 and its messages follow at -2880,
    // -2879 and so on, which keeps them in order and after the chat's creation.
    int minute = -60 * 48;
    m.chats[id].createdAt = fake::stamp(minute - 60);
    for (auto& [seq, msg] : m.chats[id].messages) msg["created_at"] = fake::stamp(minute++);
  }

  extra(p).invites[news].push_back(invite(p, "FOODNEWS", news, false));      // already a member
  extra(p).invites[lovers].push_back(invite(p, "FOODLOVE", lovers, false));  // joins at once
  extra(p).invites[tasting].push_back(invite(p, "TASTING1", tasting, true)); // asks the admins
  // Runs once the bot and public chats are seeded and calls for the "chat_extras" seed itself, so
  // the family group is looked up at this point.
  seedAdministration(p, me);

  // Profiles: the bot, a stranger with tags and badges, a contact with an alias, a blocked
  // user, the user's own tags and badges, and a public group that removed the user (the
  // video seed's fans are the user's followers).
  const json badge = {{"key", "early"}, {"name", "早期用户"}, {"icon", "早"}, {"condition", "在平台开放的第一年注册"}};
  extra(p).cards[bot] = {{"is_bot", true}, {"bio", "帮你点餐、查优惠"}};
  extra(p).cards[chef] = {{"bio", "二十年川菜师傅"}, {"tags", {"川菜", "夜猫子"}}, {"public_id", "7Kp2mQx9"},
                          {"badges", {badge, json::object()}},
                          {"last_seen", {{"online", true}}}};
  // Fills the placeholder put at index 1 above. Neither badge carries "earned" or "hidden", so by
  // the defaults in userFor everyone sees both.
  extra(p).cards[chef]["badges"][1] = {{"key", "reviewer"}, {"name", "认真评价"}, {"icon", "评"}, {"condition", "写过 20 条带图评价"}};
  // One badge of each sort: shown, earned but hidden, and not earned. The demo user sees three on
  // their own card, other viewers just the first.
  extra(p).cards[me] = {{"bio", kDemoBio}, {"tags", {"爱吃辣", "夜猫子"}},
                        {"badges", {badge,
                                    {{"key", "helper"}, {"name", "热心邻居"}, {"icon", "邻"}, {"condition", "帮邻居代取 10 次"},
                                     {"hidden", true}, {"default_hidden", true}},
                                    {{"key", "critic"}, {"name", "美食评论家"}, {"icon", "评"}, {"condition", "一年写 100 条评价"},
                                     {"earned", false}}}}};
  const int64_t li = p.addUser({0, "13900000023", "李娜", "customer"}).id;
  m.users[me].contacts.insert(li);
  // Shown because she is a contact as well; without the entry in contacts userFor would leave the
  // alias empty.
  extra(p).aliases[{me, li}] = "楼下李姐";
  createChat(p, "private", "李娜", {me, li});
  const int64_t spam = p.addUser({0, "13900000024", "推销小王", "customer"}).id;
  m.users[me].blocks.insert(spam);
  m.users[spam].username = "sale_wang";
  m.users[me].blocks.insert(p.addUser({0, "13900000025", "刷单客服", "customer"}).id);
  // A public group the demo user was removed from: its card says "banned", and joining it answers
  // 403.
  const int64_t snacks = createChat(p, "group", "夜宵群", {chef});
  m.chats[snacks].username = "late_snacks";
  m.chats[snacks].about = "半夜饿了来这里";
  extra(p).banned.insert({snacks, me});
  seedSanctions(p, me, chef);

  // The demo user's own chat profile: a name others find, the card's bio, and settings
  // that differ from the defaults somewhere.
  m.users[me].username = "spicy_eater";
  // Called after the username is set, because the profile copies the name and builds its link from
  // it.
  json& prof = socialProfile(p, *p.findUser(me));
  prof["bio"] = kDemoBio;
  // With phone_search at "contacts", a search by the demo user's number succeeds for people on
  // their contact list and answers 404 to the rest.
  prof["privacy"] = {{"last_seen", "contacts"}, {"avatar", "everyone"}, {"phone_search", "contacts"},
                     {"group_invite", "contacts"}, {"calls", "everyone"}, {"forwards", "everyone"},
                     {"username_search", "everyone"}};
  prof["notify"] = {{"preview", true}, {"private", true}, {"group", false}, {"channel", true}};
  prof["username_next_change_at"] = fake::stamp(-60 * 24 * 30);  // set over a year ago: free to change
}

}  // namespace

// Adds an entry in the form the scheduled routes use, so a test can list, cancel or send it.
// Neither the chat nor the sender is checked here.
json addScheduled(fake::FakePlatform& p, int64_t chatId, json payload, const std::string& sendAt) {
  json item = {{"id", p.nextId()}, {"send_at", sendAt}, {"payload", std::move(payload)}};
  extra(p).scheduled[chatId].push_back(item);
  return item;
}

// Replaces the chat's whole list; an empty array makes bot-info answer no bots for it.
void setBots(fake::FakePlatform& p, int64_t chatId, json bots) { extra(p).botsOf[chatId] = std::move(bots); }

// Hands out the stored card for tests to fill in. It is made an object first, so values can be
// written by key and read with value() straight away.
json& profileCard(fake::FakePlatform& p, int64_t userId) {
  json& card = extra(p).cards[userId];
  if (!card.is_object()) card = json::object();
  return card;
}

// Records the ban and ends the membership together. From then on the chat's own routes answer 404
// to the user, and joining by username answers 403.
void banFrom(fake::FakePlatform& p, int64_t chatId, int64_t userId) {
  extra(p).banned.insert({chatId, userId});
  chatModel(p).chats[chatId].members.erase(userId);
}

const std::vector<json>& reports(fake::FakePlatform& p) { return extra(p).reports; }

// Stores the list as given. Unlike the PUT route it hands out no ids, so the folders should
// already carry their own.
void setFolders(fake::FakePlatform& p, int64_t userId, json folders) { extra(p).folders[userId] = std::move(folders); }

void failNextPhotoPatch(fake::FakePlatform& p) { extra(p).failNextPhotoPatch = true; }

// Goes through socialProfile so that the profile exists before the key is written. An unknown user
// is ignored.
void setPrivacy(fake::FakePlatform& p, int64_t userId, const std::string& key, const std::string& value) {
  const fake::User* u = p.findUser(userId);
  if (u) socialProfile(p, *u)["privacy"][key] = value;
}

// Ends a job whether it was called by the last pack step or by a test. A pending step then finds
// the state no longer "running" and stops.
void finishExport(fake::FakePlatform& p, int64_t userId, bool ok, int64_t size) {
  json& st = exportOf(p, userId);
  if (ok) {
    // The name doubles as the download key, and the id from the platform's counter keeps two
    // archives from sharing one.
    const std::string name = "corvane-chat-export-" + std::to_string(p.nextId()) + ".zip";
    // The status is replaced as a whole, so the previous archive's link stops working. The next
    // start is allowed after 24 × 60 = 1440 minutes.
    st = {{"state", "done"}, {"progress", nullptr}, {"error", nullptr},
          {"last", {{"name", name}, {"size", size},
                    {"summary", {{"chats", 12}, {"messages", 3480}, {"media", 214}, {"videos", 3}}},
                    {"url", "/chat/v1/export/files/" + name}, {"next_at", fake::stamp(24 * 60)}}}};
  } else {
    // A failure leaves "last" alone: an earlier archive can still be downloaded, and its next_at
    // still decides when another export may start.
    st["state"] = "failed";
    st["progress"] = nullptr;
    st["error"] = "打包失败,请稍后再试";
  }
  // Sent after the status is written, so a client that reads the export on receiving this event
  // sees the final state.
  userEvent(p, userId, "export", {{"state", st["state"]}});
}

json& exportStatus(fake::FakePlatform& p, int64_t userId) { return exportOf(p, userId); }

void setExportPace(fake::FakePlatform& p, std::chrono::milliseconds step) { extra(p).exportStep = step; }

// The entry gets an id unless it brings one, since appeals look sanctions up by it. The reference
// returned points into a vector and is valid until another sanction is added for the same user.
json& addSanction(fake::FakePlatform& p, int64_t userId, json entry) {
  if (!entry.contains("id")) entry["id"] = p.nextId();
  auto& list = extra(p).sanctions[userId];
  // Inserting at the front is what keeps the list newest first, so sanctions have to be added from
  // oldest to newest.
  list.insert(list.begin(), std::move(entry));
  return list.front();
}

}  // namespace area_chat

// Registers the area under the name "chat_admin" with its seed. The seed asks for the areas it
// builds on through seedFirst, so it does not depend on the order of registration.
FAKE_PLATFORM_AREA(chat_admin, [](fake::FakePlatform&) {}, area_chat::seedAdmin);
