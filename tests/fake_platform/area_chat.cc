/*
 * Serves chats, their messages and media over HTTP and the /ws/v2 socket, all from one in-memory
 * Model. Sends, edits, deletions, reactions and pins are appended to the chat's event log, where
 * an event's pts is its position counted from one; chatFrame turns a logged event into a socket
 * frame, and sync returns those after the pts a client already has. Handlers refuse a request by
 * throwing HttpError, so their checks come before they change anything. Message numbers (seq) and
 * event numbers (pts) are separate counters: an edit raises pts but not seq.
 */
#include "area_chat.h"

#include "area_stickers.h"

#include <gio/gio.h>

#include <algorithm>

#include "area_calls.h"
#include "area_uploads.h"

namespace area_chat {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }

// The whole text must be a number: "12" gives 12, while "12x" and an empty string answer 404, as a
// path that matches nothing would. Base 10 is fixed, so "010" is 10. A sign is accepted, and a
// number too large is clamped by strtoll to the limit of its type.
int64_t toInt(const std::string& s) {
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0') throw HttpError(404, "Not Found");
  return v;
}

int64_t intParam(const Request& req, const char* name) { return toInt(req.param(name)); }

json userCard(fake::FakePlatform& p, int64_t id) {
  const fake::User* u = p.findUser(id);
  // Indexing creates an empty log for a user not seen before, so the card can be built for anyone;
  // an unset username goes out as null, not as an empty string.
  const auto& log = model(p).users[id];
  return {{"id", id}, {"name", u ? u->name : ""}, {"username", log.username.empty() ? json() : json(log.username)},
          {"avatar", ""}, {"is_contact", false}, {"last_seen", {{"online", false}, {"approx", "recently"}}}};
}

Chat& chatOf(fake::FakePlatform& p, int64_t id) {
  auto& chats = model(p).chats;
  auto it = chats.find(id);
  if (it == chats.end()) throw HttpError(404, "会话不存在");
  return it->second;
}

// The chat, when `me` is a member; another's chat answers as a missing one.
Chat& memberChat(fake::FakePlatform& p, const fake::User& me, int64_t id) {
  Chat& c = chatOf(p, id);
  if (!c.members.contains(me.id)) throw HttpError(404, "会话不存在");
  return c;
}

// Works for outsiders too, who get false throughout. An ordinary member of a group may send but
// not pin, while in a channel the same member may do neither; being silenced stops even an owner
// from sending.
json permsOf(const Chat& c, int64_t user) {
  auto it = c.members.find(user);
  const bool in = it != c.members.end();
  const bool admin = in && (it->second == "owner" || it->second == "admin");
  auto has = [&](const char* right) { return in && holdsRight(c, user, right); };
  // In a channel only owners and admins post; a member's restriction silences them.
  const bool posts = in && (c.type != "channel" || admin) && !c.silenced.contains(user);
  return {{"in_chat", in}, {"is_admin", admin}, {"change_info", has("change_info")}, {"send_messages", posts},
          {"send_media", posts}, {"send_stickers", posts}, {"send_polls", posts}, {"pin_messages", has("pin_messages")},
          {"delete_others", has("delete_messages")}, {"edit_others", admin}, {"invite_users", has("invite_users")},
          {"ban_users", has("ban_users")}, {"add_admins", has("add_admins")}};
}

// Ordinary members and outsiders get an empty object rather than a list of false values. An owner
// gets every key of adminRightKeys as true.
json rightsOf(const Chat& c, int64_t user) {
  json out = json::object();
  auto it = c.members.find(user);
  if (it == c.members.end() || (it->second != "owner" && it->second != "admin")) return out;
  for (const std::string& k : adminRightKeys()) out[k] = holdsRight(c, user, k);
  return out;
}

// The furthest any other member has read: what turns the user's own ticks double.
int64_t peerReadSeq(fake::FakePlatform& p, const Chat& c, int64_t user) {
  int64_t seq = 0;
  // With two other members who have read up to 4 and 9, the result is 9. The lookups use find, so
  // a member who never opened the chat is skipped without a dialog being created for them.
  for (const auto& [id, role] : c.members) {
    if (id == user) continue;
    auto u = model(p).users.find(id);
    if (u == model(p).users.end()) continue;
    auto d = u->second.dialogs.find(c.id);
    if (d == u->second.dialogs.end()) continue;
    const json& read = d->second.my.contains("last_read_seq") ? d->second.my["last_read_seq"] : json();
    if (read.is_number_integer()) seq = std::max(seq, read.get<int64_t>());
  }
  return seq;
}

