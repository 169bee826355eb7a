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
  const std::vector<chat::ChatMember>& members() const { return members_; }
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
  std::vector<chat::ChatMember> members_;
  bool loading_ = false;
  uint64_t membersVersion_ = 0;
  std::optional<std::string> invite_;
  bool goneTold_ = false;
  sigc::connection chatWatch_, listWatch_;
};

// The text of the failure being handled: a service error's message, else the one fallback.
std::string failureText();

// A list page's rows: null until the first load; each change is followed by a reload.
template <class Row>
class ListState : public ScreenState {
 public:
  using Loader = std::function<Task<std::vector<Row>>(chat::ChatApi&)>;
  using Change = std::function<Task<void>(chat::ChatApi&)>;
  static std::shared_ptr<ListState> create(Loader loader) {
    return std::shared_ptr<ListState>(new ListState(std::move(loader)));
  }

  const std::optional<std::vector<Row>>& rows() const { return rows_; }
  // A failed load or change tells its one text here; the rows stay.
  sigc::signal<void(std::string)> failed;

  Task<void> load() {
    auto self = shared_from_this();
    std::shared_ptr<chat::ChatApi> api = storeApi();
    if (!api) co_return;
    try {
      Task<std::vector<Row>> call = loader_(*api);
      std::vector<Row> rows = co_await call;
      if (!mounted()) co_return;
      rows_ = std::move(rows);
      changed.emit();
    } catch (const std::exception&) {
      if (mounted()) failed.emit(failureText());
    }
  }
  // The change, then a reload; a failed change does not reload.
  Task<void> change(Change run) {
    auto self = shared_from_this();
    std::shared_ptr<chat::ChatApi> api = storeApi();
    if (!api) co_return;
    try {
      Task<void> call = run(*api);
      co_await call;
    } catch (const std::exception&) {
      if (mounted()) failed.emit(failureText());
      co_return;
    }
    if (!mounted()) co_return;
    Task<void> reload = load();
    co_await reload;
  }

 private:
  explicit ListState(Loader l) : loader_(std::move(l)) {}
  Loader loader_;
  std::optional<std::vector<Row>> rows_;
};

// A picked picture as a chat photo: read, made a JPEG at most 1024 wide (quality 88) and
// uploaded on the chat session's client; its public address. ApiException on failure.
Task<std::string> uploadChatPhoto(std::string path);

// Sends a member action: "transfer" hands the chat over and refreshes it; any other key
// is the member action with its change. ApiException passes.
Task<void> sendMemberAction(int64_t chatId, int64_t userId, std::string key, chat::MemberChange change);

}  // namespace chat_admin
