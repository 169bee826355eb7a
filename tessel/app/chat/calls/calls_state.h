// The call history as its page shows it: the records, the last load failure, and the
// texts of one row. No GTK here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/loadable.h"

namespace chat {

class ChatStore;

struct CallRow {
  std::optional<int64_t> peerId;  // none: no call-back and no chat to open
  std::string name;
  std::string avatar;
  bool outgoing = false;
  bool video = false;
  // An incoming call that was missed, busy or cancelled: red name and arrow.
  bool missed = false;
  // The kind and outcome, then " · " and the list time when the start time reads.
  std::string subtitle;
};

// The row of one call record; keys of the wrong type read as absent.
CallRow callRowOf(const Json& record);

class CallsState : public ScreenState {
 public:
  explicit CallsState(ChatStore& store) : store_(store) {}
  static std::shared_ptr<CallsState> create(ChatStore& store) { return std::make_shared<CallsState>(store); }

  // None until a load succeeded; a failed refresh keeps the list.
  const std::optional<std::vector<Json>>& items() const { return items_.data(); }
  const std::optional<ApiException>& error() const { return items_.error(); }
  bool loading() const { return items_.loading(); }

  Task<void> load();

 private:
  ChatStore& store_;
  Loadable<std::vector<Json>> items_;
};

}  // namespace chat
