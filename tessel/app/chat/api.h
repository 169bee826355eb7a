// The chat REST client over /chat/v1, /social/v1 and /media/v1: one call per endpoint,
// no state beyond the client handle, no caching, no retries. Every failure reaches the
// caller as an ApiException; a reply of the wrong shape (a strict record key included)
// is the status-0 unexpected-content one with the parser's text in `detail`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace chat {

struct DialogList {
  std::vector<ChatPtr> items;
  int64_t userPts = 0;
};

struct MessagePage {
  bool hasNewer = false;
  bool hasOlder = false;
  std::vector<MessagePtr> messages;
};

struct SearchPage {
  bool hasMore = false;
  std::vector<MessagePtr> items;
};

// One row of a chat's member list (members, admins or the banned), read in the call.
struct ChatMember {
  ChatUser user = {};
  std::string role = {};   // "owner", "admin", "restricted", "banned" or another
  std::string title = {};  // an owner's or admin's own title; "" for none
  Json rights = {};        // an admin's rights (right key → boolean); null when none
};

// A pending request to join through a link.
struct JoinRequest {
  ChatUser user = {};
  std::string about = {};  // the applicant's message; "" for none
};

// A message found by a search, with the chat it stands in.
struct MessageHit {
  int64_t chatId = 0;
  std::string chatTitle = {}, chatPhoto = {};
  MessagePtr message = {};
};

// The global search's first tab: chat maps (read leniently where drawn), people, messages.
struct SearchHits {
  std::vector<Json> chats;
  std::vector<ChatUser> users;
  std::vector<MessageHit> messages;
};

// One item of a search tab: a person (a chat tab's "user" item), a message (the media,
// link, file, music and voice tabs), or else the chat or app map as sent.
struct SearchItem {
  Json map = {};
  std::optional<ChatUser> user = {};
  std::optional<MessageHit> hit = {};
};

struct GlobalSearchPage {
  bool hasMore = false;
  std::vector<SearchItem> items;
  std::optional<int64_t> nextBeforeId;
};

struct UsernameCheck {
  bool ok = false;
  std::string reason;
};

struct StickerSets {
  std::vector<StickerSetInfo> created;
  std::vector<StickerSetInfo> installed;
};

struct NewChat {
  ChatPtr chat;
  std::vector<int64_t> skippedUserIds;
};

// What a member action changes besides the action itself; outside ChatApi so its members
// can have defaults and it can still be a default argument there.
struct MemberChange {
  std::optional<Json> rights = {};
  std::optional<std::string> title = {};
  std::optional<Json> perms = {};
  std::optional<WallTime> until = {};
};

// Entries in the reply's order, keyed by the media id as text.
using SignedEntries = std::vector<std::pair<std::string, Json>>;

class ChatApi {
 public:
  // `client` is a handle on the session (the store passes one bound to its run).
  explicit ChatApi(ApiClient client) : client_(std::move(client)) {}

  ApiClient& client() { return client_; }

  // A fresh client message id: decimal text of a secure random value below 2^62.
  static std::string randomId();

  // ---- dialogs, chat and sync
  Task<DialogList> dialogs();
  Task<ChatPtr> chat(int64_t chatId);
  Task<Json> sync(int64_t userPts, std::vector<std::pair<int64_t, int64_t>> chatPts);
  Task<ChatPtr> patchDialog(int64_t chatId, Json fields);
  Task<void> read(int64_t chatId, int64_t seq);
  Task<void> clearHistory(int64_t chatId, bool revoke);
  Task<void> deleteDialog(int64_t chatId, bool revoke);
  Task<ChatPtr> openSaved();
  Task<ChatPtr> openPrivate(int64_t userId);
  Task<std::vector<BotInfo>> botInfo(int64_t chatId);

  // ---- messages
  Task<MessagePage> messages(int64_t chatId, int64_t limit, std::optional<int64_t> before = std::nullopt,
                             std::optional<int64_t> around = std::nullopt);
  Task<MessagePtr> send(int64_t chatId, Json body);
  Task<MessagePtr> edit(int64_t chatId, int64_t seq, std::string text, std::vector<MsgEntity> entities);
  Task<std::vector<int64_t>> deleteMessages(int64_t chatId, std::vector<int64_t> seqs, bool revoke);
  Task<void> forward(int64_t chatId, std::vector<int64_t> seqs, std::vector<int64_t> toChatIds);
  Task<MessagePtr> react(int64_t chatId, int64_t seq, std::string emoji, bool add);
  Task<std::vector<Json>> reactors(int64_t chatId, int64_t seq);
  Task<std::vector<Json>> readers(int64_t chatId, int64_t seq);
  Task<Json> botCallback(int64_t chatId, int64_t seq, std::string data);
  Task<std::vector<MessagePtr>> pins(int64_t chatId);
  Task<void> pin(int64_t chatId, int64_t seq, bool pinned);
  Task<MessagePtr> vote(int64_t chatId, int64_t seq, std::vector<int64_t> options);
  Task<MessagePtr> closePoll(int64_t chatId, int64_t seq);
  Task<std::vector<std::pair<int64_t, int64_t>>> views(int64_t chatId, std::vector<int64_t> seqs);
  Task<SearchPage> searchIn(int64_t chatId, std::string q = "", std::string kind = "",
                            std::optional<int64_t> before = std::nullopt);
  Task<void> schedule(int64_t chatId, Json sendBody, WallTime sendAt);
  Task<void> report(Json body);