json chatJson(fake::FakePlatform& p, const Chat& c, int64_t user) {
  auto& log = model(p).users[user];
  // Creates the user's dialog on first sight of the chat, which is why merely listing chats needs
  // no earlier setup.
  Dialog& d = log.dialogs[c.id];
  json my = {{"role", c.members.contains(user) ? json(c.members.at(user)) : json()}, {"rights", rightsOf(c, user)},
             {"muted_until", nullptr}, {"pinned", false}, {"pinned_rank", nullptr}, {"archived", false},
             {"marked_unread", false}, {"draft", nullptr}, {"last_read_seq", 0}};
  // Fields the user has changed override the defaults above. Keys without a default are passed on
  // as well, so whatever a PATCH stored comes back here.
  for (const auto& [k, v] : d.my.items()) my[k] = v;
  json j = {{"id", c.id}, {"type", c.type}, {"title", c.title}, {"public_id", "c" + std::to_string(c.id)},
            {"about", c.about}, {"photo", c.photo}, {"username", c.username},
            {"member_count", static_cast<int64_t>(c.members.size())}, {"last_seq", c.lastSeq},
            {"pts", static_cast<int64_t>(c.log.size())}, {"settings", c.settings}, {"my", my}, {"perms", permsOf(c, user)},
            {"read_floor", 0}, {"peer_read_seq", peerReadSeq(p, c, user)}, {"unread", d.unread}, {"unread_mentions", 0},
            {"created_at", c.createdAt}};
  // Messages are keyed by seq, so the last entry is the newest. Deleting it makes the one before
  // it the last message.
  j["last_message"] = c.messages.empty() ? json() : c.messages.rbegin()->second;
  if (c.type == "private") {
    // A private chat with no other member left keeps no peer, and then its title stays as stored.
    for (const auto& [id, role] : c.members)
      if (id != user) j["peer"] = userCard(p, id);
    // A private chat is titled with the other side's name, as each side sees it.
    if (c.title.empty() && j.contains("peer")) j["title"] = j["peer"]["name"];
  }
  return j;
}

void pushTo(fake::FakePlatform& p, const std::set<int64_t>& users, const json& frame) {
  for (int64_t u : users) sendTo(p, u, frame);
}

std::set<int64_t> membersOf(const Chat& c) {
  std::set<int64_t> out;
  for (const auto& [id, role] : c.members) out.insert(id);
  return out;
}

// Numbers and stores a message but logs no event; the caller has to append one, or sync and the
// sockets will never show it.
json storeMessage(fake::FakePlatform& p, Chat& c, int64_t sender, json fields) {
  json m = fields.is_object() ? std::move(fields) : json::object();
  m["chat_id"] = c.id;
  // The counter only goes up, so the number of a deleted message is not given out again.
  m["seq"] = ++c.lastSeq;
  if (!m.contains("kind")) m["kind"] = "text";
  if (!m.contains("text")) m["text"] = "";
  m["sender"] = {{"id", sender}, {"name", p.findUser(sender) ? p.findUser(sender)->name : ""}, {"avatar", ""}};
  m["created_at"] = fake::stamp();
  c.messages[m["seq"].get<int64_t>()] = m;
  // Unread counts rise for everyone in the chat except the sender, and go back to 0 when that user
  // calls the read route.
  for (auto& [id, role] : c.members)
    if (id != sender) model(p).users[id].dialogs[c.id].unread += 1;
  // Counts how many messages were stored per random_id, which lets a test tell a recognised retry
  // (1) from a duplicate (2).
  if (m.contains("random_id") && m["random_id"].is_string()) model(p).stored[m["random_id"]] += 1;
  return m;
}

json mediaJson(const Media& m) {
  json j = {{"id", m.id}, {"kind", m.kind}, {"name", m.name}, {"size", m.size}, {"status", m.status}};
  if (m.status == "failed") j["error"] = m.error;
  return j;
}

// Chat media stored by the upload area become this area's media (processing, signing).
void adoptUpload(fake::FakePlatform& p, const Request& req, Reply& reply) {
  if (reply.status != 200) return;
  json body = json::parse(reply.body, nullptr, false);
  // A body that does not parse is not an object either, so it leaves here unchanged, as do uploads
  // with another purpose.
  if (!body.is_object() || !body.value("id", json()).is_number_integer() || body.value("purpose", json()) != "chat") return;
  Model& m = model(p);
  Media media;
  media.id = body["id"].get<int64_t>();
  // An upload without a signed-in user gets owner 0. The send and status routes compare the owner
  // with the caller, so it matters later.
  media.userId = p.optionalUser(req) ? p.optionalUser(req)->id : 0;
  media.kind = body.value("kind", "");
  media.name = body.value("name", "");
  media.size = body.value("size", int64_t{0});
  media.finalStatus = m.mediaFinalStatus;
  media.error = m.mediaError;
  media.pollsLeft = m.mediaProcessingPolls;
  // With two polls left the media starts as "processing": the first status request leaves 1, and
  // the second reaches 0 and already answers with the final status. With none left it is final at
  // once.
  media.status = media.pollsLeft > 0 ? "processing" : media.finalStatus;
  m.media[media.id] = media;
  // The bytes go back at the media's address, with the type their content says.
  for (const area_uploads::Stored& s : p.model<area_uploads::Model>().media) {
    if (s.id != media.id || s.bytes.empty()) continue;
    // GLib judges by both the file name and the bytes. Both strings it returns belong to the
    // caller, and g_autofree releases them at the end of each round.
    g_autofree gchar* guessed = g_content_type_guess(s.fileName.c_str(), reinterpret_cast<const guchar*>(s.bytes.data()),
                                                     s.bytes.size(), nullptr);
    g_autofree gchar* type = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    m.files[media.id] = {.bytes = s.bytes, .contentType = type ? type : "application/octet-stream"};
  }
  // The upload area's reply is replaced by the chat's view of the media, so the client sees the
  // status and any error set here.
  json out = mediaJson(media);
  out["purpose"] = "chat";
  reply.body = out.dump();
}

