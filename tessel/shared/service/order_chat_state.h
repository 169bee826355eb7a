// The order group chat's data and actions without GTK: the whole conversation asked for
// every 3 seconds (the last reply to arrive wins), sending, and the pure helpers that
// the screen's parts are drawn from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/kit/brand_palette.h"

class ApiClient;

namespace chat_page {

using Json = nlohmann::ordered_json;

// 7 → "07", 12 → "12".
std::string _two(int n);
// "HH:mm" of a local time.
std::string _hm(kv_clock::WallTime t);
// "今天 09:05", "昨天 23:59", "3-7 09:05"; empty when `iso` does not parse.
std::string _dayTime(const std::string& iso);
KvColor _roleColor(const KvColors& colors, const std::string& role);
// The first user-perceived character of a name, or "?".
std::string _avatarLetter(const std::string& name);
// The sender line over another's message: the name, "<name> · 骑手" for a rider.
std::string _bubbleLabel(const Json& message);

// What the pinned card shows of an order.
struct PinnedOrder {
  std::string status, statusLabel, summary;
  std::optional<kv_clock::WallTime> eta;  // only when it is shown
  int steps = 0;                          // dots lit, 0..4
  bool progress = true;                   // false for a cancelled order
  static PinnedOrder of(const Json& order);
};

}  // namespace chat_page

class OrderChatState : public ScreenState {
 public:
  OrderChatState(ApiClient& api, std::string orderNo, std::string title);

  const std::vector<chat_page::Json>& messages() const { return messages_; }
  const std::vector<chat_page::Json>& members() const { return members_; }
  const std::optional<chat_page::Json>& order() const { return order_; }
  bool readonly() const { return readonly_; }
  bool loaded() const { return loaded_; }
  const std::string& title() const { return title_; }
  // The title shown: "订单群" when there is none.
  std::string shownTitle() const { return title_.empty() ? "订单群" : title_; }
  // Bumped when a reply changed the number of messages: the view jumps to the end.
  uint64_t countChanges() const { return countChanges_; }

  // The first load and the 3-second poll; both end when the state unmounts.
  void start();
  Task<void> _load();
  // Applies one reply of the conversation: false when it was not a conversation or
  // changed nothing (then nothing is emitted).
  bool _apply(const chat_page::Json& reply);
  // Sends the trimmed text (nothing when blank), then loads: the error's message when
  // the send failed, none otherwise.
  Task<std::optional<std::string>> _send(std::string text, std::string kind = "text");

  bool _timeBreak(size_t i) const;
  std::string _serviceLine() const;
  std::string _nameOf(const std::string& role) const;

  // Set by the view: clears the field after a typed message was sent.
  std::function<void()> clearField;

 private:
  ApiClient& api_;
  std::string orderNo_, title_;
  std::vector<chat_page::Json> messages_, members_;
  std::optional<chat_page::Json> order_;
  bool readonly_ = false, loaded_ = false;
  uint64_t countChanges_ = 0;
  timer::Handle poll_;
};
