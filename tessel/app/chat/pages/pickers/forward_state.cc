#include "app/chat/pages/pickers/forward_state.h"

#include <algorithm>
#include <memory>

#include "app/chat/store.h"
#include "runtime/text.h"

namespace forward_page {

std::vector<chat::ChatPtr> candidatePool(const chat::ChatPtr& saved) {
  const chat::ChatStore& store = chat::ChatStore::instance();
  std::vector<chat::ChatPtr> out;
  if (saved && saved->can("send_messages")) out.push_back(saved);
  for (bool archived : {false, true})
    for (chat::ChatPtr& c : store.sortedChats(archived))
      if (!c->isSaved() && c->can("send_messages")) out.push_back(std::move(c));
  return out;
}

std::vector<chat::ChatPtr> byTitle(const std::vector<chat::ChatPtr>& pool, const std::string& query) {
  if (query.empty()) return pool;
  std::vector<chat::ChatPtr> out;
  for (const chat::ChatPtr& c : pool)
    if (c->title.find(query) != std::string::npos) out.push_back(c);
  return out;
}

std::vector<chat::ChatPtr> candidates(const chat::ChatPtr& saved, const std::string& query) {
  return byTitle(candidatePool(saved), query);
}

std::string subtitleOf(const chat::ChatInfo& c) {
  if (c.isGroup()) return std::to_string(c.memberCount) + " 位成员";
  if (c.isChannel()) return "频道";
  if (c.isSaved()) return "转给自己";
  return "私聊";
}

std::string titleOf(const std::string& title, size_t selected) {
  return selected == 0 ? title : "已选 " + std::to_string(selected) + " 个";
}

Task<void> ForwardState::start() {
  auto self = shared_from_this();
  try {
    Task<chat::ChatPtr> asking = chat::ChatStore::instance().openSaved();
    chat::ChatPtr found = co_await asking;
    if (!mounted() || !found) co_return;
    saved = std::move(found);
    pool_.reset();
    changed.emit();
  } catch (...) {
  }
}

void ForwardState::setQuery(const std::string& input) {
  const std::string q = text::trim(input);
  if (q == query) return;
  query = q;
  changed.emit();
}

const std::vector<chat::ChatPtr>& ForwardState::shown() const {
  if (!pool_) {
    pool_ = candidatePool(saved);
    last_.reset();
  }
  if (last_ && last_->first == query) return last_->second;
  // A title holding the new query holds any part of it, the last query too.
  const bool narrower = last_ && query.find(last_->first) != std::string::npos;
  std::vector<chat::ChatPtr> now = byTitle(narrower ? last_->second : *pool_, query);
  last_.emplace(query, std::move(now));
  return last_->second;
}

bool ForwardState::isSelected(int64_t chatId) const {
  return std::find(selected.begin(), selected.end(), chatId) != selected.end();
}

void ForwardState::toggle(int64_t chatId) {
  if (auto it = std::find(selected.begin(), selected.end(), chatId); it != selected.end()) {
    selected.erase(it);
  } else if (selected.size() >= kMaxTargets) {
    if (message) message("一次最多转发到 10 个会话");
    return;
  } else {
    selected.push_back(chatId);
  }
  changed.emit();
}

}  // namespace forward_page