// The event with pts n sits at index n - 1, so the first unseen one is at index pts. A client at 3
// with a log of 5 gets events 4 and 5; a negative pts reads from the start, and one past the end
// gives an empty list.
json eventsAfter(const std::vector<json>& log, int64_t pts) {
  json out = json::array();
  for (size_t i = static_cast<size_t>(std::max<int64_t>(pts, 0)); i < log.size(); ++i) out.push_back(log[i]);
  return out;
}

Reply sync(fake::FakePlatform& p, Request& req) {
  const fake::User& me = p.requireUser(req);
  const json body = req.objectBody();
  Model& m = model(p);
  UserLog& log = m.users[me.id];
  json reply = json::object();
  // The reset is announced once: the flag clears itself, and this reply carries no user_events,
  // only the current user_pts to go on from.
  if (m.userReset) {
    m.userReset = false;
    reply["user_reset"] = true;
  } else {
    reply["user_events"] = eventsAfter(log.events, body.value("user_pts", int64_t{0}));
  }
  reply["user_pts"] = static_cast<int64_t>(log.events.size());
  json chats = json::object();
  const json asked = body.value("chats", json::object());
  for (const auto& [key, pts] : asked.items()) {
    const int64_t id = toInt(key);
    auto it = m.chats.find(id);
    // erase both tests and consumes a test's "gone" mark, so it must stay first in the condition.
    // A chat that does not exist or has lost this member answers the same way.
    if (m.goneChats.erase(id) || it == m.chats.end() || !it->second.members.contains(me.id)) {
      chats[key] = {{"gone", true}};
      continue;
    }
    const int64_t now = static_cast<int64_t>(it->second.log.size());
    // Also a one-time mark: the client learns the current pts but no events, so it has to load the
    // chat afresh.
    if (m.resetChats.erase(id)) {
      chats[key] = {{"reset", true}, {"pts", now}};
      continue;
    }
    chats[key] = {{"events", eventsAfter(it->second.log, pts.get<int64_t>())}, {"pts", now}};
  }
  reply["chats"] = chats;
  return Reply::json(reply);
}

Reply messages(fake::FakePlatform& p, Request& req) {
  Chat& c = memberChat(p, p.requireUser(req), intParam(req, "chat"));
  // A page has 50 messages unless the client asks for another size.
  const int64_t limit = toInt(req.queryValue("limit").value_or("50"));
  std::vector<json> all;
  for (auto& [seq, msg] : c.messages) all.push_back(msg);
  size_t end = all.size(), start = 0;
  if (auto before = req.queryValue("before")) {
    const int64_t b = toInt(*before);
    // The list is sorted by seq, so the count of smaller ones is the index to stop at. With
    // messages 1 to 10, before=8 and limit=3, end is 7 and start is 4, which gives 5, 6 and 7.
    end = std::count_if(all.begin(), all.end(), [&](const json& x) { return x["seq"].get<int64_t>() < b; });
  } else if (auto around = req.queryValue("around")) {
    const int64_t a = toInt(*around);
    const size_t at = std::count_if(all.begin(), all.end(), [&](const json& x) { return x["seq"].get<int64_t>() < a; });
    // Puts the wanted message near the middle of the page. With messages 1 to 10, around=5 and
    // limit=4, four lie before it, so end is 6 and start is 2: the page is 3, 4, 5 and 6.
    end = std::min(all.size(), at + static_cast<size_t>(limit / 2));
  }
  start = end > static_cast<size_t>(limit) ? end - static_cast<size_t>(limit) : 0;
  json list = json::array();
  for (size_t i = start; i < end; ++i) list.push_back(all[i]);
  // The flags compare the page with the whole list, so a client knows in which direction it can
  // still scroll.
  return Reply::json({{"messages", list}, {"has_older", start > 0}, {"has_newer", end < all.size()}});
}

