// The fake platform's chat area: chats with members and rights, messages by seq with a
// per-chat pts log, a per-user event log and dialog state, the gap sync computed from
// the client's positions, chat media with integer ids (processing for a number of polls,
// failing on demand, a "media" push when done), media signing and signed files, the
// /ws/v2 socket, and the administration, social, search and export paths.
//
// Tests script it through the Model (send replies, held sends, withheld ready, silence)
// and the helpers below (messages and events with or without a push, raw frames).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_media.h"
#include "fake_platform.h"

namespace area_chat {

using json = nlohmann::json;

struct Chat {
  int64_t id = 0;
  std::string type = "group";
  std::string title, about, photo;
  json username;  // text or null
  json settings = json::object();
  std::map<int64_t, std::string> members;  // user → role ("owner", "admin", "member")
  std::map<int64_t, json> messages;         // seq → stored message
  std::vector<json> log;                    // chat events; entry i has pts i + 1
  int64_t lastSeq = 0;
  std::string createdAt;
  std::set<int64_t> silenced;  // members a restriction keeps from writing
  // Administration: an admin's granted rights (none recorded: every right), custom
  // titles, a restriction's permissions, the banned and the pending join requests.
  std::map<int64_t, json> rights;
  std::map<int64_t, std::string> titles;
  std::map<int64_t, json> restrictions;
  std::set<int64_t> banned;
  std::map<int64_t, json> joinRequests;  // user → their message (text or null)
};

struct Dialog {
  json my = json::object();  // the user's own state, as the chat's `my`
  int64_t unread = 0;
};

struct UserLog {
  std::vector<json> events;  // entry i has user_pts i + 1
  std::map<int64_t, Dialog> dialogs;
  std::set<int64_t> contacts, blocks;
  std::string username;
  bool refusesDirectAdd = false;  // privacy: invite links only, no direct adds
};

struct Media {
  int64_t id = 0;
  int64_t userId = 0;
  std::string kind, name;
  int64_t size = 0;
  int64_t durationMs = 0;  // of a voice clip; its file is a tone this long
  std::string status = "ready";  // processing, ready, failed
  int pollsLeft = 0;             // processing answers still to give
  std::string finalStatus = "ready";
  json error;  // the failure text, or null
};

// The bytes a media's file answers (seeded files and pictures), with their type; without
// `withLength` the body goes chunked.
struct MediaFile {
  std::string bytes = {};
  std::string contentType = "application/octet-stream";
  bool withLength = true;
  std::string thumb = {};  // a PNG preview answered for "thumb=1" (pictures answer themselves)
  std::optional<fake_media::Clip> clip = {};  // a video: the clip is answered instead of `bytes`
};

// One scripted answer to a send: a reply instead of storing, a held reply (stored,
// answered on release), or the route's own.
struct SendScript {
  std::optional<fake::Reply> reply = {};
  bool hold = false;
};

struct Model {
  std::map<int64_t, Chat> chats;
  std::map<int64_t, UserLog> users;
  std::map<int64_t, Media> media;
  std::map<int64_t, MediaFile> files;
  std::map<std::pair<int64_t, int64_t>, std::map<int64_t, json>> pollVotes;  // (chat, seq) → user → options  // served at the signed file address, before "file-<id>"
  std::deque<SendScript> sendScripts;  // consumed one per send, in order
  std::map<int64_t, std::deque<SendScript>> chatSendScripts;  // the same for one chat, tried first
  std::vector<std::pair<std::shared_ptr<fake::Responder>, json>> heldSends;
  int mediaProcessingPolls = 0;     // new chat media stays "processing" this many polls
  std::string mediaFinalStatus = "ready";
  json mediaError;                  // error text of media that fails
  std::set<int64_t> unsignable;     // media ids the sign call leaves out
  bool withholdReady = false;       // the socket never answers auth
  bool silent = false;              // the socket never answers pings
  bool userReset = false;           // the next sync answers user_reset
  std::set<int64_t> resetChats, goneChats;  // the next sync answers reset / gone for these
  bool pushSends = true;            // a stored send is pushed as a "msg" event
  std::map<std::string, int> stored;  // random_id → messages stored with it
  std::vector<json> bots;           // answered by bot-info
  // (chat, user) → the detail a send there is refused with (a sanction's notice).
  std::map<std::pair<int64_t, int64_t>, json> sendRefusals;
};

// The right keys an admin holds (all of them for the owner).
const std::vector<std::string>& adminRightKeys();
// Whether `user` holds `right` in the chat: the owner all, an admin as granted.
bool holdsRight(const Chat& c, int64_t user, const std::string& right);

// The chat as `user` reads it (their own state and permissions).
json chatFor(fake::FakePlatform& p, int64_t chatId, int64_t user);

// A chat with these members (the first is the owner); returns its id.
int64_t createChat(fake::FakePlatform& p, const std::string& type, const std::string& title,
                   const std::vector<int64_t>& members);
// Stores a message from `sender` (fields: kind, text, ...), logs its "msg" event and
// pushes it unless `push` is false. Returns the stored message.
json postMessage(fake::FakePlatform& p, int64_t chatId, int64_t sender, json fields, bool push = true);
// A chat event at the chat's next pts; returns that pts.
int64_t chatEvent(fake::FakePlatform& p, int64_t chatId, const std::string& type, json data, bool push = true);
// A user event at the user's next user_pts; returns it.
int64_t userEvent(fake::FakePlatform& p, int64_t userId, const std::string& type, json data, bool push = true);
// The logged frame of chat event `pts` ("ev") or user event `pts` ("uev").
json chatFrame(fake::FakePlatform& p, int64_t chatId, int64_t pts);
json userFrame(fake::FakePlatform& p, int64_t userId, int64_t pts);
// The user's authenticated sockets.
std::vector<std::shared_ptr<fake::SocketConn>> socketsOf(fake::FakePlatform& p, int64_t userId);
void sendTo(fake::FakePlatform& p, int64_t userId, const json& frame);
// Media processing ends with `status`; a "media" user event tells the owner (pushed or not).
void finishMedia(fake::FakePlatform& p, int64_t mediaId, const std::string& status, bool push = true);
// Answers every held send.
void releaseSends(fake::FakePlatform& p);

}  // namespace area_chat
