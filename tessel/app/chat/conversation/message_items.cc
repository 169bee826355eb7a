#include "app/chat/conversation/message_items.h"

#include <chrono>

#include "app/chat/ui/format.h"

namespace chat {

std::string messageKey(const ChatMessage& m) {
  if (m.seq >= 1) return "s" + std::to_string(m.seq);
  return "r" + m.randomId.value_or("");
}

std::string ConvItem::key() const {
  if (day) {
    const std::time_t t = std::chrono::system_clock::to_time_t(*day);
    std::tm local{};
    localtime_r(&t, &local);
    return "d" + std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
  }
  if (unread) return "unread";
  return message ? messageKey(*message) : "";
}

bool ConvItem::holds(int64_t seq) const {
  if (!message || seq < 1) return false;
  if (message->seq == seq) return true;
  for (const auto& m : album)
    if (m->seq == seq) return true;
  return false;
}

bool sameRun(const ChatMessage* neighbour, const ChatMessage& message) {
  if (neighbour == nullptr) return false;
  if (neighbour->kind == "service" || message.kind == "service") return false;
  const std::optional<int64_t> a = neighbour->sender ? std::optional(neighbour->sender->id) : std::nullopt;
  const std::optional<int64_t> b = message.sender ? std::optional(message.sender->id) : std::nullopt;
  if (a != b || neighbour->asChat != message.asChat) return false;
  if (!format::sameDay(neighbour->createdAt, message.createdAt)) return false;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(neighbour->createdAt - message.createdAt).count();
  return minutes < 5 && minutes > -5;
}

std::vector<ConvItem> buildItems(const ItemsInput& in) {
  std::vector<ConvItem> out;
  if (in.messages == nullptr) return out;
  const auto& ms = *in.messages;
  out.reserve(ms.size() + 8);
  bool dividerPlaced = false;
  for (std::ptrdiff_t a = std::ptrdiff_t(ms.size()) - 1; a >= 0;) {
    std::ptrdiff_t b = a;
    if (ms[a]->groupedId)
      while (b > 0 && ms[b - 1]->groupedId == ms[a]->groupedId) --b;
    const ChatMessage* older = b > 0 ? ms[b - 1].get() : nullptr;
    const ChatMessage* newer = a + 1 < std::ptrdiff_t(ms.size()) ? ms[a + 1].get() : nullptr;
    const bool joinOlder = sameRun(older, *ms[b]);
    const bool joinNewer = sameRun(newer, *ms[a]);
    ConvItem item;
    item.message = ms[b];
    if (a > b) item.album.assign(ms.begin() + b, ms.begin() + a + 1);
    using row_rules::RunPos;
    item.pos = joinOlder && joinNewer ? RunPos::middle
               : joinNewer            ? RunPos::first
               : joinOlder            ? RunPos::last
                                      : RunPos::single;
    const ChatMessage& m = *item.message;
    out.push_back(std::move(item));
    if (!dividerPlaced && in.readAtOpen > 0 && m.seq > in.readAtOpen && m.seq <= in.lastSeqAtOpen) {
      const bool mine = m.localStatus != LocalStatus::sent || (in.isMine && in.isMine(m));
      if (!mine && (older == nullptr || older->seq <= in.readAtOpen)) {
        ConvItem divider;
        divider.unread = true;
        out.push_back(std::move(divider));
        dividerPlaced = true;
      }
    }
    if (older == nullptr || !format::sameDay(older->createdAt, m.createdAt)) {
      ConvItem chip;
      chip.day = m.createdAt;
      out.push_back(std::move(chip));
    }
    a = b - 1;
  }
  return out;
}

std::optional<size_t> itemIndexOfSeq(const std::vector<ConvItem>& items, int64_t seq) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].holds(seq)) return i;
  return std::nullopt;
}

}  // namespace chat