// A sent message as the server stores it: a contact card with the user's name, a new poll's
// option texts as options, a reply with the quote of what it answers.
void completeSent(fake::FakePlatform& p, const Chat& c, json& body) {
  // Indexing adds a null "contact" when there is none; the else branch removes it again, so plain
  // messages are not stored with it. The poll below works the same way.
  if (json& card = body["contact"]; card.is_object()) {
    const int64_t id = card.value("user_id", json()).is_number_integer() ? card["user_id"].get<int64_t>() : 0;
    if (p.findUser(id)) {
      const json u = userCard(p, id);
      // Values sent by the client win; only missing ones are filled in from the user's card.
      if (!card.contains("name")) card["name"] = u["name"];
      if (!card.contains("username") && u["username"].is_string()) card["username"] = u["username"];
    }
  } else {
    body.erase("contact");
  }
  if (json& poll = body["poll"]; poll.is_object()) {
    json options = json::array();
    // A new poll lists its options as plain strings, and "Yes" becomes an object with that text
    // and 0 votes. Options that are objects already keep their counts.
    for (const json& o : poll.value("options", json::array()))
      options.push_back(o.is_string() ? json{{"text", o}, {"votes", 0}} : o);
    poll["options"] = std::move(options);
    if (!poll.contains("id")) poll["id"] = p.nextId();
    for (const auto& [k, v] : {std::pair<const char*, json>{"total_voters", 0}, {"my_votes", json::array()}, {"closed", false}})
      if (!poll.contains(k)) poll[k] = v;
  } else {
    body.erase("poll");
  }
  if (const json seq = body.value("reply_to_seq", json()); seq.is_number_integer()) {
    auto target = c.messages.find(seq.get<int64_t>());
    if (target == c.messages.end()) {
      // Replying to a message that is gone is still accepted; the quote only says it was deleted.
      body["reply_to"] = {{"seq", seq}, {"deleted", true}};
    } else {
      const json& t = target->second;
      // The quote is a copy made at sending time, so a later edit of the answered message does not
      // change it.
      body["reply_to"] = {{"seq", seq}, {"sender_name", t.value("sender", json::object()).value("name", "")},
                          {"preview", t.value("text", "")}, {"kind", t.value("kind", "text")}};
    }
  }
}

void send(fake::FakePlatform& p, Request& req, std::shared_ptr<fake::Responder> r) {
  const fake::User& me = p.requireUser(req);
  Chat& c = memberChat(p, me, intParam(req, "chat"));
  json body = req.objectBody();
  Model& m = model(p);
  // Comes before the scripts, so a refused send does not use one up.
  if (auto refused = m.sendRefusals.find({c.id, me.id}); refused != m.sendRefusals.end())
    throw HttpError::withDetail(403, refused->second);
  SendScript script;
  // A script for this chat goes before the general queue, and each one serves a single send. The
  // lookup creates an empty queue for a chat without scripts.
  if (auto& own = m.chatSendScripts[c.id]; !own.empty()) {
    script = own.front();
    own.pop_front();
  } else if (!m.sendScripts.empty()) {
    script = m.sendScripts.front();
    m.sendScripts.pop_front();
  }
  // A scripted reply ends the request here: nothing is stored, logged or pushed.
  if (script.reply) {
    r->send(*script.reply);
    return;
  }
  // The same random_id again: the message already stored, not a second one.
  if (body.value("random_id", json()).is_string()) {
    for (auto& [seq, msg] : c.messages) {
      if (msg.value("random_id", json()) == body["random_id"]) {
        // A held send leaves its responder waiting until releaseSends; the message itself is
        // already stored.
        if (script.hold) m.heldSends.emplace_back(r, msg);
        else r->send(Reply::json(msg));
        return;
      }
    }
  }
  json media = json::array();
  for (const auto& id : body.value("media_ids", json::array())) {
    auto it = m.media.find(id.get<int64_t>());
    // Attachments must belong to the sender and be done processing. The throw comes before
    // anything is stored, so one bad id rejects the whole message.
    if (it == m.media.end() || it->second.userId != me.id || it->second.status != "ready") {
      throw HttpError(422, "附件不可用");
    }
    json x = mediaJson(it->second);
    x["url"] = "/media/v1/media/" + std::to_string(it->first) + "/file";
    media.push_back(x);
  }
  // The ids served only to look the media up; the stored message carries the full entries under
  // "media" instead.
  body.erase("media_ids");
  body["media"] = media;
  // The body has to be complete before storeMessage, because the stored message and the logged
  // event are both copies of it.
  completeSent(p, c, body);
  area_stickers::stickerMessage(p, me, body);
  json stored = storeMessage(p, c, me.id, body);
  c.log.push_back({{"pts", static_cast<int64_t>(c.log.size()) + 1}, {"type", "msg"}, {"data", stored}});
  // With pushes off, the event stays in the log and other devices find it only through sync. The
  // sender's own sockets are among those that receive it.
  if (m.pushSends) pushTo(p, membersOf(c), chatFrame(p, c.id, static_cast<int64_t>(c.log.size())));
  if (script.hold) m.heldSends.emplace_back(r, stored);
  else r->send(Reply::json(stored));
}

