// The states of the chat management pages, without GTK: the chat info page's member list,
// invite link and store watch; the list pages' rows with their change-then-reload; the
// requests the member actions send.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace chat_admin {

using chat::Json;

// The chat store's running client, or none while chat is stopped.
std::shared_ptr<chat::ChatApi> storeApi();
// The chat the store holds under the id, or null.
chat::ChatPtr heldChat(int64_t chatId);

class ChatInfoState : public ScreenState {
 public:
  static std::shared_ptr<ChatInfoState> create(int64_t chatId);
  ~ChatInfoState() override;

  const int64_t chatId;
  chat::ChatPtr chat() const { return heldChat(chatId); }
  const std::vector<Json>& members() const { return members_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& invite() const { return invite_; }
  // Moves whenever the member list or its loading flag changes.
  uint64_t membersVersion() const { return membersVersion_; }

  // Opening: the store's listener, the chat refreshed, the members and the invite loaded.
  void open();
  // At most 200; failures keep the list; the last reply wins.
  Task<void> loadMembers();
  Task<void> loadInvite();
  // {"muted_until": value}; the reply goes into the store; failures change nothing.
  Task<void> setMuted(Json value);
  // Adds the users and reloads; the skipped-users notice, if any. ApiException passes.
  Task<std::optional<std::string>> addMembers(std::vector<int64_t> userIds);

  // The store no longer holds the chat: told once.
  sigc::signal<void()> gone;

 private:
  explicit ChatInfoState(int64_t id) : chatId(id) {}
  void onStore();
  std::vector<Json> members_;
  bool loading_ = false;
  uint64_t membersVersion_ = 0;
  std::optional<std::string> invite_;
  bool goneTold_ = false;
  sigc::connection chatWatch_, listWatch_;
};

// A list page's rows: null until the first load; each change is followed by a reload.
class ListState : public ScreenState {
 public:
  using Loader = std::function<Task<std::vector<Json>>(chat::ChatApi&)>;
  using Change = std::function<Task<void>(chat::ChatApi&)>;
  static std::shared_ptr<ListState> create(Loader loader);

  const std::optional<std::vector<Json>>& rows() const { return rows_; }
  // A failed load or change tells its message here; the rows stay.
  sigc::signal<void(std::string)> failed;

  Task<void> load();
  // The change, then a reload; a failed change does not reload.
  Task<void> change(Change call);

 private:
  explicit ListState(Loader l) : loader_(std::move(l)) {}
  Loader loader_;
  std::optional<std::vector<Json>> rows_;
};

// A picked picture as a chat photo: read, made a JPEG at most 1024 wide (quality 88) and
// uploaded on the chat session's client; its public address. ApiException on failure.
Task<std::string> uploadChatPhoto(std::string path);

// Sends a member action: "transfer" hands the chat over and refreshes it; any other key
// is the member action with its change. ApiException passes.
Task<void> sendMemberAction(int64_t chatId, int64_t userId, std::string key, chat::MemberChange change);

}  // namespace chat_admin
