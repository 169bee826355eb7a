// The one send path of chat messages. Each message gets a random_id, shows at once as a
// local echo at the tail of its chat, and is sent strictly after the messages queued
// before it in the same chat: files uploaded one by one (above 8 MiB in resumable
// chunks), media processing awaited, the send retried by its policy. Unsent messages
// whose files are all uploaded are kept in the preference store per user and restored
// at the next start.
//
// Items remember the user and the run they were queued in: once chat stops, whatever an
// item was waiting for ends without a send, an echo or a write for the next user.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/chat/insertion_map.h"
#include "app/chat/models.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/local_attachment.h"

namespace chat {

class ChatStore;

class Outbox {
 public:
  using Bytes = ApiClient::Bytes;

  explicit Outbox(ChatStore& store);
  ~Outbox();

  Task<void> sendText(int64_t chatId, std::string text, std::vector<MsgEntity> entities = {},
                      std::optional<int64_t> replyTo = std::nullopt, bool silent = false);
  Task<void> sendAttachments(int64_t chatId, std::vector<LocalAttachment> files, std::string caption,
                             std::vector<MsgEntity> entities = {}, std::optional<int64_t> replyTo = std::nullopt);
  Task<void> sendVoice(int64_t chatId, LocalAttachment recording, std::optional<int64_t> replyTo = std::nullopt);
  Task<void> sendStructured(int64_t chatId, std::string kind, Json fields, std::optional<int64_t> replyTo = std::nullopt);
  Task<void> retry(std::string randomId);
  Task<void> discard(std::string randomId);
  std::optional<Bytes> previewFor(const std::optional<std::string>& randomId) const;
  static std::string keyFor(int64_t userId);
  Task<void> restore();
  void onMediaEvent(const Json& data);
  // Chat stopped: the items of the run go (what was persisted stays for the next start).
  void stop();

  // Read by tests and the retry menu.
  size_t queued(int64_t chatId) const;
  bool isFailed(const std::string& randomId) const { return failed_.contains(randomId); }
  size_t waiting() const { return waiters_.size(); }

  struct Item;
  using ItemPtr = std::shared_ptr<Item>;

 private:
  struct Waiter;
  Task<void> _enqueue(int64_t chatId, Json body, std::vector<LocalAttachment> attachments = {});
  void _pump(int64_t chatId);
  Task<void> _drain(int64_t chatId, uint64_t gen);
  Task<bool> _process(ItemPtr item);
  Task<Json> _upload(ItemPtr item, size_t index);
  Task<Json> _waitReady(int64_t mediaId, uint64_t gen);
  Bytes _readRange(const LocalAttachment& file, int64_t start, int64_t end);
  void _showLocal(const Item& item);
  void _setLocal(const Item& item, LocalStatus status, std::optional<std::string> error = std::nullopt,
                 std::optional<double> progress = std::nullopt);
  void _persist();
  bool _alive(const Item& item) const;
  bool _sent(const Item& item, const MessagePtr& message);

  ChatStore& store_;
  InsertionMap<int64_t, std::deque<ItemPtr>> queues_;
  std::unordered_map<int64_t, uint64_t> draining_;  // chat → the run draining it
  InsertionMap<std::string, ItemPtr> failed_;
  std::unordered_map<int64_t, std::shared_ptr<Waiter>> waiters_;
  std::unordered_map<std::string, std::vector<std::optional<Bytes>>> previews_;
};

}  // namespace chat