json& messageOf(Chat& c, int64_t seq) {
  auto it = c.messages.find(seq);
  if (it == c.messages.end()) throw HttpError(404, "消息不存在");
  return it->second;
}

void installCore(fake::FakePlatform& p) {
  p.route("GET", "/chat/v1/dialogs", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::array();
    for (auto& [id, c] : model(p).chats)
      if (c.members.contains(me.id)) items.push_back(chatJson(p, c, me.id));
    // user_pts is the point from which the client's next sync continues the user's own events.
    return Reply::json({{"items", items}, {"user_pts", static_cast<int64_t>(model(p).users[me.id].events.size())}});
  });
  p.route("GET", "/chat/v1/chats/{chat}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // A public chat (one with a username) answers anyone; its perms say who is in it.
    Chat& c = chatOf(p, intParam(req, "chat"));
    if (!c.members.contains(me.id) && c.username.is_null()) throw HttpError(404, "会话不存在");
    return Reply::json(chatJson(p, c, me.id));
  });
  p.route("POST", "/chat/v1/sync", [&p](Request& req) { return sync(p, req); });
  p.route("PATCH", "/chat/v1/dialogs/{chat}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    json fields = req.objectBody();
    // Each user has their own settings for a chat, so muting or pinning does not affect the other
    // members.
    json& my = model(p).users[me.id].dialogs[c.id].my;
    for (const auto& [k, v] : fields.items()) {
      // Clients send seconds, while the stamp counts minutes ahead: 3600 becomes 61, the extra
      // minute making up for the rounding down. A value that is not a number mutes for 3650 days.
      if (k == "muted_until" && !v.is_null()) my[k] = fake::stamp(v.is_number() ? v.get<int>() / 60 + 1 : 60 * 24 * 3650);
      else my[k] = v;
      // A pinned chat goes to the top of the user's pins, as the server ranks them.
      if (k == "pinned") my["pinned_rank"] = v == true ? json(-p.nextId()) : json();
    }
    return Reply::json(chatJson(p, c, me.id));
  });
  p.route("POST", "/chat/v1/dialogs/{chat}/read", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    Dialog& d = model(p).users[me.id].dialogs[c.id];
    const int64_t before = d.my.value("last_read_seq", json()).is_number_integer() ? d.my["last_read_seq"].get<int64_t>() : 0;
    const int64_t seq = req.objectBody().value("seq", int64_t{0});
    d.my["last_read_seq"] = seq;
    d.unread = 0;
    // The senders hear it: their messages up to here now read as read.
    if (seq > before) chatEvent(p, c.id, "read", {{"user_id", me.id}, {"seq", seq}}, true);
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/chat/v1/dialogs/{chat}/clear", [&p](Request& req) {
    memberChat(p, p.requireUser(req), intParam(req, "chat"));
    return Reply::json({{"ok", true}});
  });
  p.route("DELETE", "/chat/v1/dialogs/{chat}", [&p](Request& req) {
    // Leaves the chat for the caller only; the chat and its messages stay for the remaining
    // members.
    memberChat(p, p.requireUser(req), intParam(req, "chat")).members.erase(p.requireUser(req).id);
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/chat/v1/chats/saved", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // A user has one saved chat, made on the first request and returned on later ones.
    for (auto& [id, c] : model(p).chats)
      if (c.type == "saved" && c.members.contains(me.id)) return Reply::json(chatJson(p, c, me.id));
    return Reply::json(chatJson(p, chatOf(p, createChat(p, "saved", "收藏夹", {me.id})), me.id));
  });
  p.route("POST", "/chat/v1/chats/private", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t other = req.objectBody().value("user_id", int64_t{0});
    if (!p.findUser(other)) throw HttpError(404, "用户不存在");
    // Finds the chat whichever of the two opened it, so the pair does not get a second one.
    for (auto& [id, c] : model(p).chats)
      if (c.type == "private" && c.members.contains(me.id) && c.members.contains(other)) return Reply::json(chatJson(p, c, me.id));
    // The title stays empty so that chatJson can show each side the other's name.
    return Reply::json(chatJson(p, chatOf(p, createChat(p, "private", "", {me.id, other})), me.id));
  });
  p.route("GET", "/chat/v1/chats/{chat}/bot-info", [&p](Request& req) {
    memberChat(p, p.requireUser(req), intParam(req, "chat"));
    return Reply::json({{"bots", model(p).bots}});
  });
  p.route("GET", "/chat/v1/chats/{chat}/messages", [&p](Request& req) { return messages(p, req); });
  // Asynchronous because a script may hold the answer back after the handler has returned.
  p.routeAsync("POST", "/chat/v1/chats/{chat}/messages",
               [&p](Request& req, std::shared_ptr<fake::Responder> r) { send(p, req, std::move(r)); });
  p.route("PATCH", "/chat/v1/chats/{chat}/messages/{seq}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    json& msg = messageOf(c, intParam(req, "seq"));
    // Only the sender may edit, whatever rights the caller has in the chat.
    if (msg["sender"]["id"] != me.id) throw HttpError(403, "只能编辑自己的消息");
    const json body = req.objectBody();
    // An edit replaces text and entities together: entities describe the old text, so leaving them
    // out clears them.
    msg["text"] = body.value("text", "");
    msg["entities"] = body.value("entities", json::array());
    msg["edited_at"] = fake::stamp();
    chatEvent(p, c.id, "edit", msg);
    return Reply::json(msg);
  });
  // Only the user's own messages go, or any with the right to delete others'; the
  // reply names those that went.
  p.route("POST", "/chat/v1/chats/{chat}/messages/delete", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    const bool any = permsOf(c, me.id).value("delete_others", false);
    json gone = json::array();
    // Unknown numbers, values that are not integers and messages the caller may not delete are
    // skipped rather than failing the request, and the reply leaves them out.
    for (const auto& s : req.objectBody().value("seqs", json::array())) {
      auto it = s.is_number_integer() ? c.messages.find(s.get<int64_t>()) : c.messages.end();
      if (it == c.messages.end() || (!any && it->second["sender"]["id"] != me.id)) continue;
      c.messages.erase(it);
      gone.push_back(s);
    }
    // When nothing was deleted, no event is logged, so clients are not woken for it.
    if (!gone.empty()) chatEvent(p, c.id, "del", {{"seqs", gone}});
    return Reply::json({{"seqs", gone}});
  });
  p.route("POST", "/chat/v1/chats/{chat}/messages/{seq}/reactions", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    json& msg = messageOf(c, intParam(req, "seq"));
    const json body = req.objectBody();
    const bool add = body.value("add", true);
    // The list is replaced, not counted up: adding leaves one entry with count 1, and taking back
    // leaves the same emoji with count 0.
    json reactions = json::array({{{"emoji", body.value("emoji", "")}, {"count", add ? 1 : 0}, {"me", add}}});
    msg["reactions"] = reactions;
    chatEvent(p, c.id, "react", {{"seq", msg["seq"]}, {"actor", me.id}, {"emoji", body.value("emoji", "")}, {"added", add},
                                 {"reactions", reactions}});
    return Reply::json(msg);
  });
  p.route("POST", "/chat/v1/chats/{chat}/pins", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Chat& c = memberChat(p, me, intParam(req, "chat"));
    // In a private chat both sides may pin; elsewhere it takes the pin right, which an owner holds
    // and an admin may lack.
    if (c.type != "private" && !permsOf(c, me.id).value("pin_messages", false)) throw HttpError(403, "没有权限");
    const json body = req.objectBody();
    json& msg = messageOf(c, body.value("seq", int64_t{0}));
    msg["pinned"] = body.value("pinned", true);
    chatEvent(p, c.id, "pin", {{"seqs", {msg["seq"]}}, {"pinned", msg["pinned"]}});
    return Reply::json({{"ok", true}});
  });
  p.route("GET", "/chat/v1/chats/{chat}/pins", [&p](Request& req) {
    Chat& c = memberChat(p, p.requireUser(req), intParam(req, "chat"));
    json items = json::array();
    for (auto& [seq, msg] : c.messages)
      if (msg.value("pinned", false)) items.push_back(msg);
    return Reply::json({{"items", items}});
  });
  p.route("POST", "/chat/v1/chats/{chat}/views", [&p](Request& req) {
    memberChat(p, p.requireUser(req), intParam(req, "chat"));
    json views = json::object();
    for (const auto& s : req.objectBody().value("seqs", json::array())) views[std::to_string(s.get<int64_t>())] = 1;
    return Reply::json({{"views", views}});
  });
}

