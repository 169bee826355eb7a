// The fixed rows of the conversation list: the platform's announcement history (public),
// the interaction notices per user and kind (down with 503 on demand) and the order group
// chats of the user's orders, with their unread counts.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace area_chat_extras {

using json = nlohmann::json;

struct Model {
  std::vector<json> announcements;  // {id, title, content, starts_at}
  std::map<int64_t, std::map<std::string, std::vector<json>>> notices;  // user → kind → newest first
  bool noticesDown = false;  // the notification service answers 503
  int64_t noticePage = 20;   // items per page of a kind
  bool unreadDown = false;   // the unread counts answer 500
  bool holdUnread = false;   // unread replies wait for releaseUnread
  bool patchMeRefused = false;  // PATCH /social/v1/me answers 500
  std::vector<std::pair<int64_t, std::shared_ptr<fake::Responder>>> heldUnread;  // user, request
  std::map<std::string, int64_t> threadUnread;  // order_no → unread messages of the user
};

// An announcement with this id (title and content from it), `minutes` from now.
json announcement(int64_t id, const std::string& title, int minutes = 0);
// The user's unread notices: "total" and one count per kind.
json unreadOf(fake::FakePlatform& p, int64_t userId);
// A new notice of the user, newest of its kind (an id is given when it has none), told
// to the user's sockets as a "notify" event with the new counts.
json addNotice(fake::FakePlatform& p, int64_t userId, json item);
// Answers the held unread requests with the counts of now.
void releaseUnread(fake::FakePlatform& p);
// The order group chat of one order, as the thread list shows it.
json orderThread(fake::FakePlatform& p, const std::string& orderNo);

}  // namespace area_chat_extras

namespace area_chat {
// The user's chat folders (the folder area keeps them).
// The bots bot-info answers for one chat (others get the platform-wide list).
void setBots(fake::FakePlatform& p, int64_t chatId, nlohmann::json bots);
void setFolders(fake::FakePlatform& p, int64_t userId, nlohmann::json folders);
// A scheduled message of the chat (payload as the client posted it), listed until sent.
nlohmann::json addScheduled(fake::FakePlatform& p, int64_t chatId, nlohmann::json payload, const std::string& sendAt);
// A user's profile card fields (bio, tags, tags_hidden, badges, public_id, is_bot,
// last_seen), to read or change.
nlohmann::json& profileCard(fake::FakePlatform& p, int64_t userId);
// The user removed from the public chat and kept out of it.
void banFrom(fake::FakePlatform& p, int64_t chatId, int64_t userId);
// The reports received, in order.
const std::vector<nlohmann::json>& reports(fake::FakePlatform& p);
// The next chat edit that sets a photo fails with 500.
void failNextPhotoPatch(fake::FakePlatform& p);
// A privacy setting of the user's social profile ("phone_search": "everyone", "contacts", "nobody").
void setPrivacy(fake::FakePlatform& p, int64_t userId, const std::string& key, const std::string& value);
// Ends the user's export job: done with a new last archive of `size` bytes (link, next_at a
// day ahead), or failed; either way an "export" user event is pushed.
void finishExport(fake::FakePlatform& p, int64_t userId, bool ok, int64_t size = 52428800);
// How long each fifth of a started export job takes (1.5 s unless a test sets it).
void setExportPace(fake::FakePlatform& p, std::chrono::milliseconds step);
// The user's export status as GET answers it, to read or change.
nlohmann::json& exportStatus(fake::FakePlatform& p, int64_t userId);
// A sanction of the user (an id is given when it has none); "status" "active" lists it as
// in force, anything else as history.
nlohmann::json& addSanction(fake::FakePlatform& p, int64_t userId, nlohmann::json entry);
}  // namespace area_chat