  // ---- media
  Task<Json> media(int64_t mediaId);
  Task<SignedEntries> signMedia(std::vector<int64_t> mediaIds);

  // ---- chats, members and invitations
  Task<NewChat> createChat(std::string type, std::string title, std::string about, std::vector<int64_t> memberIds);
  Task<ChatPtr> patchChat(int64_t chatId, Json fields);
  Task<void> leaveChat(int64_t chatId);
  Task<void> deleteChat(int64_t chatId);
  Task<std::vector<Json>> members(int64_t chatId, std::string q = "", std::string role = "");
  // The same list read into rows in the call: a bad field fails the call.
  Task<std::vector<ChatMember>> memberRows(int64_t chatId, std::string q = "", std::string role = "");
  using MemberChange = chat::MemberChange;
  Task<Json> memberAction(int64_t chatId, int64_t userId, std::string action, MemberChange change = {});
  Task<Json> addMembers(int64_t chatId, std::vector<int64_t> userIds);
  Task<void> transfer(int64_t chatId, int64_t userId);
  Task<std::vector<Json>> invites(int64_t chatId);
  Task<Json> createInvite(int64_t chatId, bool requiresApproval, std::optional<WallTime> expiry, std::string title,
                          std::optional<int64_t> usageLimit);
  Task<void> revokeInvite(int64_t chatId, std::string inviteCode);
  Task<std::vector<JoinRequest>> joinRequests(int64_t chatId);
  Task<void> decideJoin(int64_t chatId, int64_t userId, bool approve);
  Task<Json> invitePreview(std::string code);
  Task<Json> join(std::string code);
  Task<void> joinPublic(int64_t chatId);

  // ---- the social layer
  Task<Json> me();
  Task<Json> patchMe(Json fields);
  Task<ChatUser> user(int64_t userId);
  Task<std::vector<ChatUser>> contacts();
  Task<ChatUser> addContact(int64_t userId, std::string alias = "");
  Task<void> removeContact(int64_t userId);
  Task<ChatUser> findByPhone(std::string phone);
  Task<std::vector<ChatUser>> blocks();
  Task<void> block(int64_t userId);
  Task<void> unblock(int64_t userId);
  Task<Json> resolve(std::string username);
  Task<ChatUser> resolvePublicId(std::string publicId);
  // A card's public id, else its username: {"type": "user", "user": {...}} or resolve's reply.
  static Task<Json> resolveCard(ApiClient client, std::optional<std::string> publicId, std::string username);
  Task<Json> setUsername(std::string username);
  Task<UsernameCheck> checkUsername(std::string text);
  Task<Json> mySanctions();
  Task<Json> appealSanction(int64_t sanctionId, std::string text);

  // ---- folders, stickers, search, export, scheduled messages, calls
  Task<std::vector<ChatFolder>> folders();
  Task<std::vector<ChatFolder>> saveFolders(std::vector<ChatFolder> folders);
  Task<StickerSets> stickerSets();
  Task<StickerSetInfo> stickerSet(int64_t setId);
  Task<StickerSetInfo> createStickerSet(std::string title);
  Task<StickerSetInfo> renameStickerSet(int64_t setId, std::string title);
  Task<void> deleteStickerSet(int64_t setId);
  Task<StickerItem> addSticker(int64_t setId, int64_t mediaId, std::string emoji);
  Task<void> removeSticker(int64_t setId, int64_t stickerId);
  Task<void> installStickerSet(int64_t setId);
  Task<void> uninstallStickerSet(int64_t setId);
  Task<SearchHits> search(std::string q);
  Task<GlobalSearchPage> searchTab(std::string tab, std::string q = "", std::optional<int64_t> beforeId = std::nullopt);
  Task<Json> startExport();
  Task<Json> exportStatus();
  Task<std::vector<Json>> scheduled(int64_t chatId);
  Task<void> unschedule(int64_t chatId, int64_t scheduledId);
  Task<void> sendScheduledNow(int64_t chatId, int64_t scheduledId);
  Task<std::vector<Json>> callHistory();
  Task<std::vector<Json>> iceServers();

 private:
  using Query = url_build::Query;
  Task<Json> _get(std::string path, std::optional<Query> query = std::nullopt);
  // Without a body the empty JSON object is sent.
  Task<Json> _post(std::string path, std::optional<Json> body = std::nullopt);
  Task<Json> _patch(std::string path, Json body);
  Task<Json> _put(std::string path, Json body);
  Task<Json> _delete(std::string path, std::optional<Query> query = std::nullopt);
  Task<Json> _call(std::string method, std::string path, std::optional<Json> body, std::optional<Query> query);

  ApiClient client_;
};

}  // namespace chat