void installMedia(fake::FakePlatform& p) {
  p.rewrite("POST", "/media/v1/upload", [&p](const Request& req, Reply& reply) { adoptUpload(p, req, reply); });
  // Uploads sent in one request and those completed in parts lead to the same media record.
  p.rewrite("POST", "/media/v1/uploads/{id}/complete",
            [&p](const Request& req, Reply& reply) { adoptUpload(p, req, reply); });
  p.route("GET", "/media/v1/media/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto it = model(p).media.find(intParam(req, "id"));
    if (it == model(p).media.end() || it->second.userId != me.id) throw HttpError(404, "媒体不存在");
    Media& m = it->second;
    // The count drops only while processing, and the reply is built afterwards, so the request
    // that brings it to 0 already reports the final status.
    if (m.status == "processing" && --m.pollsLeft <= 0) m.status = m.finalStatus;
    return Reply::json(mediaJson(m));
  });
  p.route("POST", "/media/v1/sign", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json items = json::object();
    for (const auto& id : req.objectBody().value("ids", json::array())) {
      const int64_t n = id.get<int64_t>();
      // Ids a test marked unsignable are left out of the reply without an error, so a client sees
      // a missing address.
      if (model(p).unsignable.contains(n)) continue;
      // The user's id in "u" stands in for a signature; the file route insists on a nonzero one.
      const std::string base = "/media/v1/media/" + std::to_string(n) + "/file?u=" + std::to_string(me.id);
      items[std::to_string(n)] = {{"url", base}, {"thumb", base + "&thumb=1"}};
    }
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/media/v1/media/{id}/file", [&p](Request& req) {
    auto u = req.queryValue("u");
    // A missing or zero "u" answers 403, but text that is no number answers 404 from toInt.
    if (!u || toInt(*u) == 0) throw HttpError(403, "地址没有签名");
    // "download=1" asks for the file itself: the same bytes, as an attachment.
    if (auto f = model(p).files.find(intParam(req, "id")); f != model(p).files.end()) {
      const bool thumb = req.queryValue("thumb") == std::optional<std::string>("1");
      // A preview stored by a test comes first. Without one, an image serves its own bytes as
      // preview, and other content types have none.
      if (thumb && !f->second.thumb.empty()) return Reply::text(200, f->second.thumb, "image/png");
      if (thumb && f->second.contentType.rfind("image/", 0) != 0) throw HttpError(404, "没有预览");
      Reply r = f->second.clip ? fake_media::serveClip(req, *f->second.clip)
                               : Reply::text(200, f->second.bytes, f->second.contentType);
      r.withLength = f->second.withLength;
      if (req.queryValue("download") == std::optional<std::string>("1")) r.headers.emplace_back("Content-Disposition", "attachment");
      return r;
    }
    auto it = model(p).media.find(intParam(req, "id"));
    if (it == model(p).media.end()) throw HttpError(404, "媒体不存在");
    // Media without stored bytes still needs something to play: a voice message gets a generated
    // tone of its own length, or of 3000 ms when that is unknown. Other kinds get a short text
    // naming the id, such as "file-7".
    if (it->second.kind == "voice")
      return Reply::text(200, area_stickers::voiceTone(it->second.durationMs > 0 ? it->second.durationMs : 3000), "audio/wav");
    return Reply::text(200, "file-" + req.param("id"), "application/octet-stream");
  });
}

