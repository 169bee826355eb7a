// Picking the chats to forward or share to, without GTK: the candidates drawn from the live
// store at every redraw, the filter, and a selection of at most ten in the order chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace forward_page {

inline constexpr size_t kMaxTargets = 10;

// Saved Messages once and first (when known), then the chats the user is in, then the
// archived ones; only those the user may write to.
std::vector<chat::ChatPtr> candidatePool(const chat::ChatPtr& saved);
// The chats of `pool` whose title holds `query` as is, in order.
std::vector<chat::ChatPtr> byTitle(const std::vector<chat::ChatPtr>& pool, const std::string& query);
// The pool filtered by `query`.
std::vector<chat::ChatPtr> candidates(const chat::ChatPtr& saved, const std::string& query);

// A row's second line by the chat's type.
std::string subtitleOf(const chat::ChatInfo& chat);

// The app bar's title: the caller's while nothing is chosen, else "已选 N 个".
std::string titleOf(const std::string& title, size_t selected);

class ForwardState : public ScreenState {
 public:
  explicit ForwardState(std::string title) : title(std::move(title)) {}
  const std::string title;
  std::vector<int64_t> selected;
  std::string query;
  chat::ChatPtr saved;
  // A snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  // Asks for Saved Messages; a failure leaves its row out.
  Task<void> start();
  void setQuery(const std::string& text);
  bool isSelected(int64_t chatId) const;
  // Unselects a chosen chat, else chooses it unless ten are chosen (then says so).
  void toggle(int64_t chatId);
  // The store changed: the pool is made again at the next redraw.
  void storeChanged() { pool_.reset(); }
  // A keystroke filters the pool kept since the store last changed; a query that holds
  // the last one filters only the last one's chats.
  const std::vector<chat::ChatPtr>& shown() const;

 private:
  mutable std::optional<std::vector<chat::ChatPtr>> pool_;
  mutable std::optional<std::pair<std::string, std::vector<chat::ChatPtr>>> last_;
};

}  // namespace forward_page