// Socket frames: auth first, then pings and the client's notices.
void installSocket(fake::FakePlatform& p) {
  p.socket("/ws/v2", {.onText = [&p](fake::SocketConn& c, const std::string& text) {
    const json frame = json::parse(text, nullptr, false);
    if (!frame.is_object()) return;
    const std::string t = frame.value("t", "");
    if (t == "auth") {
      // A token that is not a string is treated like an unknown one, and the socket is closed with
      // code 4001.
      auto id = frame.value("token", json()).is_string() ? p.userForToken(frame["token"]) : std::nullopt;
      if (!id) {
        c.close(4001, "bad token");
        return;
      }
      // The user kept in the socket's state is what socketsOf and the call relay match on, so from
      // here the socket receives pushes even when "ready" is withheld.
      c.state["user"] = *id;
      if (!model(p).withholdReady) {
        c.send({{"t", "ready"}, {"user_pts", static_cast<int64_t>(model(p).users[*id].events.size())}});
      }
    } else if (t == "ping" && !model(p).silent && c.state.contains("user")) {
      c.send({{"t", "pong"}});
    } else if (t == "call" && c.state.contains("user")) {
      area_calls::onFrame(p, c, c.state["user"].get<int64_t>(), frame);
    }
  }});
}

}  // namespace

json chatFor(fake::FakePlatform& p, int64_t chatId, int64_t user) { return chatJson(p, chatOf(p, chatId), user); }

// The one list of admin rights; rightsOf reports these keys, so a right added here appears in each
// admin's rights.
const std::vector<std::string>& adminRightKeys() {
  static const std::vector<std::string> keys = {"change_info", "delete_messages", "ban_users", "invite_users",
                                                "pin_messages", "add_admins", "post_messages", "edit_messages", "anonymous"};
  return keys;
}

// An owner holds any right. An admin without a recorded set holds all of them, but once a set is
// recorded only the keys stored as true count: with just pin_messages set to true, change_info is
// false.
bool holdsRight(const Chat& c, int64_t user, const std::string& right) {
  auto it = c.members.find(user);
  if (it == c.members.end()) return false;
  if (it->second == "owner") return true;
  if (it->second != "admin") return false;
  auto granted = c.rights.find(user);
  if (granted == c.rights.end()) return true;
  const json& v = granted->second.is_object() && granted->second.contains(right) ? granted->second[right] : json();
  return v.is_boolean() && v.get<bool>();
}

int64_t createChat(fake::FakePlatform& p, const std::string& type, const std::string& title,
                   const std::vector<int64_t>& members) {
  Chat c;
  c.id = p.nextId();
  c.type = type;
  c.title = title;
  c.createdAt = fake::stamp();
  // The first member listed becomes the owner, so callers put the creator first.
  for (size_t i = 0; i < members.size(); ++i) c.members[members[i]] = i == 0 ? "owner" : "member";
  // Taken before the chat is moved into the model.
  const int64_t id = c.id;
  model(p).chats[id] = std::move(c);
  return id;
}

// Stores a message without the checks of the send route: no membership, refusals, scripts or
// attachments are looked at. An unknown chat still throws 404.
json postMessage(fake::FakePlatform& p, int64_t chatId, int64_t sender, json fields, bool push) {
  Chat& c = chatOf(p, chatId);
  json m = storeMessage(p, c, sender, std::move(fields));
  chatEvent(p, chatId, "msg", m, push);
  return m;
}

int64_t chatEvent(fake::FakePlatform& p, int64_t chatId, const std::string& type, json data, bool push) {
  Chat& c = chatOf(p, chatId);
  const int64_t pts = static_cast<int64_t>(c.log.size()) + 1;
  c.log.push_back({{"pts", pts}, {"type", type}, {"data", std::move(data)}});
  // The frame is read back from the log, so the event has to be appended first. With 7 events
  // logged, the new one gets pts 8 and chatFrame reads index 7.
  if (push) pushTo(p, membersOf(c), chatFrame(p, chatId, pts));
  return pts;
}

int64_t userEvent(fake::FakePlatform& p, int64_t userId, const std::string& type, json data, bool push) {
  // A user's own log is numbered apart from the chats and is created on the first event.
  auto& log = model(p).users[userId].events;
  const int64_t pts = static_cast<int64_t>(log.size()) + 1;
  log.push_back({{"pts", pts}, {"type", type}, {"data", std::move(data)}});
  if (push) sendTo(p, userId, userFrame(p, userId, pts));
  return pts;
}

// Adds the socket fields to a copy, so events returned by sync stay without them. A pts outside
// the log, 0 included, throws out_of_range from at.
json chatFrame(fake::FakePlatform& p, int64_t chatId, int64_t pts) {
  json f = chatOf(p, chatId).log.at(static_cast<size_t>(pts - 1));
  f["t"] = "ev";
  f["chat_id"] = chatId;
  return f;
}

// Carries no user id, as the frame goes only to that user's own sockets.
json userFrame(fake::FakePlatform& p, int64_t userId, int64_t pts) {
  json f = model(p).users[userId].events.at(static_cast<size_t>(pts - 1));
  f["t"] = "uev";
  return f;
}

std::vector<std::shared_ptr<fake::SocketConn>> socketsOf(fake::FakePlatform& p, int64_t userId) {
  std::vector<std::shared_ptr<fake::SocketConn>> out;
  // Sockets that are closed or not signed in yet are left out; a user signed in on three devices
  // gets three entries.
  for (auto& c : p.sockets("/ws/v2"))
    if (c->open() && c->state.contains("user") && c->state["user"] == userId) out.push_back(c);
  return out;
}

// A user without an open socket gets nothing here; what was logged beforehand waits for their next
// sync.
void sendTo(fake::FakePlatform& p, int64_t userId, const json& frame) {
  for (auto& c : socketsOf(p, userId)) c->send(frame);
}

void finishMedia(fake::FakePlatform& p, int64_t mediaId, const std::string& status, bool push) {
  // The media must exist, otherwise at throws out_of_range.
  Media& m = model(p).media.at(mediaId);
  m.status = status;
  // Later status requests leave the result alone unless the new status is "processing", where the
  // next one would apply the final status.
  m.pollsLeft = 0;
  json data = mediaJson(m);
  userEvent(p, m.userId, "media", data, push);
}

void releaseSends(fake::FakePlatform& p) {
  // The list is moved out before answering, so a send held meanwhile joins a new list and waits
  // for the next release.
  auto held = std::move(model(p).heldSends);
  model(p).heldSends.clear();
  for (auto& [r, msg] : held) r->send(Reply::json(msg));
}

void installAdmin(fake::FakePlatform& p);

void install(fake::FakePlatform& p) {
  installCore(p);
  installMedia(p);
  installSocket(p);
  installAdmin(p);
}

}  // namespace area_chat

FAKE_PLATFORM_AREA(chat, area_chat::install, nullptr);
